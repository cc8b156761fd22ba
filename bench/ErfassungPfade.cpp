// Prints the benchmark's 100,000 paths, one per line; with --rate, the parser's one-thread rate over them
// (kind and metadata per path, paths per second of
// thread CPU time, so that other load on the machine does not count).
#include "ErfassungPfade.hpp"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "MavoErfassung/FilenameParser.hpp"

int main(int argc, char** argv) {
  auto pfade = mavo::bench::erfassungPfade(100000);
  if (argc > 1 && std::strcmp(argv[1], "--rate") == 0) {
    using mavo::erfassung::FilenameParser;
    std::size_t episoden = 0;
    timespec start{}, ende{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (const auto& p : pfade) {
      episoden += FilenameParser::kind(p, mavo::erfassung::FolderRole::unknown).isEpisode() ? 1 : 0;
      episoden += FilenameParser::metadata(p).year ? 0 : 0;
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ende);
    double dauer = static_cast<double>(ende.tv_sec - start.tv_sec) +
                   1e-9 * static_cast<double>(ende.tv_nsec - start.tv_nsec);
    std::printf("%.0f\n", static_cast<double>(pfade.size()) / dauer);
    std::fprintf(stderr, "%zu episodes\n", episoden);
    return 0;
  }
  for (const auto& p : pfade) std::printf("%s\n", p.c_str());
  return 0;
}
