// Running the service's commands and driving its systemd user unit with `systemctl --user`: register and
// start, restart, stop, and ask whether it runs. Every call blocks its thread until the child has ended, or
// until its stop token ends the child (plattform::fuehreAus; a job systemctl handed to systemd goes on
// there).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace mavo::einrichtung {

// What a child left behind.
struct Ergebnis {
  std::int32_t status = 0;  // the exit status (the signal number when a signal ended it)
  // Standard output and standard error as written, decoded as UTF-8 with invalid bytes replaced, trimmed of
  // white space and line breaks at both ends.
  std::string ausgabe;

  bool operator==(const Ergebnis&) const = default;
};

// Runs `programm` (absolute path) with `argumente`, reads its output to the end, then waits for it. Throws
// plattform::ProzessFehler when it cannot be started or `halt` stopped it; a non-zero status is a result.
Ergebnis fuehreAus(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                   std::stop_token halt = {});

class Dienststeuerung {
 public:
  explicit Dienststeuerung(std::filesystem::path systemctl) : systemctl_(std::move(systemctl)) {}

  // With `systemctl` as found on PATH at the first call.
  static const Dienststeuerung& standard();
  // The first executable "systemctl" in the folders of a PATH value; "/usr/bin/systemctl" when none has one
  // (starting it then fails with the system's reason).
  static std::filesystem::path findeSystemctl(const std::string& pfade);

  const std::filesystem::path& systemctl() const noexcept { return systemctl_; }

  // Registers the unit file already in place and starts it: stops an earlier instance (its failure is
  // expected and ignored), reloads the unit files and enables the unit with --now. Throws the launch error
  // (plattform::ProzessFehler, also when `halt` stopped it) or Fehler::befehlGescheitert with systemctl's
  // output.
  void meldeAn(std::stop_token halt = {}) const;
  // Restarts the unit; every failure is ignored.
  void starteNeu(std::stop_token halt = {}) const noexcept;
  // True only when systemctl exits 0 and reports the unit's sub-state "running".
  bool laeuft(std::stop_token halt = {}) const noexcept;
  // Stops the unit; every failure is ignored. The unit stays enabled.
  void haltAn(std::stop_token halt = {}) const noexcept;

 private:
  Ergebnis rufe(std::vector<std::string> argumente, std::stop_token halt) const;

  std::filesystem::path systemctl_;
};

}  // namespace mavo::einrichtung
