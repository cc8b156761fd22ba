// The user-defaults store on one JSON file.
#include "MavoPlattform/Voreinstellungen.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <vector>

#include "MavoPlattform/Orte.hpp"

namespace mavo::plattform {

namespace {

// Data values are kept as {"daten": "<base64>"} so they stay apart from texts.
constexpr const char* datenFeld = "daten";
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view bytes) {
  std::string aus;
  aus.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
             (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
    aus += alphabet[(n >> 18) & 63];
    aus += alphabet[(n >> 12) & 63];
    aus += alphabet[(n >> 6) & 63];
    aus += alphabet[n & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    aus += alphabet[(n >> 18) & 63];
    aus += alphabet[(n >> 12) & 63];
    aus += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    aus += '=';
  }
  return aus;
}

std::optional<std::string> ausBase64(std::string_view text) {
  auto wert = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string aus;
  aus.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int a = wert(text[i]), b = wert(text[i + 1]);
    bool letzter = i + 4 == text.size();
    int c = (letzter && text[i + 2] == '=') ? -2 : wert(text[i + 2]);
    int d = (letzter && text[i + 3] == '=') ? -2 : wert(text[i + 3]);
    if (a < 0 || b < 0 || c == -1 || d == -1 || (c == -2 && d != -2)) return std::nullopt;
    std::uint32_t n = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) |
                      (std::uint32_t(c < 0 ? 0 : c) << 6) | std::uint32_t(d < 0 ? 0 : d);
    aus += char((n >> 16) & 0xFF);
    if (c >= 0) aus += char((n >> 8) & 0xFF);
    if (d >= 0) aus += char(n & 0xFF);
  }
  return aus;
}

enum class Lesestand { gelesen, fehlt, unlesbar };

Lesestand liesGanz(const std::filesystem::path& pfad, std::string& inhalt) {
  int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Lesestand::fehlt : Lesestand::unlesbar;
  char puffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Lesestand::unlesbar;
    }
    if (n == 0) break;
    inhalt.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Lesestand::gelesen;
}

}  // namespace

Voreinstellungen::Voreinstellungen(std::filesystem::path datei) : datei_(std::move(datei)) {
  lade();
}

Voreinstellungen& Voreinstellungen::standard() {
  static Voreinstellungen einzige(standardDatei());
  return einzige;
}

std::filesystem::path Voreinstellungen::standardDatei(const Umgebung& umgebung) {
  return konfigordner(umgebung) / "MavoPro" / "defaults.json";
}

void Voreinstellungen::lade() {
  std::string inhalt;
  switch (liesGanz(datei_, inhalt)) {
    case Lesestand::fehlt:
      return;
    case Lesestand::unlesbar:
      // We cannot tell what is in it, so we must not replace it.
      nurLesen_ = true;
      return;
    case Lesestand::gelesen:
      break;
  }
  auto gelesen = nlohmann::json::parse(inhalt, nullptr, /*allow_exceptions=*/false);
  if (gelesen.is_object()) {
    werte_ = std::move(gelesen);
    return;
  }
  // Damaged: keep the bytes for the user and start empty.
  for (int nummer = 0; nummer < 1000; ++nummer) {
    auto ziel = datei_;
    ziel += nummer == 0 ? ".beschaedigt" : ".beschaedigt-" + std::to_string(nummer);
    if (std::filesystem::exists(ziel)) continue;
    if (::rename(datei_.c_str(), ziel.c_str()) == 0) beiseitegelegt_ = ziel;
    break;
  }
  if (!beiseitegelegt_) nurLesen_ = true;
}

std::optional<std::string> Voreinstellungen::daten(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end() || !it->is_object()) return std::nullopt;
  auto feld = it->find(datenFeld);
  if (feld == it->end() || !feld->is_string()) return std::nullopt;
  return ausBase64(feld->get_ref<const std::string&>());
}

std::optional<std::string> Voreinstellungen::text(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> Voreinstellungen::zahl(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<bool> Voreinstellungen::wahrheitswert(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = werte_.find(schluessel);
  if (it == werte_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

bool Voreinstellungen::enthaelt(const std::string& schluessel) const {
  std::lock_guard lock(sperre_);
  return werte_.contains(schluessel);
}

void Voreinstellungen::setzeDaten(const std::string& schluessel, std::string_view bytes) {
  setze(schluessel, nlohmann::json{{datenFeld, base64(bytes)}});
}

void Voreinstellungen::setzeText(const std::string& schluessel, std::string_view wert) {
  setze(schluessel, nlohmann::json(std::string(wert)));
}

void Voreinstellungen::setzeZahl(const std::string& schluessel, double wert) {
  if (!std::isfinite(wert)) return;
  setze(schluessel, nlohmann::json(wert));
}

void Voreinstellungen::setzeWahrheitswert(const std::string& schluessel, bool wert) {
  setze(schluessel, nlohmann::json(wert));
}

void Voreinstellungen::setze(const std::string& schluessel, nlohmann::json wert) {
  {
    std::lock_guard lock(sperre_);
    auto it = werte_.find(schluessel);
    if (it != werte_.end() && *it == wert) return;
    werte_[schluessel] = std::move(wert);
    schreibeUnterSperre();
  }
  melde(schluessel);
}

void Voreinstellungen::entferne(const std::string& schluessel) {
  {
    std::lock_guard lock(sperre_);
    if (werte_.erase(schluessel) == 0) return;
    schreibeUnterSperre();
  }
  melde(schluessel);
}

void Voreinstellungen::legeBeiseite(const std::string& ziel, std::string_view roh, bool alsDaten) {
  for (int n = 1;; ++n) {
    const std::string schluessel = ziel + (n == 1 ? "" : "." + std::to_string(n));
    if (enthaelt(schluessel)) {
      const auto dort = alsDaten ? daten(schluessel) : text(schluessel);
      if (dort == roh) return;
      continue;
    }
    if (alsDaten)
      setzeDaten(schluessel, roh);
    else
      setzeText(schluessel, roh);
    return;
  }
}

void Voreinstellungen::schreibeUnterSperre() {
  if (nurLesen_) return;
  // Invalid UTF-8 in a text must not make the whole file unwritable.
  std::string inhalt = werte_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  try {
    std::filesystem::create_directories(datei_.parent_path());
    schreibeAtomar(datei_, inhalt, 0600);
  } catch (const std::exception&) {
    // The value holds in memory; the next change writes the whole state again.
  }
}

void Voreinstellungen::melde(const std::string& schluessel) {
  std::vector<Beobachter> kopie;
  {
    std::lock_guard lock(beobachterSperre_);
    for (auto& [kennung, b] : beobachter_) kopie.push_back(b);
  }
  for (auto& b : kopie) b(schluessel);
}

std::uint64_t Voreinstellungen::beobachte(Beobachter beobachter) {
  std::lock_guard lock(beobachterSperre_);
  auto kennung = naechsteKennung_++;
  beobachter_.emplace(kennung, std::move(beobachter));
  return kennung;
}

void Voreinstellungen::beendeBeobachtung(std::uint64_t kennung) {
  std::lock_guard lock(beobachterSperre_);
  beobachter_.erase(kennung);
}

std::optional<std::filesystem::path> Voreinstellungen::beiseitegelegt() const {
  std::lock_guard lock(sperre_);
  return beiseitegelegt_;
}

}  // namespace mavo::plattform
