// Natural order on ICU collation: a numeric collator of the default locale, first without case, then with
// it, and last the bytes, so that the order is total.
#include "MavoModel/NatuerlicheOrdnung.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>
#include <vector>

#include "MavoPlattform/Gebietsschema.hpp"

namespace mavo::model::text {

namespace {

// ICU collators are not to be shared between threads while in use; one per thread and strength.
struct Sammler {
  std::unique_ptr<icu::Collator> ohneFall;
  std::unique_ptr<icu::Collator> mitFall;

  static std::unique_ptr<icu::Collator> baue(icu::Collator::ECollationStrength staerke) {
    icu::Locale ort = plattform::anzeigeort();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(ort, status));
    if (U_FAILURE(status) || !c) {
      status = U_ZERO_ERROR;
      c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!c) return nullptr;
    c->setStrength(staerke);
    status = U_ZERO_ERROR;
    c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    status = U_ZERO_ERROR;
    c->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    return c;
  }

  Sammler() : ohneFall(baue(icu::Collator::SECONDARY)), mitFall(baue(icu::Collator::TERTIARY)) {}
};

Sammler& sammler() {
  thread_local Sammler s;
  return s;
}

void haengeSchluesselAn(std::string& ziel, const icu::Collator* c, const icu::UnicodeString& text) {
  if (!c) return;
  std::vector<uint8_t> puffer(64 + static_cast<std::size_t>(text.length()) * 4);
  int32_t n = c->getSortKey(text, puffer.data(), static_cast<int32_t>(puffer.size()));
  if (n > static_cast<int32_t>(puffer.size())) {
    puffer.resize(static_cast<std::size_t>(n));
    n = c->getSortKey(text, puffer.data(), n);
  }
  // A sort key ends with its only zero byte, so keys can follow each other and still compare in order.
  ziel.append(reinterpret_cast<const char*>(puffer.data()), static_cast<std::size_t>(n));
}

}  // namespace

std::string natuerlicherSchluessel(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  auto& s = sammler();
  std::string schluessel;
  haengeSchluesselAn(schluessel, s.ohneFall.get(), u);
  haengeSchluesselAn(schluessel, s.mitFall.get(), u);
  schluessel.append(text);
  return schluessel;
}

int vergleicheNatuerlich(std::string_view a, std::string_view b) {
  return natuerlicherSchluessel(a).compare(natuerlicherSchluessel(b));
}

}  // namespace mavo::model::text
