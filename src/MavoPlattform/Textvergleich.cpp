// Case-insensitive collation on ICU, one collator per thread (ICU collators must not be shared while in
// use), rebuilt when the locale changes.
#include "MavoPlattform/Textvergleich.hpp"

#include <unicode/coll.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MavoPlattform/Gebietsschema.hpp"

namespace mavo::plattform {

namespace {

struct Durchsicht {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// The keys of texts seen before on this thread: a library's titles are keyed again on every rebuild of its
// rows, and a lookup costs a fraction of the collator's work. Bounded; emptied when the locale changes.
constexpr std::size_t hoechstensGemerkt = 150'000;

struct Faden {
  std::string ort;
  std::unique_ptr<icu::Collator> sammler;
  std::vector<UChar> text;
  std::vector<uint8_t> schluessel;
  std::unordered_map<std::string, std::string, Durchsicht, std::equal_to<>> gemerkt;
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
    f.gemerkt.clear();
  }
  sammler_ = f.sammler.get();
}

void Textvergleich::haengeSchluesselAn(std::string_view text, std::string& ziel) const {
  auto& f = faden();
  // Only keys of this thread's collator may be remembered; an object made for another locale asks ICU.
  const bool eigener = sammler_ == f.sammler.get();
  if (eigener) {
    if (auto it = f.gemerkt.find(text); it != f.gemerkt.end()) {
      ziel += it->second;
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
  const std::string_view schluessel(reinterpret_cast<const char*>(f.schluessel.data()), static_cast<std::size_t>(n));
  ziel += schluessel;
  if (!eigener) return;
  if (f.gemerkt.size() >= hoechstensGemerkt) f.gemerkt.clear();
  f.gemerkt.emplace(std::string(text), std::string(schluessel));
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
