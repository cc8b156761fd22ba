// Differential check of the file-name parser against its reference (bench/erfassung-referenz: the parser
// before its rewrite for speed, rules already mended): every public operation on the benchmark's 100,000
// paths and on generated names full of markers, years, brackets and awkward Unicode. Prints each operation
// whose results differ, with examples, and the one-thread rates of both; exits 1 on any difference.
//   ErfassungDifferenz [--zufall N] [--saat S] [--beispiele K]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ErfassungPfade.hpp"
#include "MavoErfassung/FilenameParser.hpp"
#include "erfassung-referenz/Referenz.hpp"

using mavo::erfassung::FolderRole;
namespace neu = mavo::erfassung;
namespace alt = mavo::erfassung::referenz;

namespace {

// ---- Results as text -------------------------------------------------------------------------------------

std::string text(const std::string& s) {
  // The quotes make blanks at the ends of a result visible, which would otherwise be lost in the
  // printed example.
  return "\"" + s + "\"";
}
// A string literal passed to text would land here, because a pointer converts to bool before it
// converts to std::string. Wrap literals in std::string first.
std::string text(bool b) {
  return b ? "true" : "false";
}
std::string text(std::int64_t n) {
  return std::to_string(n);
}
std::string text(const mavo::model::MediaKind& k) {
  // A kind without episode details is a film, so the two cases need no further flag.
  if (!k.episodeInfo) return "movie";
  return "episode(" + text(k.episodeInfo->series) + ", " + text(k.episodeInfo->season) + ", " +
         text(k.episodeInfo->episode) + ")";
}
std::string text(const mavo::model::ItemMetadata& m) {
  // A dash stands for a missing field. It is written without quotes, so it cannot be confused with
  // a title that consists of a dash.
  return "{" + (m.title ? text(*m.title) : "-") + ", " + (m.year ? text(*m.year) : "-") + "}";
}
std::string text(const neu::EpisodeMatch& m) {
  return "{" + text(m.season) + ", " + text(m.episode) + ", " + text(m.markerStart) + "}";
}
std::string text(const neu::TitleAndYear& t) {
  return "{" + text(t.title) + ", " + (t.year ? text(*t.year) : "-") + "}";
}
std::string text(const neu::TitleWithYear& t) {
  return "{" + text(t.title) + ", " + text(t.year) + "}";
}
std::string text(const neu::SeriesAndSeason& s) {
  return "{" + text(s.series) + ", " + text(s.season) + "}";
}
std::string text(const std::map<std::string, std::int64_t>& m) {
  std::string r = "{";
  for (const auto& [k, v] : m) r += text(k) + ":" + text(v) + " ";
  return r + "}";
}
std::string text(const neu::NumberedFolder& f) {
  return "{" + text(f.series) + ", " + text(f.episodes) + "}";
}
std::string text(const neu::PrefixSeries& f) {
  return "{" + text(f.series) + ", " + text(f.episodes) + "}";
}
// The two templates below must stay behind the overloads for their element types. Lookup by
// argument searches the namespaces of those types, not this unnamed one, so an overload declared
// later would not be found.
template <class T>
std::string text(const std::optional<T>& o) {
  return o ? text(*o) : "nothing";
}
template <class T>
std::string text(const std::vector<T>& v) {
  std::string r = "[";
  for (const auto& x : v) r += text(x) + " ";
  return r + "]";
}

// Non-printing bytes written as escapes, so that examples stay readable.
std::string sichtbar(const std::string& s) {
  // Only bytes below 0x20 and 0x7f are rewritten; a tab becomes \x09. Bytes from 0x80 up pass
  // unchanged, which keeps UTF-8 text legible but also lets invalid sequences through to the
  // output.
  std::string r;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) {
      // An escape takes four characters and the closing null, so eight bytes are enough.
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      r += b;
    } else {
      r.push_back(static_cast<char>(c));
    }
  }
  return r;
}

// ---- Comparison ------------------------------------------------------------------------------------------

struct Bilanz {
  // faelle counts comparisons, not names: one name adds several when an operation is tried with
  // several roles or seasons. The examples stop growing at beispielZahl, while abweichungen counts
  // on.
  std::size_t faelle = 0, abweichungen = 0;
  std::vector<std::string> beispiele;
};
// Keyed by the operation's name. The ordered map makes the report alphabetical, whatever order the
// comparisons ran in.
std::map<std::string, Bilanz> bilanzen;
std::size_t beispielZahl = 5;

// Equality is decided by == on the results themselves; the text form is built only for an example
// that is kept. A result type therefore needs both an == and a text overload declared above.
template <class A, class B>
void vergleiche(const char* operation, const std::string& eingabe, const A& alterWert, const B& neuerWert) {
  // The first comparison of an operation creates its entry with zero counts.
  auto& b = bilanzen[operation];
  ++b.faelle;
  if (alterWert == neuerWert) return;
  ++b.abweichungen;
  if (b.beispiele.size() < beispielZahl)
    b.beispiele.push_back(sichtbar(eingabe) + "\n        reference " + sichtbar(text(alterWert)) +
                          "\n        parser    " + sichtbar(text(neuerWert)));
}

// The arguments are pasted into both calls and so are evaluated twice; they must have no side
// effects, such as a draw from the random generator. The operation's name is also the key of its
// tally, so calls with different argument lists, like the two forms of seasonNumberInFolder, are
// counted together.
#define VERGLEICHE(operation, eingabe, ...)                                    \
  vergleiche(#operation, eingabe, alt::FilenameParser::operation(__VA_ARGS__), \
             neu::FilenameParser::operation(__VA_ARGS__))

const FolderRole rollen[] = {FolderRole::series, FolderRole::movies, FolderRole::unknown};

// Everything on one name or path.
void pruefeText(const std::string& t) {
  for (FolderRole r : rollen) VERGLEICHE(kind, t, t, r);
  VERGLEICHE(metadata, t, t);
  VERGLEICHE(normalize, t, t);
  VERGLEICHE(cleanup, t, t);
  VERGLEICHE(isUninformative, t, t);
  VERGLEICHE(findEpisode, t, t);
  VERGLEICHE(zahl, t, t);
  VERGLEICHE(seasonNumberInFolder, t, t);
  VERGLEICHE(seasonNumberAtEndOfFolder, t, t);
  // This one bypasses the macro because the example has to show the season as well: the text "205"
  // with season 2 is listed as "205 @2".
  for (std::int64_t s : {1, 2, 3, 10, 12, 0})
    vergleiche("episodeNumber", t + " @" + std::to_string(s), alt::FilenameParser::episodeNumber(t, s),
               neu::FilenameParser::episodeNumber(t, s));
  VERGLEICHE(marksSeriesArea, t, t);
  for (FolderRole r : rollen) {
    VERGLEICHE(seriesAndSeasonFromFolder, t, t, r);
    VERGLEICHE(episodeFromSeasonFolder, t, t, r);
  }
  VERGLEICHE(year, t, t);
  VERGLEICHE(movieTitleAndYear, t, t);
  VERGLEICHE(directorPrefix, t, t);
  VERGLEICHE(akaTitle, t, t);
  VERGLEICHE(stripDirectorSuffix, t, t);
  VERGLEICHE(stripTrailingYear, t, t);
  VERGLEICHE(stripTrailingSeason, t, t);
  VERGLEICHE(isBonusFolder, t, t);
  VERGLEICHE(vergleichsname, t, t);
  VERGLEICHE(reihenname, t, t);
  VERGLEICHE(istKurzesBeiwerk, t, t, 30.0);
  VERGLEICHE(bonusNummer, t, t);
  VERGLEICHE(ersteZahl, t, t);

  // Operations of two texts: the text against its own pieces.
  auto teile = [&] {
    std::vector<std::string> r;
    std::size_t anfang = 0;
    // The loop runs one step past the last byte to close the final piece, so "a//b" gives "a", an
    // empty piece and "b". Even an empty text gives one piece, which is why back() and front()
    // below need no check.
    for (std::size_t i = 0; i <= t.size(); ++i)
      if (i == t.size() || t[i] == '/') {
        r.push_back(t.substr(anfang, i - anfang));
        anfang = i + 1;
      }
    return r;
  }();
  const std::string& letzter = teile.back();
  const std::string& erster = teile.front();
  // The last piece without its ending: cut at the last dot, or kept whole if it has none. A name
  // such as ".mkv" leaves an empty stem, which is passed on as a case of its own.
  std::string stamm =
      letzter.substr(0, letzter.rfind('.') == std::string::npos ? letzter.size() : letzter.rfind('.'));
  // For a text without a slash the last and the first piece are the same, so the operations of two
  // texts then get equal arguments.
  VERGLEICHE(seasonNumberInFolder, t, letzter, erster);
  // Both sides receive the new parser's normalized stem. A difference counted here thus comes from
  // the stripping itself and not from normalize, which has its own comparison above.
  VERGLEICHE(stripSortingPrefix, t, neu::FilenameParser::normalize(stamm), stamm);
  VERGLEICHE(stripCollectionNumber, t, neu::FilenameParser::normalize(stamm), t);
  // The marker position again comes from the new parser alone and goes to both sides, so that
  // seriesTitle is judged on equal input even where findEpisode differs.
  if (auto m = neu::FilenameParser::findEpisode(stamm)) VERGLEICHE(seriesTitle, t, stamm, m->markerStart, t);
  // An arbitrary cut as well, not tied to a real marker. The remainder lies between 0 and 6 and
  // cannot exceed the length: a name of 9 bytes is cut at 2, one of 5 bytes at 5. The cut may fall
  // inside a multi-byte character.
  VERGLEICHE(seriesTitle, t, letzter, static_cast<std::int64_t>(letzter.size() % 7), t);
  VERGLEICHE(folgentitelRest, t, letzter, erster);
  VERGLEICHE(folgentitel, t, t, erster);
  VERGLEICHE(gemeinsameLaenge, t, letzter, erster);
  // From here on the pieces of one path play the part of a list of names, so the group operations
  // see lists of one entry and more, with empty entries among them.
  VERGLEICHE(istSerienbereich, t, teile, FolderRole::unknown);
  VERGLEICHE(gemeinsamerAnfang, t, teile);
  VERGLEICHE(wortgrenzenAnfang, t, teile);
  VERGLEICHE(reihe, t, teile, erster);
  for (FolderRole r : rollen) VERGLEICHE(numberedFolder, t, t, teile, r);
  VERGLEICHE(commonPrefixSeries, t, teile, erster);
  VERGLEICHE(siblingFolderSeries, t, teile);
}

// ---- Generated names -------------------------------------------------------------------------------------

struct Zufall {
  // Must not be zero: shifts and exclusive-ors turn zero into zero again, and every draw would
  // then be 0.
  std::uint64_t zustand;
  // One xorshift step, reduced to the range 0 to n - 1. n must be greater than zero, because it is
  // the divisor.
  std::uint64_t operator()(std::uint64_t n) {
    zustand ^= zustand << 13;
    zustand ^= zustand >> 7;
    zustand ^= zustand << 17;
    return zustand % n;
  }
};

// Pieces of names: words the rules look for, numbers of every length, years, brackets, separators, and
// characters where Unicode and the regular-expression engine differ from plain ASCII.
const std::vector<std::string> stuecke{
    // words and markers
    "Show", "the", "THE", "Mad", "Max", "max", "Fury", "Road", "Dual", "MULTi", "Vision", "Dolby", "Hulu",
    "TS", "CAM", "Web", "English", "German", "Stan", "Ip", "PROPER", "1080p", "720p", "x264", "BluRay",
    "WEB-DL", "DL", "Extended", "Part", "part", "PART", "Teil", "Episode", "episode", "EPISODE", "Folge",
    "folge", "Ep", "EP", "ep", "E", "e", "S", "s", "x", "X", "of", "OF", "Of", "Season", "season", "Staffel",
    "STAFFEL", "Series", "Serie", "Serien", "TV", "Shows", "Filme", "Trilogy", "Sammlung", "Box", "Extras",
    "Bonus", "Special", "Specials", "Sample", "Trailer", "Featurette", "aka", "AKA", "Drei", "Zwölf", "Fünf",
    "twenty", "Lena", "Vogt", "Jean", "Luc", "Director's", "Cut", "700MB", "2GB", "1999-2003", "Vol",
    // numbers and years
    "1", "2", "3", "01", "02", "05", "09", "10", "12", "99", "100", "105", "205", "999", "1000", "1003",
    "1205", "1917", "1984", "1995", "2001", "2012", "2019", "2049", "2100", "2101", "1899", "1900", "0", "00",
    "000", "S01E02", "s1e2", "S01-E002", "1x05", "12x08", "20x100", "EP05", "E03", "e3", "3of6", "1-2", "3-2",
    "2of3", "0of3",
    // brackets and separators
    "(", ")", "[", "]", "{", "}", "(1995)", "[1954]", "[1x05]", "[Group]", "(aka", ".", "..", "_", "-", "--",
    "---", " - ", " ", "  ", ",", ";", ":", "&", "'", "+", "/", "\\",
    // white space and line ends beyond the space
    "\t", "\n", "\r", "\r\n", "\x0b", "\x0c", "\u00a0", "\u0085", "\u2003", "\u3000", "\u2028", "\u2029",
    "\u1680", "\u180e", "\u200b", "\ufeff",
    // letters, marks and clusters
    "é", "e\u0301", "\u0301", "\u0308", "Ü", "ü", "ß", "ẞ", "ſ", "K", "İ", "ı", "ǰ", "ŉ", "ﬀ", "ﬁ", "ﬆ", "ﬅ",
    "\u0345", "Σ", "ς", "Ω", "Ⅳ", "ⅳ", "½", "²", "Ⓐ", "ǅ", "ᾼ", "千と千尋", "Сталкер", "기생충",
    "\u1100\u1161", "\u1100", "\u1161", "\u11a8", "الرسالة", "שלום", "ไทย", "\u0915\u094d\u0937",
    "\U0001F600", "\U0001F468\u200D\U0001F469", "\U0001F1E9\U0001F1EA", "\U0001F3FB", "\u200d", "\u200c",
    "\u00ad", "\u2060", "\u0600", "\u061c", "\ufe0f",
    // digits of other scripts
    "\u0661\u0669\u0669\u0669", "\u0660\u0661", "\u0665", "\uff11\uff19\uff19\uff15", "\uff10\uff15",
    "\U0001D7CE\U0001D7CF", "\u09e7\u09e8",
    // invalid UTF-8 and control bytes
    "\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80", std::string(1, '\0'), "\x01",
    "\x7f"};

// Entries that appear more than once are drawn more often: the space has three of the ten places
// and the dot two. The slash makes some generated names into paths with folders.
const std::vector<std::string> trenner{" ", ".", "_", "-", " - ", "", "/", " ", ".", " "};

std::string erzeugt(Zufall& z) {
  std::string r;
  // Between one and nine pieces.
  std::size_t n = 1 + z(9);
  for (std::size_t i = 0; i < n; ++i) {
    // Separators go between pieces only. A piece can itself be a separator or a slash, so runs of
    // them and names that start with one still occur.
    if (i > 0) r += trenner[z(trenner.size())];
    r += stuecke[z(stuecke.size())];
  }
  // About one name in three gets a draw from the endings; the others end with their last piece, so
  // the stem in pruefeText is also cut at dots that belong to no file ending.
  if (z(3) == 0) r += std::vector<std::string>{".mkv", ".avi", ".mp4", ""}[z(4)];
  return r;
}

// A benchmark path with a piece put in, replaced or taken out.
std::string abgewandelt(Zufall& z, const std::string& p) {
  std::string r = p;
  // The position may equal the length, which appends. Otherwise the loop steps back over UTF-8
  // continuation bytes (binary 10xxxxxx) to the start of the character, so that an insertion does
  // not split one.
  std::size_t stelle = r.empty() ? 0 : z(r.size() + 1);
  while (stelle > 0 && stelle < r.size() && (static_cast<unsigned char>(r[stelle]) & 0xC0) == 0x80) --stelle;
  switch (z(3)) {
    case 0:
      r.insert(stelle, stuecke[z(stuecke.size())]);
      break;
    case 1:
      r.insert(stelle, trenner[z(trenner.size())] + stuecke[z(stuecke.size())] + trenner[z(trenner.size())]);
      break;
    default:
      // Removes zero to three bytes, counted in bytes and not in characters. Taking one byte from
      // a two-byte "é" leaves a lone continuation byte, so this branch also produces invalid
      // UTF-8. At the end of the string nothing is removed.
      r.erase(stelle, z(4));
      break;
  }
  return r;
}

// ---- Rates -----------------------------------------------------------------------------------------------

double sekunden() {
  // CPU time of the calling thread, so time spent waiting for a processor is not counted. Only the
  // difference of two readings has a meaning.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class F>
double rate(const std::vector<std::string>& pfade, F&& parse) {
  std::size_t zaehler = 0;
  double start = sekunden();
  for (const auto& p : pfade) zaehler += parse(p);
  double dauer = sekunden() - start;
  // Using the sum keeps the compiler from dropping the parser calls as unused work. The blank goes
  // to stderr, so the report on stdout stays the same.
  if (zaehler == 0) std::fputc(' ', stderr);
  return static_cast<double>(pfade.size()) / dauer;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t zufallsZahl = 300000;
  std::uint64_t saat = 0x2545F4914F6CDD1Dull;
  // Options are read in pairs, so a last option without a value is ignored, as is an unknown one
  // together with its value. std::stoull throws on text that does not start with a number, and
  // that ends the program.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--zufall") == 0) zufallsZahl = std::stoull(argv[i + 1]);
    if (std::strcmp(argv[i], "--saat") == 0) saat = std::stoull(argv[i + 1]);
    if (std::strcmp(argv[i], "--beispiele") == 0) beispielZahl = std::stoull(argv[i + 1]);
  }

  auto pfade = mavo::bench::erfassungPfade(100000);
  // Rounds of both in turn, the best of each: other load on the machine disturbs some rounds, not all.
  double alteRate = 0, neueRate = 0;
  for (int runde = 0; runde < 5; ++runde) {
    // Both lambdas do the same work and differ only in the namespace they call; a change to one
    // must be made to the other, or the printed ratio compares different things.
    alteRate = std::max(alteRate, rate(pfade, [](const std::string& p) {
                          return alt::FilenameParser::kind(p, FolderRole::unknown).isEpisode() +
                                 alt::FilenameParser::metadata(p).year.has_value();
                        }));
    neueRate = std::max(neueRate, rate(pfade, [](const std::string& p) {
                          return neu::FilenameParser::kind(p, FolderRole::unknown).isEpisode() +
                                 neu::FilenameParser::metadata(p).year.has_value();
                        }));
  }

  // The benchmark's paths, as the catalogue parses them, then every operation.
  for (const auto& p : pfade) {
    // kind and metadata run here first and again in pruefeText, so the benchmark's paths count
    // twice in the tallies of these two operations.
    for (FolderRole r : rollen) VERGLEICHE(kind, p, p, r);
    VERGLEICHE(metadata, p, p);
  }
  // Must be read before pruefeText adds to the same tallies. It counts comparisons: one path can
  // contribute up to four, three for the roles of kind and one for metadata.
  std::size_t benchAbweichungen = bilanzen["kind"].abweichungen + bilanzen["metadata"].abweichungen;
  for (const auto& p : pfade) pruefeText(p);

  // The whole generated part follows from this seed, so a run with the same options and the same
  // build repeats its names.
  Zufall z{saat};
  // Even numbers build a name from pieces, odd ones alter a benchmark path; the default of 300,000
  // gives 150,000 of either sort.
  for (std::size_t i = 0; i < zufallsZahl; ++i)
    pruefeText(i % 2 == 0 ? erzeugt(z) : abgewandelt(z, pfade[z(pfade.size())]));

  std::size_t summe = 0, faelle = 0;
  for (const auto& [operation, b] : bilanzen) {
    faelle += b.faelle;
    summe += b.abweichungen;
    // The totals are added before this skip, so operations without a difference still count among
    // the comparisons although they print nothing.
    if (b.abweichungen == 0) continue;
    std::printf("%s: %zu of %zu differ\n", operation.c_str(), b.abweichungen, b.faelle);
    for (const auto& beispiel : b.beispiele) std::printf("    %s\n", beispiel.c_str());
  }
  std::printf(
      "differential check: %zu benchmark paths (kind and metadata: %zu differ) and %zu generated names, "
      "%zu comparisons, %zu differ\n",
      pfade.size(), benchAbweichungen, zufallsZahl, faelle, summe);
  std::printf(
      "one thread, kind + metadata, best of 5 rounds: reference %.0f paths/s, parser %.0f paths/s (%.1fx)\n",
      alteRate, neueRate, neueRate / alteRate);
  // A difference in any operation fails the run; the measured rates have no influence on the exit
  // status.
  return summe == 0 ? 0 : 1;
}
