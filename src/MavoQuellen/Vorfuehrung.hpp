// The demo library that ships with the program: where its folder is, its description file "vorfuehrung.json",
// the choice of a film's description by language, and the source over the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Json.hpp"
#include "MavoQuellen/Quelle.hpp"

namespace mavo::quellen {

// No instances: the demo folder, the demo entry's id, and reading the folder's description.
class Vorfuehrung {
 public:
  Vorfuehrung() = delete;

  // One film as "vorfuehrung.json" describes it.
  struct Film {
    std::string datei;  // file name inside the folder
    std::string titel;
    std::int64_t jahr = 0;
    std::optional<std::int64_t> laufzeit;
    std::vector<std::string> genres;
    std::optional<std::string> regie;
    std::map<std::string, std::string> beschreibung;  // by language tag ("de", "en", "pt-BR")
    std::optional<std::string> plakat;                // file name of the poster inside the folder
    std::optional<std::string> hintergrund;           // file name of the backdrop inside the folder
    std::string namensnennung;                        // the credit line the licence asks for

    bool operator==(const Film&) const = default;
    static Film ausJson(const model::Json& j);
    model::Json alsJson() const;
  };

  // "vorfuehrung": the id of the demo source entry.
  static constexpr std::string_view kennung = "vorfuehrung";
  // The name of the folder and of its description file.
  static constexpr std::string_view ordnername = "Vorfuehrung";
  static constexpr std::string_view beschreibungsdatei = "vorfuehrung.json";

  // The demo folder that travels with the running program (see ordnerFuer), or none.
  static std::optional<std::filesystem::path> ordner();
  // The demo folder for the program at `programm`: "share/mavo-pro/Vorfuehrung" below the program's own
  // folder or one of its two parents, the nearest first. That is <prefix>/share/... for <prefix>/bin/app
  // after installing, and <build>/share/... for programs anywhere in the build tree.
  static std::optional<std::filesystem::path> ordnerFuer(const std::filesystem::path& programm);

  // The films that "vorfuehrung.json" in `ordner` describes, in file order. A missing, unreadable or
  // undecodable file gives none. A film whose file name is not a plain name in the folder (see
  // istDateiname) is left out; such a poster or backdrop name counts as absent.
  static std::vector<Film> filme(const std::filesystem::path& ordner);

  // The description for `sprache` ("de", "de_DE", "zh-Hant-TW"): the whole tag, then its first two subtags,
  // then the first, then "en"; keys compared exactly. None when no key is present.
  static std::optional<std::string> beschreibung(const Film& film, std::string_view sprache);

  // Whether `name` names a file directly inside the demo folder: not empty, no "/", no ".." anywhere and
  // no NUL. Every name from the description file passes this test before it is used as a path.
  static bool istDateiname(std::string_view name);
};

// The demo library as a source: lists the described films whose files are present and reads their bytes
// from the local disk. Holds no mutable state; every read opens its own file.
class VorfuehrQuelle : public Quelle {
 public:
  using Quelle::filme;

  VorfuehrQuelle(std::filesystem::path ordner, std::string name)
      : ordner_(std::move(ordner)), name_(std::move(name)) {}

  const std::filesystem::path& ordner() const { return ordner_; }
  std::string name() const override { return name_; }
  void oeffne(std::stop_token) override {}
  void schliesse() noexcept override {}
  // The whole library, whatever `pfad` says.
  std::vector<Fund> filme(const std::string& pfad, std::stop_token halt) override;
  // A name with "/" or ".." is refused with URLFehler badURL; open and read failures are the file
  // system's (std::system_error). A range past the end gives what is there, possibly nothing.
  remux::Bytes daten(const std::string& pfad, Bereich bereich, std::stop_token halt) override;

 private:
  const std::filesystem::path ordner_;
  const std::string name_;
};

}  // namespace mavo::quellen
