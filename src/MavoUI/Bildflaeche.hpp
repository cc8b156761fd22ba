// `Bildflaeche`: the painted ground of faces, posters and banners. In this order it paints a base colour,
// a picture filled or fitted into a frame (optionally grey), and a two-colour gradient, all clipped to a
// rounded rectangle. The software scene graph has no shader effects, so the effects are computed here,
// once per picture and size.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QRectF>

#include "MavoUI/Texturbild.hpp"

namespace mavo::ui {

class Bildflaeche : public Texturbild {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor grundfarbe READ grundfarbe WRITE setzeGrundfarbe NOTIFY aussehenChanged)
  Q_PROPERTY(QImage bild READ bild WRITE setzeBild NOTIFY bildChanged)
  Q_PROPERTY(Modus modus READ modus WRITE setzeModus NOTIFY aussehenChanged)
  // Where the picture is framed, in item coordinates; an empty rectangle means the whole item.
  Q_PROPERTY(QRectF bildrahmen READ bildrahmen WRITE setzeBildrahmen NOTIFY aussehenChanged)
  Q_PROPERTY(bool grau READ grau WRITE setzeGrau NOTIFY aussehenChanged)
  Q_PROPERTY(QColor verlaufVon READ verlaufVon WRITE setzeVerlaufVon NOTIFY aussehenChanged)
  Q_PROPERTY(QColor verlaufBis READ verlaufBis WRITE setzeVerlaufBis NOTIFY aussehenChanged)
  // Leading to trailing edge; otherwise diagonally from the top-leading corner.
  Q_PROPERTY(
      bool verlaufWaagerecht READ verlaufWaagerecht WRITE setzeVerlaufWaagerecht NOTIFY aussehenChanged)
  // 0: no gradient.
  Q_PROPERTY(qreal verlaufDeckkraft READ verlaufDeckkraft WRITE setzeVerlaufDeckkraft NOTIFY aussehenChanged)
  Q_PROPERTY(qreal eckenradius READ eckenradius WRITE setzeEckenradius NOTIFY aussehenChanged)

 public:
  enum Modus { Fuellen, Einpassen };
  Q_ENUM(Modus)

  explicit Bildflaeche(QQuickItem* eltern = nullptr);

  QColor grundfarbe() const { return grundfarbe_; }
  void setzeGrundfarbe(const QColor& f);
  QImage bild() const { return bild_; }
  void setzeBild(const QImage& bild);
  Modus modus() const { return modus_; }
  void setzeModus(Modus m);
  QRectF bildrahmen() const { return bildrahmen_; }
  void setzeBildrahmen(const QRectF& r);
  bool grau() const { return grau_; }
  void setzeGrau(bool g);
  QColor verlaufVon() const { return verlaufVon_; }
  void setzeVerlaufVon(const QColor& f);
  QColor verlaufBis() const { return verlaufBis_; }
  void setzeVerlaufBis(const QColor& f);
  bool verlaufWaagerecht() const { return verlaufWaagerecht_; }
  void setzeVerlaufWaagerecht(bool w);
  qreal verlaufDeckkraft() const { return verlaufDeckkraft_; }
  void setzeVerlaufDeckkraft(qreal d);
  qreal eckenradius() const { return eckenradius_; }
  void setzeEckenradius(qreal r);

  // The grey effect: Rec. 709 luma, brightness +0.18, contrast 1.05 around the middle, opacity 0.85.
  static QImage vergraut(const QImage& bild);
  // Cuts the corners of `bild` to a rounding of `radius` pixels, antialiased.
  static void rundeEcken(QImage& bild, qreal radius);
  // Where a picture of that size lands in the frame: covering it (excess cropped) or fitted, centred.
  static QRectF platz(QSizeF bildgroesse, const QRectF& rahmen, Modus modus);

 signals:
  void aussehenChanged();
  void bildChanged();

 protected:
  QImage mache(QSize pixel, qreal dpr) override;

 private:
  template <class T>
  void aendere(T& feld, const T& neu);
  void erneuereGrau();

  QColor grundfarbe_ = Qt::transparent;
  QImage bild_;
  QImage grauBild_;
  Modus modus_ = Fuellen;
  QRectF bildrahmen_;
  bool grau_ = false;
  QColor verlaufVon_ = Qt::transparent;
  QColor verlaufBis_ = Qt::transparent;
  bool verlaufWaagerecht_ = false;
  qreal verlaufDeckkraft_ = 0;
  qreal eckenradius_ = 0;
};

}  // namespace mavo::ui
