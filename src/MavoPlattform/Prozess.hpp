// Running a child process with an argument vector (never through a shell) and collecting what it prints.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace mavo::plattform {

struct Prozessergebnis {
  // The exit code, or the signal number when `durchSignal` is set.
  int status = 0;
  bool durchSignal = false;
  // Standard output and standard error through one pipe, interleaved as written, raw bytes.
  std::string ausgabe;
};

enum class ProzessFehlerArt {
  keinAbsoluterPfad,  // the program was not named by an absolute path
  startGescheitert,   // the program could not be started (missing, not executable, ...)
  abgebrochen,        // stopped through the stop token; the child was ended
};

class ProzessFehler : public std::runtime_error {
 public:
  ProzessFehler(ProzessFehlerArt art, const std::filesystem::path& programm, int fehlernummer);
  ProzessFehlerArt art() const noexcept { return art_; }
  int fehlernummer() const noexcept { return fehlernummer_; }

 private:
  ProzessFehlerArt art_;
  int fehlernummer_;
};

// Starts `programm` (absolute path) with `argumente` (without the program itself), inheriting environment,
// working folder and standard input; reads the merged output to its end, then waits for the exit. Blocks
// the calling thread; safe to call from several threads at once. A non-zero exit is a result, not an error.
// A stop through `halt` ends the child (SIGTERM, SIGKILL after `nachfrist`) and throws `abgebrochen`: the
// call then returns within about twice that, whatever the child or what it left holding the pipe does.
Prozessergebnis fuehreAus(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                          std::stop_token halt = {});

// How long a stopped child has to end after SIGTERM before SIGKILL follows.
inline constexpr std::chrono::seconds nachfrist{1};

}  // namespace mavo::plattform
