// The file-name parser as it was before its rewrite for speed (its rules already mended), on ICU texts and
// ICU regular expressions: the reference that bench/ErfassungDifferenz holds the parser against. Not shipped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoErfassung/FilenameParser.hpp"
#include "MavoErfassung/FolderRole.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::erfassung::referenz {

using erfassung::EpisodeMatch;
using erfassung::NumberedFolder;
using erfassung::PrefixSeries;
using erfassung::SeriesAndSeason;
using erfassung::TitleAndYear;
using erfassung::TitleWithYear;

// All texts are UTF-8; invalid bytes read as U+FFFD. Any number of threads may call any member at once.
struct FilenameParser {
  FilenameParser() = delete;

  // ---- Entry points --------------------------------------------------------------------------------------
  static model::MediaKind kind(std::string_view forRelativePath, FolderRole role);
  static model::ItemMetadata metadata(std::string_view forRelativePath);
  static std::string stripTrailingYear(std::string_view from);
  static std::string stripSortingPrefix(std::string_view from, std::string_view original);
  static std::string stripTrailingSeason(std::string_view from);
  static std::string seriesTitle(std::string_view from, std::int64_t upTo, std::string_view relativePath);

  // ---- Names ---------------------------------------------------------------------------------------------
  static std::string normalize(std::string_view text);
  static std::string cleanup(std::string_view text);
  static bool isUninformative(std::string_view text);

  // ---- Episode markers, season folders, episode numbers --------------------------------------------------
  static std::optional<EpisodeMatch> findEpisode(std::string_view in);
  static std::optional<std::int64_t> zahl(std::string_view aus);
  static std::optional<std::int64_t> seasonNumberInFolder(std::string_view folder);
  static std::optional<std::int64_t> seasonNumberInFolder(std::string_view folder,
                                                          std::string_view parentFolder);
  static std::optional<std::int64_t> seasonNumberAtEndOfFolder(std::string_view folder);
  static std::optional<std::int64_t> episodeNumber(std::string_view inFileName, std::int64_t season);
  static bool marksSeriesArea(std::string_view folderName);
  static bool istSerienbereich(const std::vector<std::string>& teile, FolderRole role);
  static std::optional<SeriesAndSeason> seriesAndSeasonFromFolder(std::string_view path, FolderRole role);
  static std::optional<model::MediaKind> episodeFromSeasonFolder(std::string_view relativePath,
                                                                 FolderRole role);

  // ---- Film title and year -------------------------------------------------------------------------------
  static std::optional<std::int64_t> year(std::string_view in);
  static TitleAndYear movieTitleAndYear(std::string_view from);
  static std::optional<TitleWithYear> directorPrefix(std::string_view in);
  static std::optional<std::string> akaTitle(std::string_view in);
  static std::string stripCollectionNumber(std::string_view from, std::string_view relativePath);
  static std::string stripDirectorSuffix(std::string_view from);

  // ---- Folder-level series grouping ----------------------------------------------------------------------
  static std::optional<NumberedFolder> numberedFolder(std::string_view path,
                                                      const std::vector<std::string>& fileNames,
                                                      FolderRole role);
  static std::vector<PrefixSeries> commonPrefixSeries(const std::vector<std::string>& fileNames,
                                                      std::string_view folderName);
  static std::vector<PrefixSeries> siblingFolderSeries(const std::vector<std::string>& folderNames);
  static bool isBonusFolder(std::string_view name);
  static std::string vergleichsname(std::string_view name);
  static std::int64_t gemeinsameLaenge(std::string_view a, std::string_view b);
  static std::string gemeinsamerAnfang(const std::vector<std::string>& namen);
  static std::string wortgrenzenAnfang(const std::vector<std::string>& namen);
  static std::string reihenname(std::string_view text);
  static std::optional<PrefixSeries> reihe(const std::vector<std::string>& aus, std::string_view ordner);

  // ---- Episode titles and short extras -------------------------------------------------------------------
  static std::optional<std::string> folgentitelRest(std::string_view dateiname, std::string_view serie);
  // The episode title in a file's name by folgentitelRest: what follows the series name and the episode
  // marker when the name holds a marker, else what follows the given series name.
  static std::optional<std::string> folgentitel(std::string_view relativePath, std::string_view serie);
  static bool istKurzesBeiwerk(std::string_view name, std::optional<double> duration);
  static std::optional<std::int64_t> bonusNummer(std::string_view name);
  static std::optional<std::int64_t> ersteZahl(std::string_view in);
};

}  // namespace mavo::erfassung::referenz
