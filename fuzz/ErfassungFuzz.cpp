// Fuzz target of the file-name parser: any bytes as a path (and, split at line feeds, as name lists) must
// give a result without crash, hang or exception.
// Laenge: 4096
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MavoErfassung/FilenameParser.hpp"

using mavo::erfassung::FilenameParser;
using mavo::erfassung::FolderRole;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse == 0) return 0;
  // The first byte picks the role and the season; the rest is the text.
  const FolderRole rollen[] = {FolderRole::series, FolderRole::movies, FolderRole::unknown};
  FolderRole rolle = rollen[daten[0] % 3];
  std::int64_t staffel = daten[0] % 24;
  std::string_view text(reinterpret_cast<const char*>(daten + 1), groesse - 1);

  (void)FilenameParser::kind(text, rolle);
  (void)FilenameParser::metadata(text);
  (void)FilenameParser::findEpisode(text);
  (void)FilenameParser::episodeNumber(text, staffel);
  (void)FilenameParser::episodeFromSeasonFolder(text, rolle);
  (void)FilenameParser::seriesAndSeasonFromFolder(text, rolle);
  (void)FilenameParser::seasonNumberInFolder(text);
  (void)FilenameParser::seasonNumberAtEndOfFolder(text);
  (void)FilenameParser::directorPrefix(text);
  (void)FilenameParser::akaTitle(text);
  (void)FilenameParser::seriesTitle(text, staffel, text);
  (void)FilenameParser::folgentitelRest(text, text.substr(0, text.size() / 2));
  (void)FilenameParser::istKurzesBeiwerk(text, 30.0);
  (void)FilenameParser::bonusNummer(text);
  (void)FilenameParser::ersteZahl(text);

  std::vector<std::string> namen;
  std::size_t anfang = 0;
  for (std::size_t i = 0; i <= text.size() && namen.size() < 64; ++i)
    if (i == text.size() || text[i] == '\n') {
      namen.emplace_back(text.substr(anfang, i - anfang));
      anfang = i + 1;
    }
  (void)FilenameParser::numberedFolder(namen.front(), namen, rolle);
  (void)FilenameParser::commonPrefixSeries(namen, namen.front());
  (void)FilenameParser::siblingFolderSeries(namen);
  (void)FilenameParser::wortgrenzenAnfang(namen);
  return 0;
}
