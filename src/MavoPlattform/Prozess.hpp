// Running a child process with an argument vector (never through a shell) and collecting what it prints.
#pragma once

#include <filesystem>
#include <stdexcept>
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
Prozessergebnis fuehreAus(const std::filesystem::path& programm, const std::vector<std::string>& argumente);

}  // namespace mavo::plattform
