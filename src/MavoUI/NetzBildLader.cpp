// One request and one decode per load; any failure counts the same and is not reported further.
#include "MavoUI/NetzBildLader.hpp"

#include <sys/mman.h>

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Speicherhaltung.hpp"

namespace mavo::ui::NetzBildLader {

namespace {

// A body while it comes in, in pages of its own from the system, sized once to its share of the budget.
// Freed through the allocator it would stay with the arena of the worker that loaded it, one such arena
// per thread of the pool; unmapped it goes back to the system at once.
class Koerper {
 public:
  Koerper() = default;
  Koerper(const Koerper&) = delete;
  Koerper& operator=(const Koerper&) = delete;
  ~Koerper() {
    if (daten_) ::munmap(daten_, kapazitaet_);
  }

  bool reserviere(std::size_t n) {
    if (daten_ || n == 0) return true;
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    daten_ = static_cast<char*>(p);
    kapazitaet_ = n;
    return true;
  }
  bool haenge(std::string_view stueck) {
    if (stueck.size() > kapazitaet_ - groesse_) return false;
    std::memcpy(daten_ + groesse_, stueck.data(), stueck.size());
    groesse_ += stueck.size();
    return true;
  }
  QByteArray bytes() const { return QByteArray::fromRawData(daten_, static_cast<qsizetype>(groesse_)); }
  std::size_t groesse() const { return groesse_; }

 private:
  char* daten_ = nullptr;
  std::size_t groesse_ = 0;
  std::size_t kapazitaet_ = 0;
};

std::optional<std::size_t> angesagteLaenge(const plattform::HttpAntwort& kopf) {
  const auto feld = kopf.kopfzeile("Content-Length");
  if (!feld) return std::nullopt;
  std::size_t laenge = 0;
  const auto* ende = feld->data() + feld->size();
  const auto [p, fehler] = std::from_chars(feld->data(), ende, laenge);
  if (fehler != std::errc() || p != ende) return std::nullopt;
  return laenge;
}

// From a decode this large on, the worker's arena gives its freed pages back at once: the process keeps
// large freed blocks (plattform::behalteGrosseBloecke), and each of the pool's threads would keep the peak
// of the largest picture it ever decoded.
constexpr std::size_t grosseDekodierung = std::size_t{8} << 20;

std::size_t argbBytes(QSize groesse) {
  return groesse.isValid() ? std::size_t(groesse.width()) * std::size_t(groesse.height()) * 4 : 0;
}

}  // namespace

QSize dekodiergroesse(QSize bild, QSize ziel, Bildflaeche::Modus modus) {
  if (bild.isEmpty() || ziel.isEmpty()) return bild;
  const double sx = static_cast<double>(ziel.width()) / bild.width();
  const double sy = static_cast<double>(ziel.height()) / bild.height();
  const double s = modus == Bildflaeche::Fuellen ? std::max(sx, sy) : std::min(sx, sy);
  if (s >= 1.0) return bild;
  return {std::max(1, static_cast<int>(std::ceil(bild.width() * s - 1e-6))),
          std::max(1, static_cast<int>(std::ceil(bild.height() * s - 1e-6)))};
}

std::optional<Dekodiert> dekodiere(const QByteArray& bytes, QSize ziel, Bildflaeche::Modus modus,
                                   NetzBildBudget& budget, std::stop_token halt) {
  if (bytes.size() > static_cast<qsizetype>(hoechstgroesse)) return std::nullopt;
  QBuffer puffer;
  puffer.setData(bytes);
  puffer.open(QIODevice::ReadOnly);
  QImageReader leser(&puffer);
  // Bytes no reader takes are no picture: nothing to make room for.
  if (!leser.canRead()) return std::nullopt;
  const QSize eigen = leser.size();
  // Some readers decode large pictures row by row at the scaled size and so never reach the allocation
  // limit; a picture whose full size passes it is refused all the same, before any row is read.
  const qint64 grenze = qint64{QImageReader::allocationLimit()} << 20;
  if (eigen.isValid() && grenze > 0 && qint64{eigen.width()} * eigen.height() * 4 > grenze)
    return std::nullopt;
  const QSize skaliert = eigen.isValid() ? dekodiergroesse(eigen, ziel, modus) : QSize();
  // Most readers decode the whole picture before scaling it; the scaled copy and its conversion come on top.
  // A picture whose size the reader cannot tell counts as large as the decoder may make it.
  const std::size_t bedarf = eigen.isValid() ? argbBytes(eigen) + 2 * argbBytes(skaliert)
                                             : std::max(static_cast<std::size_t>(std::max<qint64>(grenze, 0)),
                                                        budget.grenze(NetzBildBudget::Teil::bild));
  auto anteil = budget.nimm(NetzBildBudget::Teil::bild, bedarf, halt);
  if (!anteil) return std::nullopt;
  std::optional<Dekodiert> ergebnis;
  {
    if (skaliert.isValid()) leser.setScaledSize(skaliert);
    QImage bild = leser.read();
    if (!bild.isNull()) {
      QImage fertig = bild.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      ergebnis = Dekodiert{std::move(fertig), eigen.isValid() ? eigen : bild.size(), nullptr};
    }
  }
  if (bedarf >= grosseDekodierung) plattform::gibFreienSpeicherZurueck();
  if (!ergebnis) return std::nullopt;
  anteil->behalte(static_cast<std::size_t>(ergebnis->bild.sizeInBytes()));
  ergebnis->anteil = std::make_shared<NetzBildBudget::Anteil>(std::move(*anteil));
  return ergebnis;
}

std::optional<Dekodiert> lade(const std::string& adresse, QSize ziel, Bildflaeche::Modus modus,
                              std::stop_token halt, NetzBildBudget& budget) {
  plattform::HttpAnfrage anfrage;
  anfrage.url = adresse;
  anfrage.verbindungsfrist = std::chrono::seconds(15);
  anfrage.leerlauffrist = std::chrono::seconds(30);
  // Pictures of a library on this computer come only from this user's service, never from another user's
  // program on its port (a remembered library's copy names its address before anything was checked).
  anfrage.nurEigeneLauscher = true;
  // The body's bytes are taken from the budget once its length is known (all of the cap when it is not
  // announced), before the first byte is kept; what a chunked body did not need goes back at its end.
  Koerper koerper;
  std::optional<NetzBildBudget::Anteil> anteil;
  bool gescheitert = false;
  const auto empfaenger = [&](const plattform::HttpAntwort& kopf, std::string_view stueck) {
    if (kopf.status < 200 || kopf.status > 299) return false;
    if (!anteil) {
      const auto laenge = angesagteLaenge(kopf).value_or(hoechstgroesse);
      if (laenge > hoechstgroesse || !(anteil = budget.nimm(NetzBildBudget::Teil::koerper, laenge, halt)) ||
          !koerper.reserviere(laenge)) {
        gescheitert = true;
        return false;
      }
    }
    // Past the cap, or past the announced length.
    if (!koerper.haenge(stueck)) {
      gescheitert = true;
      return false;
    }
    return true;
  };
  try {
    auto antwort = plattform::HttpClient::geteilt().sendeGestreamt(anfrage, empfaenger, halt);
    if (antwort.status < 200 || antwort.status > 299 || antwort.vorzeitigBeendet || gescheitert ||
        halt.stop_requested())
      return std::nullopt;
  } catch (const plattform::HttpFehler&) {
    return std::nullopt;
  }
  if (anteil) anteil->behalte(koerper.groesse());
  return dekodiere(koerper.bytes(), ziel, modus, budget, halt);
}

}  // namespace mavo::ui::NetzBildLader
