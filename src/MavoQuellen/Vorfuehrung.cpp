// The demo library: locating its folder, reading and writing its description, and the source over it.
#include "MavoQuellen/Vorfuehrung.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Orte.hpp"
#include "MavoQuellen/URLFehler.hpp"

namespace mavo::quellen {

using model::Json;

// Must read the same keys that alsJson() writes. An exception that leaves the decoding costs
// filme() its whole list, since its catch returns no films.
Vorfuehrung::Film Vorfuehrung::Film::ausJson(const Json& j) {
  model::objekt(j);
  Film f;
  f.datei = model::pflicht<std::string>(j, "datei");
  f.titel = model::pflicht<std::string>(j, "titel");
  f.jahr = model::pflicht<std::int64_t>(j, "jahr");
  f.laufzeit = model::wahlweise<std::int64_t>(j, "laufzeit");
  f.genres = model::pflicht<std::vector<std::string>>(j, "genres");
  f.regie = model::wahlweise<std::string>(j, "regie");
  f.beschreibung = model::pflicht<std::map<std::string, std::string>>(j, "beschreibung");
  f.plakat = model::wahlweise<std::string>(j, "plakat");
  f.hintergrund = model::wahlweise<std::string>(j, "hintergrund");
  f.namensnennung = model::pflicht<std::string>(j, "namensnennung");
  return f;
}

Json Vorfuehrung::Film::alsJson() const {
  Json j = Json::object();
  model::setze(j, "datei", datei);
  model::setze(j, "titel", titel);
  model::setze(j, "jahr", jahr);
  model::setze(j, "laufzeit", laufzeit);
  model::setze(j, "genres", genres);
  model::setze(j, "regie", regie);
  model::setze(j, "beschreibung", beschreibung);
  model::setze(j, "plakat", plakat);
  model::setze(j, "hintergrund", hintergrund);
  model::setze(j, "namensnennung", namensnennung);
  return j;
}

std::optional<std::filesystem::path> Vorfuehrung::ordnerFuer(const std::filesystem::path& programm) {
  return plattform::beiliegenderOrdner(programm, std::filesystem::path("share") / "mavo-pro" / ordnername);
}

// None as well when the program's own path cannot be found out.
std::optional<std::filesystem::path> Vorfuehrung::ordner() {
  const auto programm = plattform::programmdatei();
  if (!programm) return std::nullopt;
  return ordnerFuer(*programm);
}

// The test for ".." is wider than a path needs: "a..b.mkv" is refused too. NUL is refused because
// the system calls take C strings and would open the shortened name.
bool Vorfuehrung::istDateiname(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::vector<Vorfuehrung::Film> Vorfuehrung::filme(const std::filesystem::path& ordner) {
  // Everything that throws in here, a decoding error included, ends as an empty list, so callers
  // need no handling of their own.
  try {
    std::ifstream datei(ordner / beschreibungsdatei, std::ios::binary);
    if (!datei) return {};
    const std::string text{std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
    // The iterators stop at a read error just as at the end of the file; bad() tells the two
    // apart, so a partly read text is not decoded.
    if (datei.bad()) return {};
    auto liste = model::ausJsonText<std::vector<Film>>(text);
    // Names from the file become paths: one that could reach outside the folder is never used.
    std::erase_if(liste, [](const Film& f) { return !istDateiname(f.datei); });
    for (auto& f : liste) {
      // A refused picture name costs the film its picture, not its place in the list.
      if (f.plakat && !istDateiname(*f.plakat)) f.plakat.reset();
      if (f.hintergrund && !istDateiname(*f.hintergrund)) f.hintergrund.reset();
    }
    return liste;
  } catch (...) {
    return {};
  }
}

// "de_DE" becomes "de-DE" and is looked up as "de-DE", "de-DE" again, "de", "en"; "zh-Hant-TW" as
// "zh-Hant-TW", "zh-Hant", "zh", "en". An empty tag yields no subtags and falls through to "en".
std::optional<std::string> Vorfuehrung::beschreibung(const Film& film, std::string_view sprache) {
  std::string tag(sprache);
  std::replace(tag.begin(), tag.end(), '_', '-');
  std::vector<std::string> teile;
  std::size_t anfang = 0;
  while (anfang <= tag.size()) {
    const auto ende = std::min(tag.find('-', anfang), tag.size());
    // Empty subtags, as in "de--DE", are dropped, so that example still leads to "de-DE" by way of
    // its first two subtags.
    if (ende > anfang) teile.push_back(tag.substr(anfang, ende - anfang));
    anfang = ende + 1;
  }
  std::vector<std::string> schluessel{tag};
  if (teile.size() >= 2) schluessel.push_back(teile[0] + "-" + teile[1]);
  if (!teile.empty()) schluessel.push_back(teile[0]);
  schluessel.emplace_back("en");
  for (const auto& s : schluessel)
    if (auto it = film.beschreibung.find(s); it != film.beschreibung.end()) return it->second;
  return std::nullopt;
}

// Reads the description afresh on each call, so changes to the folder show without a new source.
// Path and name of a find are both the plain file name, which daten() accepts back.
std::vector<Fund> VorfuehrQuelle::filme(const std::string& /*pfad*/, std::stop_token /*halt*/) {
  std::vector<Fund> funde;
  for (const auto& film : Vorfuehrung::filme(ordner_)) {
    std::error_code fehler;
    const auto groesse = std::filesystem::file_size(ordner_ / film.datei, fehler);
    // A described film whose file is absent is skipped without an error.
    if (fehler) continue;
    const auto punkt = film.datei.rfind('.');
    // "Film.MKV" gives "mkv"; a name without a dot gives an empty container.
    std::string behaelter =
        punkt == std::string::npos ? std::string() : model::text::klein(film.datei.substr(punkt + 1));
    funde.emplace_back(film.datei, film.datei, std::move(behaelter), groesse);
  }
  return funde;
}

namespace {

// Closes the file on every way out; a failing close is of no interest after a read.
struct Dateihandle {
  int fd;
  ~Dateihandle() { ::close(fd); }
};

// Reads errno, so it must directly follow the failing call: another call in between could
// overwrite the value.
[[noreturn]] void systemFehler(const char* was) {
  throw std::system_error(errno, std::generic_category(), was);
}

}  // namespace

remux::Bytes VorfuehrQuelle::daten(const std::string& pfad, Bereich bereich, std::stop_token /*halt*/) {
  if (pfad.find('/') != std::string::npos || !Vorfuehrung::istDateiname(pfad))
    throw URLFehler(URLFehlerArt::badURL);
  const auto datei = ordner_ / pfad;
  int fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) systemFehler("Vorführungsdatei öffnen");
  const Dateihandle handle{fd};
  // Tested after opening, so a missing file is reported even for an empty range. It also keeps
  // `bis - von` below from wrapping around.
  if (bereich.bis <= bereich.von) return {};
  struct stat info {};
  // Asks the open descriptor and not the path, so the size belongs to the file being read even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0) systemFehler("Vorführungsdatei prüfen");
  if (static_cast<off_t>(bereich.von) < 0 || ::lseek(fd, static_cast<off_t>(bereich.von), SEEK_SET) < 0)
    systemFehler("Vorführungsdatei positionieren");
  // Never more than the file still holds, so a wide range does not allocate its full width.
  const auto groesse = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  // For a file of 1000 bytes and the range 900 to 2000 the rest is 100, so 100 bytes are allocated
  // and not 1100. A start at or past the end gives 0 and an empty result.
  const std::uint64_t rest = bereich.von >= groesse ? 0 : groesse - bereich.von;
  std::vector<std::uint8_t> puffer(static_cast<std::size_t>(std::min(rest, bereich.bis - bereich.von)));
  std::size_t gelesen = 0;
  // One read may deliver less than asked, so it repeats until the buffer is full. An interrupted
  // call is simply tried again.
  while (gelesen < puffer.size()) {
    const auto n = ::read(fd, puffer.data() + gelesen, puffer.size() - gelesen);
    if (n < 0) {
      if (errno == EINTR) continue;
      systemFehler("Vorführungsdatei lesen");
    }
    // The file became shorter after its size was taken; the resize below cuts the buffer to what
    // arrived.
    if (n == 0) break;
    gelesen += static_cast<std::size_t>(n);
  }
  puffer.resize(gelesen);
  return remux::Bytes(std::move(puffer));
}

}  // namespace mavo::quellen
