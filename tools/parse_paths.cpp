// parse_paths: one relative path per line on standard input, one JSON object per line on standard output
// with what the file-name parser reads from it (kind, title, year, series, season, episode, and the episode
// title when the file name holds one).
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "MavoErfassung/FilenameParser.hpp"
#include "MavoModel/Json.hpp"

using mavo::erfassung::FilenameParser;
using mavo::erfassung::FolderRole;

namespace {

int gebrauch() {
  std::cerr << "usage: parse_paths [--role series|movies|mixed]  (paths on standard input, one per line)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  FolderRole rolle = FolderRole::unknown;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    std::string_view wert;
    if (a == "--role" && i + 1 < argc) {
      wert = argv[++i];
    } else if (a.starts_with("--role=")) {
      wert = a.substr(7);
    } else {
      return gebrauch();
    }
    if (wert == "series")
      rolle = FolderRole::series;
    else if (wert == "movies")
      rolle = FolderRole::movies;
    else if (wert == "mixed")
      rolle = FolderRole::unknown;
    else
      return gebrauch();
  }

  std::ios::sync_with_stdio(false);
  std::string zeile;
  std::string ausgabe;
  while (std::getline(std::cin, zeile)) {
    if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
    auto kind = FilenameParser::kind(zeile, rolle);
    auto meta = FilenameParser::metadata(zeile);
    mavo::model::Json j = mavo::model::Json::object();
    j["kind"] = kind.isEpisode() ? "episode" : "movie";
    if (meta.title) j["title"] = *meta.title;
    if (meta.year) j["year"] = *meta.year;
    if (kind.episodeInfo) {
      j["series"] = kind.episodeInfo->series;
      j["season"] = kind.episodeInfo->season;
      j["episode"] = kind.episodeInfo->episode;
      if (auto titel = FilenameParser::folgentitel(zeile, kind.episodeInfo->series))
        j["episode_title"] = *titel;
    }
    ausgabe += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    ausgabe += '\n';
    if (ausgabe.size() > (1u << 16)) {
      std::fwrite(ausgabe.data(), 1, ausgabe.size(), stdout);
      ausgabe.clear();
    }
  }
  std::fwrite(ausgabe.data(), 1, ausgabe.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
