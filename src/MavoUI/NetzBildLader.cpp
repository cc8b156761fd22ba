// One request and one decode per load; any failure counts the same and is not reported further.
#include "MavoUI/NetzBildLader.hpp"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

#include "MavoPlattform/Http.hpp"

namespace mavo::ui::NetzBildLader {

QSize dekodiergroesse(QSize bild, QSize ziel, Bildflaeche::Modus modus) {
  if (bild.isEmpty() || ziel.isEmpty()) return bild;
  const double sx = static_cast<double>(ziel.width()) / bild.width();
  const double sy = static_cast<double>(ziel.height()) / bild.height();
  const double s = modus == Bildflaeche::Fuellen ? std::max(sx, sy) : std::min(sx, sy);
  if (s >= 1.0) return bild;
  return {std::max(1, static_cast<int>(std::ceil(bild.width() * s - 1e-6))),
          std::max(1, static_cast<int>(std::ceil(bild.height() * s - 1e-6)))};
}

std::optional<Dekodiert> dekodiere(const QByteArray& bytes, QSize ziel, Bildflaeche::Modus modus) {
  if (bytes.size() > static_cast<qsizetype>(hoechstgroesse)) return std::nullopt;
  QBuffer puffer;
  puffer.setData(bytes);
  puffer.open(QIODevice::ReadOnly);
  QImageReader leser(&puffer);
  const QSize eigen = leser.size();
  // Some readers decode large pictures row by row at the scaled size and so never reach the allocation
  // limit; a picture whose full size passes it is refused all the same, before any row is read.
  const qint64 grenze = qint64{QImageReader::allocationLimit()} << 20;
  if (eigen.isValid() && grenze > 0 && qint64{eigen.width()} * eigen.height() * 4 > grenze)
    return std::nullopt;
  if (eigen.isValid()) leser.setScaledSize(dekodiergroesse(eigen, ziel, modus));
  QImage bild = leser.read();
  if (bild.isNull()) return std::nullopt;
  return Dekodiert{bild.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                   eigen.isValid() ? eigen : bild.size()};
}

std::optional<Dekodiert> lade(const std::string& adresse, QSize ziel, Bildflaeche::Modus modus,
                              std::stop_token halt) {
  plattform::HttpAnfrage anfrage;
  anfrage.url = adresse;
  anfrage.hoechstgroesse = hoechstgroesse;
  anfrage.verbindungsfrist = std::chrono::seconds(15);
  anfrage.leerlauffrist = std::chrono::seconds(30);
  // Pictures of a library on this computer come only from this user's service, never from another user's
  // program on its port (a remembered library's copy names its address before anything was checked).
  anfrage.nurEigeneLauscher = true;
  try {
    auto antwort = plattform::HttpClient::geteilt().sende(anfrage, halt);
    if (antwort.status < 200 || antwort.status > 299 || halt.stop_requested()) return std::nullopt;
    // The body outlives the decode: no copy needed.
    return dekodiere(
        QByteArray::fromRawData(antwort.koerper.data(), static_cast<qsizetype>(antwort.koerper.size())), ziel,
        modus);
  } catch (const plattform::HttpFehler&) {
    return std::nullopt;
  }
}

}  // namespace mavo::ui::NetzBildLader
