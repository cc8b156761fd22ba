// Series grouping: one pass over the items with a table per key, display names by majority, films by title,
// and the next episode of a series.
#include "MavoClient/SeriesGrouping.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "MavoClient/Sortierschluessel.hpp"
#include "MavoClient/Teilarbeit.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Zahlformat.hpp"

namespace mavo::client {

// Turns a media list into series and sorted films, and finds the episode that follows a given one.
// The series path works on indexes first: episodes are gathered by spelling of the series name,
// spellings by series key, and each key then gets its display name and episode order before the
// series are sorted. Only afterwards do the indexes become Medium pointers, which share the
// ownership of the list instead of copying items. Callers that want the collation keys hand in a
// Schluesselreihe with nothing added yet, since its keys are read back from place 0, and keep it
// alive as long as the keys.
Bestand teile(std::vector<model::MediaItem> items) {
  return std::make_shared<const std::vector<model::MediaItem>>(std::move(items));
}

// The result points at the element but counts as an owner of the whole list, so a single Medium
// left over keeps every item of the list alive. The index is not checked and must be below the
// list's size.
Medium medium(const Bestand& bestand, std::size_t index) {
  return Medium(bestand, &(*bestand)[index]);
}

namespace {

// Comparing the vectors directly would compare addresses only. Here the address is just a
// shortcut, and different copies of an item still count as equal by content. Lists of different
// lengths are unequal.
bool gleicheMedien(const std::vector<Medium>& a, const std::vector<Medium>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Medium& x, const Medium& y) { return x == y || *x == *y; });
}

// Series keys of the names met in one call, each made once; the names are views into the caller's items.
class Serienschluessel {
 public:
  // The returned reference survives later calls, because an unordered_map does not move its
  // elements when it grows.
  const std::string& operator()(std::string_view name) {
    auto it = memo_.find(name);
    if (it == memo_.end()) it = memo_.emplace(name, model::SeriesKey::make(name)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::string_view, std::string> memo_;
};

// The series' display name: the most frequent spelling, ties to the smallest text after composition.
std::string anzeigename(const std::vector<std::pair<std::string_view, std::int64_t>>& varianten,
                        const std::string& key) {
  if (varianten.empty()) return key;
  std::int64_t meiste = 0;
  for (const auto& [_, n] : varianten) meiste = std::max(meiste, n);
  std::optional<std::string> bester;
  std::string_view besterRoh;
  std::size_t mitMeisten = 0;
  for (const auto& [name, n] : varianten) {
    if (n != meiste) continue;
    // The first spelling with the top count is only remembered; composing it waits until a second
    // one ties with it, so a clear winner costs no normalisation.
    if (++mitMeisten == 1) {
      besterRoh = name;
      continue;
    }
    if (!bester) bester = model::text::nfc(besterRoh);
    // UTF-8 byte order is the order of the code points.
    if (auto nfc = model::text::nfc(name); nfc < *bester) {
      bester = std::move(nfc);
      besterRoh = name;
    }
  }
  // The winner is returned as it was spelled in the items, trimmed but not composed.
  return SeriesGrouping::aufraeumen(besterRoh);
}

}  // namespace

namespace SeriesGrouping {

bool Series::Season::operator==(const Season& o) const {
  return number == o.number && gleicheMedien(episodes, o.episodes);
}

bool Series::operator==(const Series& o) const {
  return id == o.id && name == o.name && gleicheMedien(episodes, o.episodes);
}

bool Staffel::operator==(const Staffel& o) const {
  return nummer == o.nummer && gleicheMedien(folgen, o.folgen);
}

std::vector<Series::Season> Series::seasons() const {
  std::vector<Season> aus;
  for (const auto& e : episodes) {
    if (!e->kind.isEpisode()) continue;
    auto nummer = e->kind.episodeInfo->season;
    auto it = std::find_if(aus.begin(), aus.end(), [&](const Season& s) { return s.number == nummer; });
    // insert hands back an iterator to the new season; the old one would be invalid after the
    // vector grows.
    if (it == aus.end()) it = aus.insert(aus.end(), Season{nummer, {}});
    it->episodes.push_back(e);
  }
  // Stable, so episodes with the same number keep the order they have in the series.
  for (auto& s : aus)
    std::stable_sort(s.episodes.begin(), s.episodes.end(),
                     [](const Medium& a, const Medium& b) { return byEpisode(*a, *b); });
  std::stable_sort(aus.begin(), aus.end(),
                   [](const Season& a, const Season& b) { return a.number < b.number; });
  return aus;
}

// A film compares as equal to every episode while episodes differ among themselves, which is no
// valid order for a sort. Lists must therefore be reduced to episodes first, as seasons and
// naechsteFolge do.
bool byEpisode(const model::MediaItem& a, const model::MediaItem& b) {
  if (!a.kind.isEpisode() || !b.kind.isEpisode()) return false;
  const auto& x = *a.kind.episodeInfo;
  const auto& y = *b.kind.episodeInfo;
  if (x.season == y.season) return x.episode < y.episode;
  return x.season < y.season;
}

std::vector<Series> group(const Bestand& items, Schluesselreihe& reihe,
                          std::vector<Kollationsschluessel>& schluessel) {
  auto plaetze = gruppiereNachPlaetzen(*items, reihe, schluessel);
  std::vector<Series> serien;
  serien.reserve(plaetze.size());
  for (auto& p : plaetze) {
    Series s{std::move(p.id), std::move(p.name), {}};
    s.episodes.reserve(p.folgen.size());
    // The places are indexes into this very list, so the same items must be passed here and to the
    // grouping above.
    for (auto f : p.folgen) s.episodes.push_back(medium(items, f));
    serien.push_back(std::move(s));
  }
  return serien;
}

std::vector<Platzserie> gruppiereNachPlaetzen(const std::vector<model::MediaItem>& liste, Schluesselreihe& reihe,
                                              std::vector<Kollationsschluessel>& schluessel) {
  // Each piece gathers its episodes by spelling of the series name, in order of first appearance.
  struct Name {
    std::string_view name;
    std::vector<std::uint32_t> folgen;
  };
  // One piece per 4096 full items, capped by the thread count: 8191 items stay in one piece, 10000
  // make two, split at 5000.
  const std::size_t teile = std::max<std::size_t>(1, std::min(teilfaeden(), liste.size() / 4096));
  std::vector<std::vector<Name>> namenJeTeil(teile);
  verteile(teile, [&](std::size_t t) {
    auto& namen = namenJeTeil[t];
    std::unordered_map<std::string_view, std::size_t> nachName;
    std::string_view letzter;
    std::size_t letzterIndex = SIZE_MAX;
    for (std::size_t i = liste.size() * t / teile, ende = liste.size() * (t + 1) / teile; i < ende; ++i) {
      if (!liste[i].kind.isEpisode()) continue;
      const std::string_view name = liste[i].kind.episodeInfo->series;
      // The index tells whether a name was seen yet, not letzter: that starts empty, would match
      // an empty first series name and lead to namen[SIZE_MAX]. Runs of one name skip the map
      // lookup.
      if (letzterIndex == SIZE_MAX || name != letzter) {
        auto [it, neu] = nachName.try_emplace(name, namen.size());
        if (neu) namen.push_back({name, {}});
        letzter = name;
        letzterIndex = it->second;
      }
      namen[letzterIndex].folgen.push_back(static_cast<std::uint32_t>(i));
    }
  });
  // Every spelling once, in order of first appearance in the list, with its count and its pieces.
  struct Schreibweise {
    std::string_view name;
    std::vector<const std::vector<std::uint32_t>*> folgen;  // per piece, in piece order
    std::int64_t anzahl = 0;
    std::string key;
  };
  std::vector<Schreibweise> schreibweisen;
  {
    std::unordered_map<std::string_view, std::size_t> nachName;
    for (const auto& namen : namenJeTeil)
      for (const auto& n : namen) {
        auto [it, neu] = nachName.try_emplace(n.name, schreibweisen.size());
        if (neu) schreibweisen.push_back({n.name, {}, 0, {}});
        auto& w = schreibweisen[it->second];
        // These pointers lead into namenJeTeil, which must stay unchanged until the episodes have
        // been collected below.
        w.folgen.push_back(&n.folgen);
        w.anzahl += static_cast<std::int64_t>(n.folgen.size());
      }
  }
  constexpr std::size_t je = 256;
  // Each piece writes only the keys of its own range, so no lock is needed. With 600 spellings,
  // piece 2 covers 512 to 599.
  verteile(stueckzahl(schreibweisen.size(), je), [&](std::size_t s) {
    for (std::size_t j = s * je, ende = std::min(schreibweisen.size(), (s + 1) * je); j < ende; ++j)
      schreibweisen[j].key = model::SeriesKey::make(schreibweisen[j].name);
  });
  // The series by key in order of first appearance; a blank key makes none.
  std::vector<std::vector<std::size_t>> gruppen;
  {
    // schreibweisen must not grow while this map is in use, as moving its strings would leave the
    // views dangling.
    std::unordered_map<std::string_view, std::size_t> nachKey;  // views into schreibweisen's keys
    for (std::size_t j = 0; j < schreibweisen.size(); ++j) {
      if (schreibweisen[j].key.empty()) continue;
      auto [it, neu] = nachKey.try_emplace(schreibweisen[j].key, gruppen.size());
      if (neu) gruppen.emplace_back();
      gruppen[it->second].push_back(j);
    }
  }
  std::vector<Platzserie> serien(gruppen.size());
  verteile(stueckzahl(gruppen.size(), je), [&](std::size_t s) {
    std::vector<std::pair<std::string_view, std::int64_t>> varianten;
    std::vector<std::tuple<std::int64_t, std::int64_t, std::uint32_t>> nummern;
    for (std::size_t g = s * je, ende = std::min(gruppen.size(), (s + 1) * je); g < ende; ++g) {
      varianten.clear();
      nummern.clear();
      for (auto j : gruppen[g]) {
        const auto& w = schreibweisen[j];
        varianten.emplace_back(w.name, w.anzahl);
        for (const auto* folgen : w.folgen)
          for (auto f : *folgen) {
            const auto& e = *liste[f].kind.episodeInfo;
            // The place comes last in the tuple and is unique, so a plain sort has no ties: (1, 2,
            // 7) comes before (1, 2, 9).
            nummern.emplace_back(e.season, e.episode, f);
          }
      }
      // By episode, equal numbers in list order: what the stable sort of the list's order gives.
      std::sort(nummern.begin(), nummern.end());
      auto& serie = serien[g];
      const auto& key = schreibweisen[gruppen[g].front()].key;
      serie.name = anzeigename(varianten, key);
      serie.id = key;
      serie.folgen.reserve(nummern.size());
      for (const auto& n : nummern) serie.folgen.push_back(std::get<2>(n));
    }
  });
  // All names go in before the first key is read, and key i belongs to series i only because reihe
  // was empty on entry.
  for (const auto& s : serien) reihe.fuegeHinzu(s.name);
  schluessel.clear();
  for (std::size_t i = 0; i < serien.size(); ++i) schluessel.push_back(reihe[i]);
  sortiereNachSchluesseln(serien, schluessel,
                          [](const Kollationsschluessel& ka, const Platzserie& a, const Kollationsschluessel& kb,
                             const Platzserie& b) {
                            // Names that collate alike are ordered by id. No two series share an
                            // id, so the order is fully determined.
                            if (!(ka == kb)) return ka < kb;
                            return a.id < b.id;
                          });
  return serien;
}

std::vector<Series> group(const Bestand& items) {
  Schluesselreihe reihe(0);
  std::vector<Kollationsschluessel> schluessel;
  return group(items, reihe, schluessel);
}

// teile takes its list by value, so the items are copied once here; the results own that copy and
// do not depend on the caller's vector.
std::vector<Series> group(const std::vector<model::MediaItem>& items) {
  return group(teile(items));
}

std::vector<Medium> movies(const Bestand& items, Schluesselreihe& reihe,
                           std::vector<Kollationsschluessel>& schluessel) {
  std::vector<Medium> filme;
  const auto& liste = *items;
  // Room for every item: pages left untouched cost nothing, growing would copy and touch twice as many.
  filme.reserve(liste.size());
  reihe.reserviere(liste.size());
  for (std::size_t i = 0; i < liste.size(); ++i) {
    if (liste[i].kind.isEpisode()) continue;
    // Each film added is followed by exactly one text added to reihe, which keeps film i and key i
    // together; episodes skip both.
    filme.push_back(medium(items, i));
    if (liste[i].metadata.title)
      reihe.fuegeHinzu(*liste[i].metadata.title);
    else
      reihe.fuegeHinzu(liste[i].fileName());
  }
  schluessel.clear();
  schluessel.reserve(filme.size());
  for (std::size_t i = 0; i < filme.size(); ++i) schluessel.push_back(reihe[i]);
  // Only keys are compared, so the order of films with equal titles rests on the sort itself.
  sortiereNachSchluesseln(filme, schluessel,
                          [](const Kollationsschluessel& ka, const Medium&, const Kollationsschluessel& kb,
                             const Medium&) { return ka < kb; });
  return filme;
}

std::vector<Medium> movies(const Bestand& items) {
  Schluesselreihe reihe(0);
  std::vector<Kollationsschluessel> schluessel;
  return movies(items, reihe, schluessel);
}

std::vector<Medium> movies(const std::vector<model::MediaItem>& items) {
  return movies(teile(items));
}

std::optional<model::MediaItem> naechsteFolge(const model::MediaItem& nach,
                                              std::span<const model::MediaItem> in) {
  if (!nach.kind.isEpisode()) return std::nullopt;
  const auto& folge = *nach.kind.episodeInfo;
  const std::string key = model::SeriesKey::make(folge.series);
  if (folge.season == 0) return std::nullopt;
  Serienschluessel serienschluessel;
  std::vector<const model::MediaItem*> serie;
  for (const auto& item : in) {
    // Leaving out films and extras here also gives the sort below a list byEpisode can order.
    if (!item.kind.isEpisode() || item.kind.episodeInfo->season == 0) continue;
    const auto& name = item.kind.episodeInfo->series;
    // Identical spelling settles most of the work without a key; other spellings are matched by
    // key, made once per spelling.
    if (name == folge.series || serienschluessel(name) == key) serie.push_back(&item);
  }
  std::stable_sort(serie.begin(), serie.end(),
                   [](const model::MediaItem* a, const model::MediaItem* b) { return byEpisode(*a, *b); });
  // The starting item is found by id, not by number, so it has to be in the list itself. After the
  // last episode of season 1 comes the first of season 2; after the very last there is nothing.
  auto it =
      std::find_if(serie.begin(), serie.end(), [&](const model::MediaItem* m) { return m->id == nach.id; });
  if (it == serie.end() || std::next(it) == serie.end()) return std::nullopt;
  return **std::next(it);
}

std::string key(std::string_view name) {
  return model::SeriesKey::make(name);
}

std::string episodeCountLabel(std::int64_t anzahl) {
  return texte().formatiert("episode.count", {plattform::ganzzahl(anzahl)});
}

std::string aufraeumen(std::string_view name) {
  // Byte by byte, so the rest of the name stays exactly as it was: the dashes are E2 80 93 and E2 80 94.
  auto strich = [](std::string_view s) {
    return s.size() >= 3 && s[0] == '\xE2' && s[1] == '\x80' && (s[2] == '\x93' || s[2] == '\x94');
  };
  constexpr std::string_view einzeln = " ,;:._-";
  std::string_view rest = name;
  while (!rest.empty()) {
    if (einzeln.find(rest.front()) != std::string_view::npos)
      rest.remove_prefix(1);
    else if (strich(rest))
      rest.remove_prefix(3);
    else
      break;
  }
  while (!rest.empty()) {
    // The single characters are all ASCII and cannot match a byte inside a longer character. "Dark
    // –" loses the three bytes of the dash first, then the space, leaving "Dark".
    if (einzeln.find(rest.back()) != std::string_view::npos)
      rest.remove_suffix(1);
    else if (rest.size() >= 3 && strich(rest.substr(rest.size() - 3)))
      rest.remove_suffix(3);
    else
      break;
  }
  // A name made up of such characters alone, like "--", is returned whole, so trimming never
  // empties a name.
  return std::string(rest.empty() ? name : rest);
}

}  // namespace SeriesGrouping

}  // namespace mavo::client
