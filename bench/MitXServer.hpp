// The main of a benchmark that draws frames: without a display it runs itself again under xvfb-run (once,
// marked by `merker` in the environment), then runs the registered benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace mavo::bench {

inline int mitXServer(int argc, char** argv, const char* merker) {
  if (!std::getenv("DISPLAY") && !std::getenv(merker)) {
    setenv(merker, "1", 1);
    std::vector<char*> neu{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                           const_cast<char*>("-screen 0 1280x1024x24")};
    for (int i = 0; i < argc; ++i) neu.push_back(argv[i]);
    neu.push_back(nullptr);
    execvp("xvfb-run", neu.data());
    return 127;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace mavo::bench
