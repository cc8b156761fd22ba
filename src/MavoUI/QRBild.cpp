// QR codes through libqrencode.
#include "MavoUI/QRBild.hpp"

#include <qrencode.h>

#include <QByteArray>
#include <QQmlEngine>
#include <memory>
#include <string>

namespace mavo::ui {

// Turns text into QR bitmaps and serves them to QML by address. adresse() packs the text itself
// into the image address, requestImage() unpacks it and draws the code anew, so nothing is stored
// between the two. The provider must be registered under the same name that adresse() writes,
// which create() sees to.
QImage QRBild::erzeuge(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return {};
  // The length is given, so a NUL inside the text is encoded rather than ending it.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
                        0, QR_ECLEVEL_M),
      &QRcode_free);
  // The encoder returns null when it fails, for example when the data is too long for the largest
  // code.
  if (!code || code->width <= 0) return {};
  const int seite = code->width;
  QImage bild(seite, seite, QImage::Format_Grayscale8);
  for (int y = 0; y < seite; ++y) {
    auto* zeile = bild.scanLine(y);
    // The encoder's rows lie edge to edge, while QImage pads its scan lines to four bytes, so the
    // copy goes row by row.
    const unsigned char* module = code->data + static_cast<std::ptrdiff_t>(y) * seite;
    // Only the lowest bit tells black from white; the others describe the module's role.
    for (int x = 0; x < seite; ++x) zeile[x] = (module[x] & 1) ? 0 : 255;
  }
  return bild;
}

QImage QRBild::erzeuge(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return erzeuge(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QRBildLieferant::QRBildLieferant() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage QRBildLieferant::requestImage(const QString& kennung, QSize* groesse, const QSize& /*gewuenscht*/) {
  const auto text = QByteArray::fromBase64(kennung.toLatin1(), QByteArray::Base64UrlEncoding);
  QImage bild = QRBild::erzeuge(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  if (groesse) *groesse = bild.size();
  return bild;
}

QRQuelle* QRQuelle::create(QQmlEngine* engine, QJSEngine*) {
  // The engine takes ownership of the provider, and one already registered is kept.
  if (engine && !engine->imageProvider(QString::fromLatin1(lieferant)))
    engine->addImageProvider(QString::fromLatin1(lieferant), new QRBildLieferant);
  return new QRQuelle;
}

QString QRQuelle::adresse(const QString& text) const {
  // The base64url alphabet has no "/", "?", "#" or "%", so any text survives as one path segment.
  return QStringLiteral("image://") + QString::fromLatin1(lieferant) + u'/' +
         QString::fromLatin1(
             text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

int QRQuelle::module(const QString& text) const {
  return QRBild::erzeuge(text).width();
}

}  // namespace mavo::ui
