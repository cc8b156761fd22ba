// The home row builder: tiles of every kind, title and added orders, the eleven rows in the user's order,
// the stage split and the collection tiles.
#include "MavoClient/ShelfBuilder.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "MavoClient/Genrename.hpp"
#include "MavoClient/Kennungsindex.hpp"
#include "MavoClient/ShelfBuilderIntern.hpp"
#include "MavoClient/Teilarbeit.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Formatierung.hpp"
#include "MavoPlattform/Gebietsschema.hpp"
#include "MavoPlattform/Zahlformat.hpp"

namespace mavo::client::ShelfBuilder {

using intern::Bautexte;
using intern::SerieRef;
using plattform::formatiere;

namespace {

constexpr std::size_t neueUndUngesehene = 40;
// Items, films or tiles per piece of work for verteile: enough to outweigh handing a piece to a thread.
constexpr std::size_t je = 4096;

const model::TitleFacts* fakten(const std::map<std::string, model::TitleFacts>& tabelle,
                                const std::string& key) {
  auto it = tabelle.find(key);
  return it == tabelle.end() ? nullptr : &it->second;
}

ShelfEntry leererEintrag(std::string id, std::string title, std::string subtitle, ShelfEntry::Target target) {
  auto anfang = initial(title);
  return ShelfEntry{.id = std::move(id),
                    .title = std::move(title),
                    .subtitle = std::move(subtitle),
                    .target = std::move(target),
                    .initial = std::move(anfang),
                    .artworkURL = std::nullopt,
                    .fallbackArtworkURL = std::nullopt,
                    .backdropURL = std::nullopt,
                    .progress = std::nullopt,
                    .year = std::nullopt,
                    .rating = std::nullopt,
                    .runtime = std::nullopt,
                    .watch = model::WatchState::unwatched(),
                    .watchedEpisodes = std::nullopt,
                    .addedAt = std::nullopt};
}

ShelfEntry weiterEintrag(const model::ContinueEntry& e, const Bildbasis& bilder,
                         const model::StoredFacts& facts, const Bautexte& texte) {
  const auto& i = e.item;
  std::string titel, unterzeile;
  Adresse bild, ersatz, breit;
  if (const auto* folge = i.kind.episodeInfo ? &*i.kind.episodeInfo : nullptr) {
    auto key = model::SeriesKey::make(folge->series);
    const auto* f = fakten(facts.series, key);
    titel = f ? f->title : folge->series;
    unterzeile = formatiere(texte.folgeNochMinuten, {folge->season, folge->episode, e.remainingMinutes()});
    bild = bilder.folge(key, folge->season, folge->episode);
    breit = bild;
    ersatz = bilder.serieBreitbild(key);
  } else {
    const auto* f = fakten(facts.movies, i.id.rawValue);
    titel = f ? f->title : i.metadata.title ? *i.metadata.title : i.fileName();
    unterzeile = formatiere(texte.nochMinuten, {e.remainingMinutes()});
    bild = bilder.filmBreitbild(i.id);
    breit = bild;
    ersatz = bilder.film(i.id);
  }
  auto eintrag = leererEintrag("weiter-" + i.id.rawValue, std::move(titel), std::move(unterzeile),
                               ShelfEntry::Target::movie(i));
  eintrag.artworkURL = std::move(bild);
  eintrag.fallbackArtworkURL = std::move(ersatz);
  eintrag.backdropURL = std::move(breit);
  eintrag.progress = e.fraction();
  eintrag.watch = model::WatchState(e.fraction());
  return eintrag;
}

ShelfEntry naechsteEintrag(const Medium& i, const Bildbasis& bilder, const model::StoredFacts& facts,
                           const Bautexte& texte) {
  if (!i->kind.isEpisode())
    return leererEintrag("naechste-" + i->id.rawValue, i->fileName(), {}, ShelfEntry::Target::movie(i));
  const auto& folge = *i->kind.episodeInfo;
  auto key = model::SeriesKey::make(folge.series);
  const auto* f = fakten(facts.series, key);
  auto eintrag = leererEintrag("naechste-" + i->id.rawValue, f ? f->title : folge.series,
                               formatiere(texte.naechsteFolge, {folge.season, folge.episode}),
                               ShelfEntry::Target::movie(i));
  eintrag.artworkURL = bilder.folge(key, folge.season, folge.episode);
  eintrag.backdropURL = eintrag.artworkURL;
  eintrag.fallbackArtworkURL = bilder.serieBreitbild(key);
  return eintrag;
}

ShelfEntry serienEintrag(const SerieRef& s, const model::TitleFacts* f, const Bildbasis& bilder,
                         const intern::Sehstand& watch, const Bautexte& texte) {
  auto eintrag = leererEintrag("serie-" + s->id, f ? f->title : s->name,
                               texte.folgen(SeriesGrouping::folgenzahl(s->episodes)),
                               ShelfEntry::Target::series(s));
  if (f) {
    eintrag.year = f->year;
    eintrag.rating = intern::bewertung(f->rating);
    eintrag.runtime = f->runtime;
  }
  eintrag.artworkURL = bilder.serie(s->id);
  eintrag.backdropURL = bilder.serieBreitbild(s->id);

  std::int64_t gesehen = 0;
  bool angefangen = false;
  for (const auto& e : s->episodes) {
    // NaN, which stands for no entry too, passes neither test.
    const double a = watch(*e);
    if (a >= model::watchedThreshold) ++gesehen;
    if (a > 0) angefangen = true;
    if (e->addedAt && (!eintrag.addedAt || *e->addedAt > *eintrag.addedAt)) eintrag.addedAt = e->addedAt;
  }
  const auto gesamt = static_cast<std::int64_t>(s->episodes.size());
  eintrag.watchedEpisodes = ShelfEntry::EpisodeTally{gesehen, gesamt};
  if (gesamt == 0)
    eintrag.watch = model::WatchState::unwatched();
  else if (gesehen == gesamt)
    eintrag.watch = model::WatchState::watched();
  else if (angefangen)
    eintrag.watch = model::WatchState::partial(static_cast<double>(gesehen) / static_cast<double>(gesamt));
  return eintrag;
}

ShelfEntry filmEintrag(const Medium& i, const model::TitleFacts* f, const Bildbasis& bilder,
                       const intern::Sehstand& watch) {
  std::optional<std::int64_t> jahr = f && f->year ? f->year : i->metadata.year;
  auto eintrag = leererEintrag("film-" + i->id.rawValue,
                               f                   ? f->title
                               : i->metadata.title ? *i->metadata.title
                                                   : i->fileName(),
                               jahr ? std::to_string(*jahr) : std::string(), ShelfEntry::Target::movie(i));
  eintrag.year = jahr;
  if (f) {
    eintrag.rating = intern::bewertung(f->rating);
    eintrag.runtime = f->runtime;
  }
  std::tie(eintrag.artworkURL, eintrag.backdropURL) = bilder.filmUndBreitbild(i->id);
  eintrag.watch = model::WatchState(watch(*i));
  eintrag.addedAt = i->addedAt;
  return eintrag;
}

// Title order as positions into the tiles as made: case-insensitive by the current locale, equal titles by
// id, then as made. The tiles are built in this order afterwards, so no tile is ever moved. bekannt[i] is
// the key of bekannterText(i), which tile i often carries as its title; only other titles need a key of
// their own. Large lists are worked in pieces on several threads, each piece with its own collator; titel
// and bekannterText get a scratch string of their piece for a text they have to make.
template <class Titel, class BekannterText, class Kennung>
std::vector<std::uint32_t> titelfolge(std::size_t anzahl, const std::vector<Kollationsschluessel>& bekannt,
                                      Titel&& titel, BekannterText&& bekannterText, Kennung&& kennung) {
  struct Platz {
    Kollationsschluessel schluessel;
    std::uint32_t index = 0;
  };
  std::vector<Platz> plaetze(anzahl);
  const std::size_t stuecke = stueckzahl(anzahl, je);
  std::vector<std::unique_ptr<Schluesselreihe>> reihen(stuecke);
  verteile(stuecke, [&](std::size_t s) {
    auto& reihe = *(reihen[s] = std::make_unique<Schluesselreihe>(0));
    std::vector<std::uint32_t> eigene;
    std::string puffer, bekannterPuffer;
    for (std::size_t i = s * je, ende = std::min(anzahl, (s + 1) * je); i < ende; ++i) {
      plaetze[i].index = static_cast<std::uint32_t>(i);
      const std::string_view t = titel(i, puffer);
      if (i < bekannt.size() && t == bekannterText(i, bekannterPuffer)) {
        plaetze[i].schluessel = bekannt[i];
      } else {
        reihe.fuegeHinzu(t);
        eigene.push_back(static_cast<std::uint32_t>(i));
      }
    }
    for (std::size_t j = 0; j < eigene.size(); ++j) plaetze[eigene[j]].schluessel = reihe[j];
  });
  sortiereVerteilt(plaetze, [&](const Platz& a, const Platz& b) {
    if (!(a.schluessel == b.schluessel)) return a.schluessel < b.schluessel;
    const std::string_view ka = kennung(a.index), kb = kennung(b.index);
    if (ka != kb) return ka < kb;
    return a.index < b.index;
  });
  std::vector<std::uint32_t> folge(anzahl);
  for (std::size_t i = 0; i < anzahl; ++i) folge[i] = plaetze[i].index;
  return folge;
}

// The first 40 tiles in added order (dated before undated, newest first, then by id), as a stable sort
// of the tiles as made followed by a cut would give them; gemacht[k] is tile k's place as made.
std::vector<ShelfEntry> nachZugang(const std::vector<ShelfEntry>& kacheln,
                                   const std::vector<std::uint32_t>& gemacht) {
  std::vector<std::uint32_t> reihe(kacheln.size());
  for (std::size_t i = 0; i < reihe.size(); ++i) reihe[i] = static_cast<std::uint32_t>(i);
  auto vor = [&](std::uint32_t x, std::uint32_t y) {
    const auto& a = kacheln[x];
    const auto& b = kacheln[y];
    if (a.addedAt.has_value() != b.addedAt.has_value()) return a.addedAt.has_value();
    if (a.addedAt && *a.addedAt != *b.addedAt) return *a.addedAt > *b.addedAt;
    if (a.id != b.id) return a.id < b.id;
    return gemacht[x] < gemacht[y];  // equal tiles keep their order
  };
  auto n = std::min(reihe.size(), neueUndUngesehene);
  std::partial_sort(reihe.begin(), reihe.begin() + static_cast<std::ptrdiff_t>(n), reihe.end(), vor);
  std::vector<ShelfEntry> aus;
  aus.reserve(n);
  for (std::size_t i = 0; i < n; ++i) aus.push_back(kacheln[reihe[i]]);
  return aus;
}

// The first 40 unwatched tiles of a row already in title order.
std::vector<ShelfEntry> ungesehene(const std::vector<ShelfEntry>& nachTitel) {
  std::vector<ShelfEntry> aus;
  for (const auto& e : nachTitel) {
    if (aus.size() == neueUndUngesehene) break;
    if (e.watch.isUnwatched()) aus.push_back(e);
  }
  return aus;
}

// Collation keys copied out of the build that made them, side by side in one buffer.
class Schluesselkopie {
 public:
  void fuegeHinzu(const Kollationsschluessel& k) {
    puffer_ += k.ganz;
    enden_.push_back(puffer_.size());
  }
  Kollationsschluessel operator[](std::size_t i) const {
    const std::size_t anfang = i == 0 ? 0 : enden_[i - 1];
    return Kollationsschluessel::aus(std::string_view(puffer_).substr(anfang, enden_[i] - anfang));
  }
  std::size_t size() const { return enden_.size(); }

 private:
  std::string puffer_;
  std::vector<std::size_t> enden_;
};

// What the rows take from the items alone: the series in name order with their episodes, the films in
// sort-title order, and the keys of both. It changes only with the list of items or the locale, while the
// rows are rebuilt for every change of watch state or facts, so it is kept for the last list. Items are
// held as places in that list, never as shares of it: a list let go is not kept alive by this.
struct Gliederung {
  using Serie = SeriesGrouping::Platzserie;
  std::weak_ptr<const std::vector<model::MediaItem>> bestand;
  const model::MediaItem* anfang = nullptr;
  std::string ort;
  std::vector<Serie> serien;
  Schluesselkopie namen;  // of the series names
  std::vector<std::uint32_t> filme;
  std::vector<Kollationsschluessel> titel;  // of the films' sort titles, in the buffers of titelreihen
  std::vector<std::unique_ptr<Schluesselreihe>> titelreihen;

  static std::shared_ptr<const Gliederung> fuer(const Bestand& items);
};

std::shared_ptr<const Gliederung> Gliederung::fuer(const Bestand& items) {
  static std::mutex sperre;
  static std::shared_ptr<const Gliederung> letzte;
  std::string ort = plattform::anzeigeort().getName();
  {
    std::lock_guard lock(sperre);
    // The same list still alive (a list let go and another made at its address is not the same) and the
    // same locale.
    if (letzte && !letzte->bestand.owner_before(items) && !items.owner_before(letzte->bestand) &&
        !letzte->bestand.expired() && letzte->anfang == items->data() && letzte->ort == ort)
      return letzte;
  }
  auto g = std::make_shared<Gliederung>();
  g->bestand = items;
  g->anfang = items->data();
  g->ort = std::move(ort);
  // The grouping (itself in pieces) beside the films' sort titles keyed in pieces of the list, each on its
  // thread's collator; then the films sorted by key, equal keys in list order as a stable sort leaves them.
  const auto& liste = *items;
  const std::size_t filmstuecke = stueckzahl(liste.size(), je);
  std::vector<std::unique_ptr<Schluesselreihe>> reihen(filmstuecke);
  std::vector<std::vector<std::uint32_t>> plaetze(filmstuecke);
  std::vector<Kollationsschluessel> namen;
  std::unique_ptr<Schluesselreihe> namenreihe;
  verteile(filmstuecke + 1, [&](std::size_t s) {
    if (s == 0) {
      namenreihe = std::make_unique<Schluesselreihe>(0);
      g->serien = SeriesGrouping::gruppiereNachPlaetzen(liste, *namenreihe, namen);
      return;
    }
    --s;
    auto& reihe = *(reihen[s] = std::make_unique<Schluesselreihe>(0));
    reihe.reserviere(je);
    for (std::size_t i = s * je, ende = std::min(liste.size(), (s + 1) * je); i < ende; ++i) {
      if (liste[i].kind.isEpisode()) continue;
      plaetze[s].push_back(static_cast<std::uint32_t>(i));
      if (liste[i].metadata.title)
        reihe.fuegeHinzu(*liste[i].metadata.title);
      else
        reihe.fuegeHinzu(liste[i].fileName());
    }
  });
  for (const auto& k : namen) g->namen.fuegeHinzu(k);
  struct Film {
    Kollationsschluessel schluessel;
    std::uint32_t platz = 0;
  };
  std::vector<Film> filme;
  for (std::size_t s = 0; s < filmstuecke; ++s)
    for (std::size_t j = 0; j < plaetze[s].size(); ++j) filme.push_back({(*reihen[s])[j], plaetze[s][j]});
  sortiereVerteilt(filme, [](const Film& a, const Film& b) {
    if (!(a.schluessel == b.schluessel)) return a.schluessel < b.schluessel;
    return a.platz < b.platz;
  });
  g->filme.reserve(filme.size());
  g->titel.reserve(filme.size());
  for (const auto& f : filme) {
    g->filme.push_back(f.platz);
    g->titel.push_back(f.schluessel);
  }
  g->titelreihen = std::move(reihen);
  std::lock_guard lock(sperre);
  letzte = g;
  return g;
}

void haengeAn(std::vector<Shelf>& zeilen, Shelf::Kind art, std::vector<ShelfEntry> kacheln) {
  if (kacheln.empty()) return;
  zeilen.push_back(Shelf{std::string(art.rawValue()), art, std::move(kacheln)});
}

}  // namespace

Bautexte Bautexte::laden() {
  return Bautexte{texte().text("continue.remaining"), texte().text("continue.episode.remaining"),
                  texte().text("upnext.episode"), texte().text("genre.count"), texte().text("episode.count")};
}

std::string Bautexte::titel(std::int64_t anzahl) const {
  return plattform::formatiere(titelzahl, {plattform::ganzzahl(anzahl)});
}

std::string Bautexte::folgen(std::int64_t anzahl) const {
  return plattform::formatiere(folgenzahl, {plattform::ganzzahl(anzahl)});
}

std::vector<Shelf> shelves(const Bestand& items, const Adresse& artworkBase,
                           const std::vector<model::ContinueEntry>& continueWatching,
                           std::int64_t artworkVersion, const model::StoredFacts& facts,
                           const std::vector<model::GenreSummary>& genres,
                           const std::vector<model::BoxSet>& boxSets, const ShelfPreferences& preferences,
                           const Anteile& watch, const Anteile& watchDates) {
  const auto texte = Bautexte::laden();
  const Bildbasis bilder(artworkBase, artworkVersion);
  std::vector<Shelf> zeilen;

  std::vector<ShelfEntry> weiter;
  weiter.reserve(continueWatching.size());
  for (const auto& e : continueWatching) weiter.push_back(weiterEintrag(e, bilder, facts, texte));
  haengeAn(zeilen, Shelf::Kind::continueWatching, std::move(weiter));

  // Three parts at once: the series as shared values (from what is kept for the list) with their facts,
  // the watch fractions of all items, and the index of the films' facts.
  std::shared_ptr<const Gliederung> gliederung;
  std::vector<Kollationsschluessel> namen;
  std::vector<SerieRef> serien;
  std::vector<const model::TitleFacts*> serienfakten;
  std::optional<intern::Sehstand> sehstandPlatz;
  std::optional<Kennungsindex<model::TitleFacts>> filmindex;
  verteile(3, [&](std::size_t teil) {
    if (teil == 1) {
      sehstandPlatz.emplace(items, watch);
      return;
    }
    if (teil == 2) {
      filmindex.emplace(facts.movies);
      return;
    }
    // The keys of series names and sort titles serve every later sort by the same texts.
    gliederung = Gliederung::fuer(items);
    serien.reserve(gliederung->serien.size());
    namen.reserve(gliederung->serien.size());
    for (std::size_t n = 0; n < gliederung->serien.size(); ++n) {
      const auto& g = gliederung->serien[n];
      SeriesGrouping::Series s{g.id, g.name, {}};
      s.episodes.reserve(g.folgen.size());
      for (auto f : g.folgen) s.episodes.push_back(medium(items, f));
      serien.push_back(std::make_shared<const SeriesGrouping::Series>(std::move(s)));
      namen.push_back(gliederung->namen[n]);
    }
    serienfakten.resize(serien.size());
    for (std::size_t i = 0; i < serien.size(); ++i) serienfakten[i] = fakten(facts.series, serien[i]->id);
  });
  const auto& sehstand = *sehstandPlatz;

  // Series and film tiles are made straight in title order; their order as made (series by name, films by
  // sort title) still decides ties in the added order.
  const auto serienfolge = titelfolge(
      serien.size(), namen,
      [&](std::size_t i, std::string&) -> std::string_view {
        return serienfakten[i] ? serienfakten[i]->title : serien[i]->name;
      },
      [&](std::size_t i, std::string&) -> std::string_view { return serien[i]->name; },
      [&](std::size_t i) -> std::string_view { return serien[i]->id; });
  // The films as places in the list: each tile takes its share of the list when it is made.
  const auto& liste = *items;
  std::vector<const model::MediaItem*> filme(gliederung->filme.size());
  for (std::size_t n = 0; n < filme.size(); ++n) filme[n] = &liste[gliederung->filme[n]];
  // Each film's facts are looked up where its title is first needed, in its piece.
  std::vector<const model::TitleFacts*> filmfakten(filme.size());
  const auto filmfolge = titelfolge(
      filme.size(), gliederung->titel,
      [&](std::size_t i, std::string& dateiname) -> std::string_view {
        filmfakten[i] = filmindex->finde(filme[i]->id.rawValue);
        if (filmfakten[i]) return filmfakten[i]->title;
        if (filme[i]->metadata.title) return *filme[i]->metadata.title;
        return dateiname = filme[i]->fileName();
      },
      [&](std::size_t i, std::string& sortiername) -> std::string_view {
        if (filme[i]->metadata.title) return *filme[i]->metadata.title;
        return sortiername = filme[i]->fileName();
      },
      [&](std::size_t i) -> std::string_view { return filme[i]->id.rawValue; });
  // Made in pieces into places filled beforehand, the series tiles in pieces of their own beside them.
  // Each piece's film tiles share the list through a share of their own, so the threads do not all count
  // on the list's one counter.
  const ShelfEntry platzhalter = leererEintrag({}, {}, {}, ShelfEntry::Target::movie(Medium()));
  std::vector<ShelfEntry> filmKacheln(filme.size(), platzhalter);
  std::vector<ShelfEntry> serienKacheln(serien.size(), platzhalter);
  constexpr std::size_t serienJe = 512;
  const std::size_t filmstuecke = stueckzahl(filme.size(), je);
  verteile(filmstuecke + stueckzahl(serien.size(), serienJe), [&](std::size_t s) {
    if (s >= filmstuecke) {
      s -= filmstuecke;
      for (std::size_t k = s * serienJe, ende = std::min(serien.size(), (s + 1) * serienJe); k < ende; ++k) {
        const auto i = serienfolge[k];
        serienKacheln[k] = serienEintrag(serien[i], serienfakten[i], bilder, sehstand, texte);
      }
      return;
    }
    const auto anteil = std::make_shared<const Bestand>(items);
    for (std::size_t k = s * je, ende = std::min(filme.size(), (s + 1) * je); k < ende; ++k) {
      const auto i = filmfolge[k];
      filmKacheln[k] = filmEintrag(Medium(anteil, filme[i]), filmfakten[i], bilder, sehstand);
    }
  });
  filmindex.reset();

  // The rows drawn from the tiles, and up next, at once. The epochs row does not hang on the order of the
  // tiles within films and within series.
  std::optional<Shelf> epochen;
  std::vector<ShelfEntry> naechste, neueSerien, neueFilme, ungeseheneSerien, ungeseheneFilme;
  verteile(6, [&](std::size_t teil) {
    switch (teil) {
      case 0: {
        std::vector<const ShelfEntry*> alleKacheln;
        alleKacheln.reserve(filmKacheln.size() + serienKacheln.size());
        for (const auto& e : filmKacheln) alleKacheln.push_back(&e);
        for (const auto& e : serienKacheln) alleKacheln.push_back(&e);
        epochen = intern::epochenzeile(alleKacheln, texte);
        break;
      }
      case 1:
        neueSerien = nachZugang(serienKacheln, serienfolge);
        break;
      case 2:
        neueFilme = nachZugang(filmKacheln, filmfolge);
        break;
      case 3:
        ungeseheneSerien = ungesehene(serienKacheln);
        break;
      case 4:
        ungeseheneFilme = ungesehene(filmKacheln);
        break;
      default:
        for (const auto& i : intern::naechsteFolgen(serien, namen, sehstand, watchDates))
          naechste.push_back(naechsteEintrag(i, bilder, facts, texte));
        break;
    }
  });
  haengeAn(zeilen, Shelf::Kind::upNext, std::move(naechste));

  haengeAn(zeilen, Shelf::Kind::series, std::move(serienKacheln));
  haengeAn(zeilen, Shelf::Kind::movies, std::move(filmKacheln));
  haengeAn(zeilen, Shelf::Kind::recentSeries, std::move(neueSerien));
  haengeAn(zeilen, Shelf::Kind::recentMovies, std::move(neueFilme));
  haengeAn(zeilen, Shelf::Kind::unwatchedSeries, std::move(ungeseheneSerien));
  haengeAn(zeilen, Shelf::Kind::unwatchedMovies, std::move(ungeseheneFilme));

  std::vector<ShelfEntry> sammlungen;
  sammlungen.reserve(boxSets.size());
  for (const auto& b : boxSets)
    sammlungen.push_back(
        leererEintrag("boxset-" + b.id(), b.name, texte.titel(b.count), ShelfEntry::Target::boxSet(b)));
  haengeAn(zeilen, Shelf::Kind::boxsets, std::move(sammlungen));

  if (epochen) zeilen.push_back(std::move(*epochen));

  std::vector<ShelfEntry> genreKacheln;
  genreKacheln.reserve(genres.size());
  for (const auto& g : genres)
    genreKacheln.push_back(leererEintrag("genre-" + g.name, Genrename::anzeige(g.name),
                                         texte.titel(g.count),
                                         ShelfEntry::Target::genre(g.name)));
  haengeAn(zeilen, Shelf::Kind::genres, std::move(genreKacheln));

  std::erase_if(zeilen, [&](const Shelf& z) { return preferences.isHidden(z.kind); });
  const auto reihenfolge = preferences.fullOrder();
  auto platz = [&](Shelf::Kind k) {
    auto it = std::find(reihenfolge.begin(), reihenfolge.end(), k);
    return it - reihenfolge.begin();  // a missing kind after all others
  };
  std::stable_sort(zeilen.begin(), zeilen.end(),
                   [&](const Shelf& a, const Shelf& b) { return platz(a.kind) < platz(b.kind); });
  return zeilen;
}

std::vector<Shelf> shelves(const std::vector<model::MediaItem>& items, const Adresse& artworkBase,
                           const std::vector<model::ContinueEntry>& continueWatching,
                           std::int64_t artworkVersion, const model::StoredFacts& facts,
                           const std::vector<model::GenreSummary>& genres,
                           const std::vector<model::BoxSet>& boxSets, const ShelfPreferences& preferences,
                           const Anteile& watch, const Anteile& watchDates) {
  return shelves(teile(items), artworkBase, continueWatching, artworkVersion, facts, genres, boxSets,
                 preferences, watch, watchDates);
}

BuehneUndZeilen buehneUndZeilen(std::vector<Shelf> zeilen, bool zeigeBuehne) {
  if (!zeigeBuehne || zeilen.empty()) return {std::nullopt, std::move(zeilen)};
  auto weiter = std::find_if(zeilen.begin(), zeilen.end(),
                             [](const Shelf& z) { return z.kind == Shelf::Kind::continueWatching; });
  if (weiter == zeilen.end() || weiter->entries.empty()) return {std::nullopt, std::move(zeilen)};
  BuehneUndZeilen aus{weiter->entries.front(), {}};
  if (zeilen.front().kind != Shelf::Kind::continueWatching) {
    aus.zeilen = std::move(zeilen);
    return aus;
  }
  for (auto& z : zeilen) {
    if (z.kind == Shelf::Kind::continueWatching) {
      z.entries.erase(z.entries.begin());
      if (z.entries.empty()) continue;
    }
    aus.zeilen.push_back(std::move(z));
  }
  return aus;
}

std::vector<ShelfEntry> alleEintraege(const std::vector<Shelf>& aus) {
  auto sammelt = [](const Shelf& z) {
    return z.kind == Shelf::Kind::series || z.kind == Shelf::Kind::movies;
  };
  const bool nurSerienUndFilme = std::any_of(aus.begin(), aus.end(), sammelt);
  std::vector<ShelfEntry> kacheln;
  std::unordered_set<std::string_view> gesehen;
  for (const auto& z : aus) {
    if (nurSerienUndFilme && !sammelt(z)) continue;
    for (const auto& e : z.entries)
      if (gesehen.insert(e.id).second) kacheln.push_back(e);
  }
  return kacheln;
}

namespace {

// The index letter by the rule itself: fold, trim, first character.
std::string initialGefaltet(std::string_view of) {
  // Only the text up to its first letter or digit decides, with some room after it for the marks that belong
  // to that character; folding the rest of a long title would change nothing.
  std::size_t fenster = of.size();
  for (int32_t i = 0, n = static_cast<int32_t>(of.size()); i < n;) {
    const int32_t anfang = i;
    UChar32 c;
    U8_NEXT(of.data(), i, n, c);
    if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_MC_MASK | U_GC_ME_MASK))) {
      fenster = std::min(of.size(), static_cast<std::size_t>(anfang) + 64);
      // Not inside a character's bytes.
      while (fenster < of.size() && (static_cast<unsigned char>(of[fenster]) & 0xC0) == 0x80) ++fenster;
      break;
    }
  }
  of = of.substr(0, fenster);
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(of.data(), static_cast<int32_t>(of.size())));
  u.foldCase();
  std::string gefaltet;
  u.toUTF8String(gefaltet);
  gefaltet = model::text::ohneDiakritika(gefaltet);
  // Letters, marks and digits are what the trim keeps; the first of them begins the first character.
  constexpr uint32_t alphanumerisch = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
  auto zeichen = model::text::zeichen(gefaltet);
  for (auto z : zeichen) {
    UChar32 erstes;
    int32_t i = 0;
    U8_NEXT(z.data(), i, static_cast<int32_t>(z.size()), erstes);
    if (erstes < 0 || !(U_GET_GC_MASK(erstes) & alphanumerisch)) continue;
    if (!u_isUAlphabetic(erstes)) return "#";
    return model::text::gross(z);
  }
  return "#";
}

// The Latin letters from U+00C0 to U+024F by themselves, folded once: a title that begins with one of them
// followed by ASCII needs no folding of its own. Empty where the character is no letter.
constexpr char32_t lateinAnfang = 0xC0, lateinEnde = 0x250;
const std::array<std::string, lateinEnde - lateinAnfang>& lateinischeInitialen() {
  static const auto tabelle = [] {
    std::array<std::string, lateinEnde - lateinAnfang> t;
    for (char32_t c = lateinAnfang; c < lateinEnde; ++c) {
      if (!(U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK)) continue;
      std::string zeichen;
      model::text::haengeAn(zeichen, c);
      t[c - lateinAnfang] = initialGefaltet(zeichen);
    }
    return t;
  }();
  return tabelle;
}

// The letters folded before, on this thread: the few titles that need the folding (a rare script, a mark
// after the first letter) need it again on every rebuild of the rows, at many thousand instructions each.
// The rule depends on the text alone, never on the locale. Bounded; emptied when full.
const std::string& gemerkteInitiale(std::string_view of) {
  struct Streuung {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  thread_local std::unordered_map<std::string, std::string, Streuung, std::equal_to<>> gemerkt;
  if (auto it = gemerkt.find(of); it != gemerkt.end()) return it->second;
  if (gemerkt.size() >= 50'000) gemerkt.clear();
  return gemerkt.emplace(std::string(of), initialGefaltet(of)).first->second;
}

}  // namespace

std::string initial(std::string_view of) {
  // Plain ASCII up to the first letter or digit needs no folding.
  std::size_t i = 0;
  for (; i < of.size(); ++i) {
    auto b = static_cast<unsigned char>(of[i]);
    if (b >= 0x80) break;
    if (b >= 'a' && b <= 'z') return std::string(1, static_cast<char>(b - 'a' + 'A'));
    if (b >= 'A' && b <= 'Z') return std::string(1, static_cast<char>(b));
    if (b >= '0' && b <= '9') return "#";
  }
  if (i == of.size()) return "#";
  // A Latin letter that stands alone (ASCII or nothing after it) is a character of its own.
  int32_t j = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(of.data(), j, static_cast<int32_t>(of.size()), c);
  if (c >= static_cast<UChar32>(lateinAnfang) && c < static_cast<UChar32>(lateinEnde) &&
      (static_cast<std::size_t>(j) == of.size() ||
       static_cast<unsigned char>(of[static_cast<std::size_t>(j)]) < 0x80)) {
    const auto& eintrag = lateinischeInitialen()[static_cast<std::size_t>(c) - lateinAnfang];
    if (!eintrag.empty()) return eintrag;
  }
  return gemerkteInitiale(of);
}

std::vector<ShelfEntry> entries(const model::Epoch& forEpoch, const std::vector<Shelf>& in) {
  std::vector<ShelfEntry> aus;
  for (const auto& z : in) {
    if (z.kind != Shelf::Kind::series && z.kind != Shelf::Kind::movies) continue;
    for (const auto& e : z.entries)
      if (e.year && forEpoch.contains(*e.year)) aus.push_back(e);
  }
  return aus;
}

std::vector<Medium> naechsteFolgen(const Bestand& in, const Anteile& watch, const Anteile& watchDates) {
  Schluesselreihe reihe(0);
  std::vector<Kollationsschluessel> namen;
  std::vector<SerieRef> serien;
  for (auto& s : SeriesGrouping::group(in, reihe, namen))
    serien.push_back(std::make_shared<const SeriesGrouping::Series>(std::move(s)));
  return intern::naechsteFolgen(serien, namen, intern::Sehstand(in, watch), watchDates);
}

std::vector<Medium> naechsteFolgen(const std::vector<model::MediaItem>& in, const Anteile& watch,
                                   const Anteile& watchDates) {
  return naechsteFolgen(teile(in), watch, watchDates);
}

std::string titelzahl(std::int64_t anzahl) {
  return texte().formatiert("genre.count", {plattform::ganzzahl(anzahl)});
}

}  // namespace mavo::client::ShelfBuilder
