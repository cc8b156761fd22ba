// The offer that serves the files of one folder, and nothing outside it.
#pragma once

#include <filesystem>

#include "MavoRemux/Ortsdienst.hpp"

namespace mavo::remux {

class VerzeichnisAngebot : public Ortsdienst::Angebot {
 public:
  explicit VerzeichnisAngebot(std::filesystem::path ordner) : ordner_(std::move(ordner)) {}
  const std::filesystem::path& ordner() const { return ordner_; }

  // `pfad` is relative to the folder and may hold "/". Absolute paths, empty, "." and ".." components, and
  // paths that resolve (through links) outside the folder get 404, as do paths where no file exists.
  Ortsdienst::Antwort antwort(const std::string& pfad, std::optional<Ortsdienst::Bereich> bereich) override;

 private:
  const std::filesystem::path ordner_;
};

}  // namespace mavo::remux
