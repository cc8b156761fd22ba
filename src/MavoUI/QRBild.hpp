// The QR code of a text: `QRBild::erzeuge` makes the bitmap (libqrencode, byte mode, level M, one pixel
// per module, no quiet zone of its own); `QRQuelle` hands it to QML's `QRBild` through an image provider.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <string_view>

class QQmlEngine;
class QJSEngine;

namespace mavo::ui {

class QRBild {
 public:
  QRBild() = delete;

  // Black modules on white, one pixel each. A null image when no code can be made (an empty text, or more
  // than level M holds).
  static QImage erzeuge(std::string_view bytes);
  // The text's UTF-8 bytes.
  static QImage erzeuge(const QString& text);
};

// Serves "image://mavo-qr/<text as base64url>".
class QRBildLieferant : public QQuickImageProvider {
 public:
  QRBildLieferant();
  QImage requestImage(const QString& kennung, QSize* groesse, const QSize& gewuenscht) override;
};

class QRQuelle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static constexpr char lieferant[] = "mavo-qr";

  // Puts the image provider into the engine that asks for this singleton first.
  static QRQuelle* create(QQmlEngine* engine, QJSEngine*);

  // The image address of a text's code. (Not static: QML then always makes the singleton, and with it the
  // provider, before an image asks.)
  Q_INVOKABLE QString adresse(const QString& text) const;
  // The code's side in modules; 0 when no code can be made.
  Q_INVOKABLE int module(const QString& text) const;

 private:
  // Only through create(), which the engine calls.
  QRQuelle() = default;
};

}  // namespace mavo::ui
