// One request and one decode per load; any failure counts the same and is not reported further.
#include "MavoUI/NetzBildLader.hpp"

#include <sys/mman.h>

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Speicherhaltung.hpp"

namespace mavo::ui::NetzBildLader {

namespace {

// A body while it comes in, in pages of its own from the system, sized once to its length or the cap.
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

  // Address space for `n` bytes; its pages are the system's only once written.
  bool reserviere(std::size_t n) {
    bereit_ = true;
    if (n == 0) return true;
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    daten_ = static_cast<char*>(p);
    kapazitaet_ = n;
    return true;
  }
  bool bereit() const { return bereit_; }
  // Within what was reserved.
  void haenge(std::string_view stueck) {
    if (stueck.empty()) return;
    std::memcpy(daten_ + groesse_, stueck.data(), stueck.size());
    groesse_ += stueck.size();
  }
  QByteArray bytes() const { return QByteArray::fromRawData(daten_, static_cast<qsizetype>(groesse_)); }
  std::size_t groesse() const { return groesse_; }

 private:
  char* daten_ = nullptr;
  std::size_t groesse_ = 0;
  std::size_t kapazitaet_ = 0;
  bool bereit_ = false;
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

// A body without a length takes this much room first (most posters fit), then twice what it holds as it
// grows, as long as no one waits for room.
constexpr std::size_t ersterSchritt = std::size_t{1} << 20;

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
                              std::stop_token halt, NetzBildBudget& budget,
                              std::chrono::milliseconds gesamtfrist) {
  // Room for the body is taken without waiting while the answer comes in: by its announced length, or
  // for a body without one a first step, raised as it grows. Where that room is not free now, the
  // transfer ends, the room is waited for holding nothing (no bytes, no connection, no other share), and
  // the picture is asked for once more; so no body's share ever waits for another's.
  std::optional<NetzBildBudget::Anteil> anteil;
  for (int versuch = 1;; ++versuch) {
    plattform::HttpAnfrage anfrage;
    anfrage.url = adresse;
    anfrage.verbindungsfrist = std::chrono::seconds(15);
    anfrage.leerlauffrist = std::chrono::seconds(30);
    anfrage.gesamtfrist = gesamtfrist;
    // Pictures of a library on this computer come only from this user's service, never from another
    // user's program on its port (a remembered library's copy names its address before anything was
    // checked).
    anfrage.nurEigeneLauscher = true;
    Koerper koerper;
    std::optional<std::size_t> laenge;
    std::size_t bedarf = 0;  // the room to wait for before the next request
    bool gescheitert = false;
    const auto empfaenger = [&](const plattform::HttpAntwort& kopf, std::string_view stueck) {
      if (kopf.status < 200 || kopf.status > 299) return false;
      if (!koerper.bereit()) {
        laenge = angesagteLaenge(kopf);
        if (laenge && *laenge > hoechstgroesse) {
          gescheitert = true;
          return false;
        }
        // Address space for the whole, pages only as bytes come.
        if (!koerper.reserviere(laenge.value_or(hoechstgroesse))) {
          gescheitert = true;
          return false;
        }
      }
      const std::size_t noetig = koerper.groesse() + stueck.size();
      // Past the cap, or past the announced length.
      if (noetig > (laenge ? *laenge : hoechstgroesse)) {
        gescheitert = true;
        return false;
      }
      if (!anteil || anteil->groesse() < noetig) {
        std::size_t raum = std::max(noetig, anteil ? 2 * anteil->groesse() : ersterSchritt);
        raum = laenge ? *laenge : std::min(raum, hoechstgroesse);
        if (anteil ? !budget.erweitere(*anteil, raum)
                   : !(anteil = budget.nimmSofort(NetzBildBudget::Teil::koerper, raum))) {
          // A body without a length that outgrew its room while others waited: next time all of the cap.
          bedarf = !laenge && anteil ? hoechstgroesse : raum;
          return false;
        }
      }
      koerper.haenge(stueck);
      return true;
    };
    try {
      auto antwort = plattform::HttpClient::geteilt().sendeGestreamt(anfrage, empfaenger, halt);
      if (halt.stop_requested() || gescheitert || antwort.status < 200 || antwort.status > 299)
        return std::nullopt;
      if (antwort.vorzeitigBeendet && bedarf == 0) return std::nullopt;
    } catch (const plattform::HttpFehler&) {
      return std::nullopt;
    }
    if (bedarf == 0) {
      if (anteil) anteil->behalte(koerper.groesse());
      return dekodiere(koerper.bytes(), ziel, modus, budget, halt);
    }
    // Room by its length; a body without one: its first step, then all of the cap.
    if (versuch == 3) return std::nullopt;
    anteil.reset();
    anteil = budget.nimm(NetzBildBudget::Teil::koerper, bedarf, halt);
    if (!anteil) return std::nullopt;
  }
}

void gib(const std::string& herkunft, std::function<void()> ladung) {
  // Never destroyed, like the pool's queue that holds their tasks.
  static auto* sperre = new std::mutex;
  static auto* alle = new plattform::Spur(plattform::Arbeiterpool::standard(), ladungen);
  static auto* spuren = new std::map<std::string, plattform::Spur, std::less<>>;
  plattform::Spur* spur = nullptr;
  {
    std::lock_guard lock(*sperre);
    auto it = spuren->find(herkunft);
    if (it == spuren->end()) it = spuren->emplace(herkunft, plattform::Spur(*alle, jeHerkunft)).first;
    spur = &it->second;
  }
  spur->gib(std::move(ladung));
}

std::string herkunft(const QUrl& adresse) {
  return adresse.scheme().toLower().toStdString() + "://" + adresse.host().toLower().toStdString() + ":" +
         std::to_string(adresse.port(adresse.scheme().toLower() == QLatin1String("https") ? 443 : 80));
}

}  // namespace mavo::ui::NetzBildLader
