// Prints the benchmark's 100,000 paths, one per line; with --rate, the parser's one-thread rate over them
// (kind and metadata per path, paths per second).
#include "ErfassungPfade.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "MavoErfassung/FilenameParser.hpp"

int main(int argc, char** argv) {
  auto pfade = mavo::bench::erfassungPfade(100000);
  if (argc > 1 && std::strcmp(argv[1], "--rate") == 0) {
    using mavo::erfassung::FilenameParser;
    std::size_t episoden = 0;
    auto start = std::chrono::steady_clock::now();
    for (const auto& p : pfade) {
      episoden += FilenameParser::kind(p, mavo::erfassung::FolderRole::unknown).isEpisode() ? 1 : 0;
      episoden += FilenameParser::metadata(p).year ? 0 : 0;
    }
    std::chrono::duration<double> dauer = std::chrono::steady_clock::now() - start;
    std::printf("%.0f\n", static_cast<double>(pfade.size()) / dauer.count());
    std::fprintf(stderr, "%zu episodes\n", episoden);
    return 0;
  }
  for (const auto& p : pfade) std::printf("%s\n", p.c_str());
  return 0;
}
