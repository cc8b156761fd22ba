// Seeded random libraries: names from small word lists so titles collide, differ in case and carry accents.
#include "Zufallsbibliothek.hpp"

#include <cmath>
#include <limits>
#include <random>

#include "MavoClient/Genrename.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::test {

namespace {

// Builds a whole library from a seed and a size: first the items, which are then shuffled, then
// facts, watch state and continue entries drawn from those items, and last genres, box sets and
// preferences. All chance comes from one generator, so the order of the draws is part of the
// result: a draw added, removed or moved changes everything after it for the same seed. The
// standard leaves the algorithms of its distributions open, so another standard library may give
// other libraries for the same seeds.
const std::vector<std::string> woerter{
    "Hafen",   "licht", "Nacht", "Ärger", "über",   "Zorro", "alien",      "Alien", "Élan",   "Brücke",
    "der",     "Die",   "das",   "1984",  "Sturm",  "Flut",  "Ebbe",       "Welle", "Ölspur", "zebra",
    "Station", "ß",     "ss",    "(3)",   "...und", "Café",  "Cafe\u0301", "Ωmega", "ポート", "12"};

class Wuerfel {
 public:
  explicit Wuerfel(std::uint64_t samen) : zufall_(samen) {}
  std::size_t bis(std::size_t n) {
    // Gives 0 to n - 1. Zero is caught first because n - 1 would wrap round to the largest size.
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(zufall_);
  }
  // The draw lies in [0, 1), so a p of 1.0 always holds, yet still uses up a draw.
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(zufall_) < p; }
  double zahl(double von, double bis) { return std::uniform_real_distribution<double>(von, bis)(zufall_); }
  std::string titel(int hoechstens = 3) {
    std::string t;
    // The word count is drawn once, in the loop's initialiser; in the condition it would be drawn
    // anew on every pass.
    for (std::size_t i = 0, n = 1 + bis(static_cast<std::size_t>(hoechstens)); i < n; ++i) {
      if (i) t += ' ';
      t += woerter[bis(woerter.size())];
    }
    return t;
  }

 private:
  std::mt19937_64 zufall_;
};

}  // namespace

Bibliothek zufallsbibliothek(std::uint64_t samen, const Umfang& u) {
  Wuerfel w(samen);
  Bibliothek b;
  std::uint64_t zaehler = 0;
  // Seed and running number are hashed together, so ids repeat from run to run but differ within a
  // library. Wild is tested before the draw, here and below, so a tame library spends no draw on
  // it.
  auto neueID = [&] {
    auto id = model::text::sha256Hex(std::to_string(samen) + "/" + std::to_string(zaehler++));
    if (u.wild && w.chance(0.03)) id[5] = 'A';  // not a well-formed id: no artwork
    return model::MediaID(id);
  };
  auto datum = [&] { return model::dateAusSekunden2001(std::floor(w.zahl(0, 8e8))); };

  for (int i = 0; i < u.filme; ++i) {
    model::MediaItem f;
    f.id = neueID();
    f.kind = model::MediaKind::movie();
    f.volumeName = "Filme";
    auto titel = w.titel();
    f.relativePath = "Filme/" + titel + " (" + std::to_string(1950 + w.bis(70)) + ").mkv";
    // About 72 % of films carry the title of their path, 8 % one drawn afresh and 20 % none. The
    // year is drawn apart from the one in the path, so the two seldom agree.
    if (w.chance(0.8)) f.metadata.title = w.chance(0.9) ? titel : w.titel();
    if (w.chance(0.7)) f.metadata.year = 1890 + static_cast<std::int64_t>(w.bis(220));
    if (w.chance(u.wild ? 0.6 : 0.9)) f.addedAt = datum();
    b.items.push_back(std::move(f));
  }

  // Series: names from the word list made unique by a number, plus variants and blanks when wild.
  std::vector<std::string> serien;
  for (int s = 0; s < u.serien; ++s) serien.push_back(w.titel(2) + " " + std::to_string(s));
  for (int i = 0; i < u.folgen; ++i) {
    // Episodes are dealt to the series in turn, ten to a season. With 9 series, i = 100 goes to
    // series 1 as its twelfth episode: proSerie is 11, which gives season 2, episode 2. The
    // division needs at least one series whenever there are episodes.
    const auto s = static_cast<std::size_t>(i) % serien.size();
    std::string name = serien[s];
    if (u.wild && w.chance(0.1)) name = model::text::gross(name);
    // The replacements run in order, and a later one overwrites whatever an earlier one chose.
    if (u.wild && w.chance(0.03)) name = "  ";
    if (u.wild && w.chance(0.03)) name = "Hafen-Licht";
    if (u.wild && w.chance(0.03)) name = " hafenlicht ";
    const auto proSerie = static_cast<std::int64_t>(i) / static_cast<std::int64_t>(serien.size());
    std::int64_t staffel = 1 + proSerie / 10;
    std::int64_t folge = 1 + proSerie % 10;
    if (w.chance(0.05)) staffel = 0;
    // Seasons 0 to 3 and episodes 0 to 11 at random, so numbers within a series collide, leave
    // gaps and include zero.
    if (u.wild && w.chance(0.2)) {
      staffel = static_cast<std::int64_t>(w.bis(4));
      folge = static_cast<std::int64_t>(w.bis(12));
    }
    model::MediaItem e;
    e.id = neueID();
    e.kind = model::MediaKind::episode(name, staffel, folge);
    e.volumeName = "Serien";
    e.relativePath = "Serien/" + name + "/" + name + ".S" + std::to_string(staffel) + "E" +
                     std::to_string(folge) + "." + w.titel(2) + ".mkv";
    if (w.chance(0.5)) e.metadata.title = w.titel(2);
    if (w.chance(0.9)) e.addedAt = datum();
    // Copied, not moved: the duplicate below is made from the same object.
    b.items.push_back(e);
    // A duplicate file: the same id and numbers, now and then with other details.
    if (u.wild && w.chance(0.04)) {
      if (w.chance(0.5)) e.relativePath += ".kopie";
      b.items.push_back(e);
    }
  }
  // The library's order is that of its pages, not of kinds.
  for (std::size_t i = b.items.size(); i > 1; --i) std::swap(b.items[i - 1], b.items[w.bis(i)]);

  // Facts for all films and series; ratings and years sometimes missing, NaN when wild.
  auto fakten = [&](const std::string& titel) {
    model::TitleFacts f;
    f.title = w.chance(0.85) ? titel : w.titel();
    if (w.chance(0.9)) f.year = 1890 + static_cast<std::int64_t>(w.bis(220));
    // Rounded to one decimal, so 7.346 becomes 7.3 and equal ratings turn up.
    if (w.chance(0.85)) f.rating = std::round(w.zahl(3, 10) * 10) / 10;
    if (u.wild && w.chance(0.05)) f.rating = std::numeric_limits<double>::quiet_NaN();
    if (w.chance(0.85)) f.runtime = 20 + static_cast<std::int64_t>(w.bis(180));
    return f;
  };
  for (const auto& i : b.items) {
    if (i.kind.isEpisode()) {
      auto key = model::SeriesKey::make(i.kind.episodeInfo->series);
      // A series without facts gets another chance at each of its episodes, so in a wild library
      // more than 80 % of series with several episodes end up with facts. Blank names have an
      // empty key and get none.
      if (!key.empty() && !b.facts.series.contains(key) && w.chance(u.wild ? 0.8 : 1.0))
        b.facts.series.emplace(key, fakten(i.kind.episodeInfo->series));
    } else if (w.chance(u.wild ? 0.8 : 1.0)) {
      b.facts.movies.emplace(i.id.rawValue, fakten(i.metadata.title.value_or(i.fileName())));
    }
  }

  // Watch state: whole series watched up to a point, so up next has work to do, and loose entries.
  for (int n = 0; n < u.gesehen && !b.items.empty(); ++n) {
    // Items are drawn with replacement: a later hit overwrites the fraction, so there may be fewer
    // entries than gesehen. An earlier date stays if the later hit draws none.
    const auto& i = b.items[w.bis(b.items.size())];
    // In all 70 % are fully watched, 15 % anywhere between, 7.5 % at 0.97 and 7.5 % at zero.
    double anteil = w.chance(0.7) ? 1.0 : w.chance(0.5) ? w.zahl(0, 1) : w.chance(0.5) ? 0.97 : 0.0;
    if (u.wild && w.chance(0.05)) anteil = std::numeric_limits<double>::quiet_NaN();
    b.watch[i.id.rawValue] = anteil;
    if (w.chance(0.8)) {
      double wann = std::floor(w.zahl(0, 1000));  // few distinct dates, so ties occur
      if (u.wild && w.chance(0.05)) wann = std::numeric_limits<double>::quiet_NaN();
      b.watchDates[i.id.rawValue] = wann;
    }
  }

  for (int n = 0, anzahl = static_cast<int>(w.bis(12)); n < anzahl && !b.items.empty(); ++n) {
    model::ContinueEntry c;
    c.item = b.items[w.bis(b.items.size())];
    c.duration = std::floor(w.zahl(0, 9000));
    // The position is drawn against the finite duration, and rounding down the range up to
    // duration + 1 lets it reach the very end. The wild values come afterwards, so a zero duration
    // can meet a position beyond it.
    c.position = std::floor(w.zahl(0, c.duration + 1));
    if (u.wild && w.chance(0.1)) c.duration = 0;
    if (u.wild && w.chance(0.05)) c.position = std::numeric_limits<double>::quiet_NaN();
    if (u.wild && w.chance(0.05)) c.duration = std::numeric_limits<double>::infinity();
    b.weiter.push_back(std::move(c));
  }

  const auto& bekannt = client::Genrename::bekannt();
  // Braces evaluate their parts from left to right, which fixes the order of the draws; function
  // arguments would not.
  for (int n = 0, anzahl = static_cast<int>(w.bis(20)); n < anzahl; ++n)
    b.genres.push_back(
        {w.chance(0.8) ? bekannt[w.bis(bekannt.size())] : w.titel(1), static_cast<std::int64_t>(w.bis(500))});
  for (int n = 0, anzahl = static_cast<int>(w.bis(30)); n < anzahl; ++n)
    b.boxSets.push_back({static_cast<model::BoxSet::Kind>(w.bis(3)), w.chance(0.95) ? w.titel(2) : "",
                         static_cast<std::int64_t>(w.bis(40))});

  if (u.wild) {
    const auto& alle = client::Shelf::Kind::defaultOrder();
    // Up to 13 picks with repeats from the first eleven kinds, so the order can be empty, name a
    // row twice or leave rows out. A tame library keeps the default preferences.
    b.preferences.order.clear();
    for (std::size_t n = 0, anzahl = w.bis(14); n < anzahl; ++n)
      b.preferences.order.push_back(alle[w.bis(11)]);
    for (std::size_t n = 0, anzahl = w.bis(3); n < anzahl; ++n) b.preferences.hidden.insert(alle[w.bis(11)]);
    b.preferences.buehne = w.chance(0.5);
    b.version = static_cast<std::int64_t>(w.bis(4));
  }
  // A tame library always gets a base address; about one wild library in ten goes without.
  if (!u.wild || w.chance(0.9))
    b.basis = std::string(w.chance(0.5) ? "http://192.168.1.20:7847" : "http://h:1/lib/");
  return b;
}

}  // namespace mavo::test
