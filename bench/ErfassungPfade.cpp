// Prints the benchmark's 100,000 paths, one per line; with --rate, the parser's one-thread rate over them
// (kind and metadata per path, paths per second of thread CPU time, the best of five rounds, so that other
// load on the machine counts as little as it can).
#include "ErfassungPfade.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "MavoErfassung/FilenameParser.hpp"

int main(int argc, char** argv) {
  auto pfade = mavo::bench::erfassungPfade(100000);
  if (argc > 1 && std::strcmp(argv[1], "--rate") == 0) {
    using mavo::erfassung::FilenameParser;
    // The best of five rounds: other load on the machine disturbs some rounds, not all.
    double beste = 0;
    std::size_t episoden = 0;
    for (int runde = 0; runde < 5; ++runde) {
      timespec start{}, ende{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
      for (const auto& p : pfade) {
        episoden += FilenameParser::kind(p, mavo::erfassung::FolderRole::unknown).isEpisode() ? 1 : 0;
        episoden += FilenameParser::metadata(p).year ? 0 : 0;
      }
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ende);
      double dauer = static_cast<double>(ende.tv_sec - start.tv_sec) +
                     1e-9 * static_cast<double>(ende.tv_nsec - start.tv_nsec);
      beste = std::max(beste, static_cast<double>(pfade.size()) / dauer);
    }
    std::printf("%.0f\n", beste);
    std::fprintf(stderr, "%zu episodes\n", episoden / 5);
    return 0;
  }
  for (const auto& p : pfade) std::printf("%s\n", p.c_str());
  return 0;
}
