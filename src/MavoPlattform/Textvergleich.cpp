// Case-insensitive collation on ICU, one collator per thread (ICU collators must not be shared while in
// use), rebuilt when the locale changes.
#include "MavoPlattform/Textvergleich.hpp"

#include <unicode/coll.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "MavoPlattform/Gebietsschema.hpp"

namespace mavo::plattform {

namespace {

// The keys of texts seen before on this thread: a library's titles are keyed again on every rebuild of its
// rows, and a lookup costs a fraction of the collator's work. One flat table over one buffer that holds
// each text followed by its key, so a lookup touches two places in memory. Bounded; emptied when the
// locale changes.
class Gedaechtnis {
 public:
  std::optional<std::string_view> finde(std::string_view text, std::uint64_t h) const {
    if (plaetze_.empty()) return std::nullopt;
    for (auto i = h & maske_; plaetze_[i].belegt; i = (i + 1) & maske_) {
      const auto& p = plaetze_[i];
      if (p.hash != h || p.textLaenge != text.size()) continue;
      if (std::string_view(puffer_).substr(p.anfang, p.textLaenge) != text) continue;
      return std::string_view(puffer_).substr(p.anfang + p.textLaenge, p.schluesselLaenge);
    }
    return std::nullopt;
  }

  void merke(std::string_view text, std::string_view schluessel, std::uint64_t h) {
    if (anzahl_ >= hoechstens || puffer_.size() + text.size() + schluessel.size() > hoechstensBytes) leere();
    if ((anzahl_ + 1) * 2 > plaetze_.size()) wachse();
    Platz neu{h, static_cast<std::uint32_t>(puffer_.size()), static_cast<std::uint32_t>(text.size()),
              static_cast<std::uint32_t>(schluessel.size()), true};
    puffer_ += text;
    puffer_ += schluessel;
    setze(neu);
    ++anzahl_;
  }

  void leere() {
    plaetze_.clear();
    puffer_.clear();
    anzahl_ = 0;
    maske_ = 0;
  }

 private:
  static constexpr std::size_t hoechstens = 150'000;
  static constexpr std::size_t hoechstensBytes = std::size_t{32} << 20;

  struct Platz {
    std::uint64_t hash = 0;
    std::uint32_t anfang = 0;
    std::uint32_t textLaenge = 0;
    std::uint32_t schluesselLaenge = 0;
    bool belegt = false;
  };

  void setze(const Platz& p) {
    auto i = p.hash & maske_;
    while (plaetze_[i].belegt) i = (i + 1) & maske_;
    plaetze_[i] = p;
  }

  void wachse() {
    std::vector<Platz> alt(std::max<std::size_t>(1024, plaetze_.size() * 2));
    alt.swap(plaetze_);
    maske_ = plaetze_.size() - 1;
    for (const auto& p : alt)
      if (p.belegt) setze(p);
  }

  std::vector<Platz> plaetze_;
  std::string puffer_;
  std::size_t anzahl_ = 0;
  std::size_t maske_ = 0;
};

struct Faden {
  std::string ort;
  std::unique_ptr<icu::Collator> sammler;
  std::vector<UChar> text;
  std::vector<uint8_t> schluessel;
  Gedaechtnis gemerkt;
};

Faden& faden() {
  thread_local Faden f;
  return f;
}

std::unique_ptr<icu::Collator> baue(const icu::Locale& ort) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(ort, status));
  if (U_FAILURE(status) || !c) {
    status = U_ZERO_ERROR;
    c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (!c) throw std::runtime_error("ICU-Sortierung nicht verfügbar");
  c->setStrength(icu::Collator::SECONDARY);
  status = U_ZERO_ERROR;
  // Canonically equivalent texts (composed or decomposed accents) compare equal.
  c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  return c;
}

// The text as UTF-16 in the thread's buffer; invalid UTF-8 becomes U+FFFD.
const UChar* utf16(Faden& f, std::string_view text, int32_t& laenge) {
  f.text.resize(text.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(f.text.data(), static_cast<int32_t>(f.text.size()), &laenge, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) laenge = 0;
  return f.text.data();
}

}  // namespace

Textvergleich::Textvergleich() {
  auto& f = faden();
  icu::Locale ort = anzeigeort();
  if (!f.sammler || f.ort != ort.getName()) {
    f.sammler = baue(ort);
    f.ort = ort.getName();
    f.gemerkt.leere();
  }
  sammler_ = f.sammler.get();
}

void Textvergleich::haengeSchluesselAn(std::string_view text, std::string& ziel) const {
  auto& f = faden();
  // Only keys of this thread's collator may be remembered; an object made for another locale asks ICU.
  const bool eigener = sammler_ == f.sammler.get();
  const std::uint64_t h = std::hash<std::string_view>()(text);
  if (eigener) {
    if (auto gemerkt = f.gemerkt.finde(text, h)) {
      ziel += *gemerkt;
      return;
    }
  }
  int32_t laenge = 0;
  const UChar* u = utf16(f, text, laenge);
  if (f.schluessel.size() < 32 + text.size() * 4) f.schluessel.resize(32 + text.size() * 4);
  int32_t n = sammler_->getSortKey(u, laenge, f.schluessel.data(), static_cast<int32_t>(f.schluessel.size()));
  if (n > static_cast<int32_t>(f.schluessel.size())) {
    f.schluessel.resize(static_cast<std::size_t>(n));
    n = sammler_->getSortKey(u, laenge, f.schluessel.data(), n);
  }
  // The key ends in its only zero byte, which adds nothing to the order.
  if (n > 0) --n;
  const std::string_view schluessel(reinterpret_cast<const char*>(f.schluessel.data()),
                                    static_cast<std::size_t>(n));
  ziel += schluessel;
  if (!eigener) return;
  f.gemerkt.merke(text, schluessel, h);
}

std::string Textvergleich::schluessel(std::string_view text) const {
  std::string aus;
  haengeSchluesselAn(text, aus);
  return aus;
}

int Textvergleich::vergleiche(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  auto r = sammler_->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                 icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace mavo::plattform
