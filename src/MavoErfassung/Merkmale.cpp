// Unicode properties of the code points the parser asks about, taken from ICU once and kept in a table that
// is filled a page of 256 code points at a time, on first use, from any thread.
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstring>

#include "MavoErfassung/Zeichen.hpp"

namespace mavo::erfassung::detail::unicode {

namespace {

struct Eintrag {
  std::uint16_t merkmale = 0;
  char beitrag[4] = {};  // the ASCII letters and digits it adds to a series key, NUL-terminated
};

bool gcbEinfach(UChar32 c) {
  // A character of its own whatever stands around it, as long as no joining character stands next to it.
  switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_LV:
    case U_GCB_LVT:
      return c != '\r';
    default:
      return false;
  }
}

Eintrag berechne(char32_t zeichen) {
  auto c = static_cast<UChar32>(zeichen);
  Eintrag e;
  auto setze = [&](std::uint16_t m, bool ja) {
    if (ja) e.merkmale |= m;
  };
  std::uint32_t gc = U_GET_GC_MASK(c);
  setze(mZiffer, u_charType(c) == U_DECIMAL_DIGIT_NUMBER);
  setze(mLeerraum, u_isUWhiteSpace(c));
  setze(mBuchstabe, (gc & U_GC_L_MASK) != 0);
  setze(mZahl, u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE);
  // ICU's word set of its regular expressions: [\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\u200c\u200d].
  setze(mWort, u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                   (gc & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 || c == 0x200C || c == 0x200D);
  // What \b looks through: combining marks and format characters.
  setze(mUebergangen, u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR);
  setze(mEinfach, gcbEinfach(c));
  setze(mAendertGross, u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_UPPERCASED));
  setze(mAendertFall, u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEMAPPED));
  setze(mLeerzeichen, u_charType(c) == U_SPACE_SEPARATOR);
  setze(mGross, u_isUUppercase(c));
  UErrorCode fehler = U_ZERO_ERROR;
  switch (uscript_getScript(c, &fehler)) {
    case USCRIPT_LATIN:
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_UNKNOWN:
      break;
    default:
      setze(mFremdschrift, U_SUCCESS(fehler));
  }

  // Lower-cased and decomposed, the ASCII letters and digits that remain once the marks are gone.
  if (c >= 0x80) {
    icu::UnicodeString u(c);
    u.toLower(icu::Locale::getRoot());
    fehler = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(fehler);
    if (U_SUCCESS(fehler)) u = nfd->normalize(u, fehler);
    std::size_t n = 0;
    for (int32_t i = 0; i < u.length() && U_SUCCESS(fehler); ++i) {
      char16_t z = u[i];
      if ((z >= u'a' && z <= u'z') || (z >= u'0' && z <= u'9')) {
        if (n == 3) {
          e.merkmale |= mLangerBeitrag;
          break;
        }
        e.beitrag[n++] = static_cast<char>(z);
      }
    }
    if (U_FAILURE(fehler)) e.merkmale |= mLangerBeitrag;
  }
  return e;
}

const Merkmalseite& seite(char32_t c) {
  auto nummer = static_cast<std::size_t>(c >> 8);
  const Merkmalseite* s = merkmalseiten[nummer].load(std::memory_order_acquire);
  if (s) return *s;
  auto* neu = new Merkmalseite;
  for (char32_t i = 0; i < 256; ++i) {
    Eintrag e = berechne((c & ~0xFFu) | i);
    neu->merkmale[i] = e.merkmale;
    std::memcpy(neu->beitrag[i], e.beitrag, sizeof e.beitrag);
  }
  const Merkmalseite* erwartet = nullptr;
  // Two threads may fill the same page; the first to publish it wins. Pages live as long as the process.
  if (merkmalseiten[nummer].compare_exchange_strong(erwartet, neu, std::memory_order_acq_rel)) return *neu;
  delete neu;
  return *erwartet;
}

}  // namespace

std::atomic<const Merkmalseite*> merkmalseiten[256];

std::uint16_t merkmaleBerechnet(char32_t c) {
  if (c < 0x10000) return seite(c).merkmale[c & 0xFF];
  return berechne(c).merkmale;
}

bool schluesselbeitrag(char32_t c, std::string& ziel) {
  if (c < 0x10000) {
    const Merkmalseite& s = seite(c);
    if (s.merkmale[c & 0xFF] & mLangerBeitrag) return false;
    ziel.append(s.beitrag[c & 0xFF]);
    return true;
  }
  Eintrag e = berechne(c);
  if (e.merkmale & mLangerBeitrag) return false;
  ziel.append(e.beitrag);
  return true;
}

}  // namespace mavo::erfassung::detail::unicode
