// `NetzBildSteuerung`: the QML side of a network image. It runs the retry and fallback sequence
// (NetzBildZustand) on the interface's clock, fetches and decodes each address on a worker, and publishes
// the picture for a `Bildflaeche`; `NetzBild` puts both together with a placeholder.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QObject>
#include <QQmlParserStatus>
#include <QSize>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "MavoUI/Bildflaeche.hpp"
#include "MavoUI/NetzBildLader.hpp"

namespace mavo::ui {

class NetzBildZustand;

class NetzBildSteuerung : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QUrl url READ url WRITE setzeUrl NOTIFY urlChanged)
  Q_PROPERTY(QUrl ersatzURL READ ersatzURL WRITE setzeErsatzURL NOTIFY ersatzURLChanged)
  Q_PROPERTY(mavo::ui::Bildflaeche::Modus modus READ modus WRITE setzeModus NOTIFY modusChanged)
  // The displayed size in device pixels; the picture is decoded no larger than it needs.
  Q_PROPERTY(QSize zielgroesse READ zielgroesse WRITE setzeZielgroesse NOTIFY zielgroesseChanged)
  // Whether the image is on screen; nothing loads while not, nor while the size is empty.
  Q_PROPERTY(bool aktiv READ aktiv WRITE setzeAktiv NOTIFY aktivChanged)
  Q_PROPERTY(QImage bild READ bild NOTIFY bildChanged)
  Q_PROPERTY(bool hatBild READ hatBild NOTIFY bildChanged)
  // The decoded picture's size in pixels.
  Q_PROPERTY(QSize bildgroesse READ bildgroesse NOTIFY bildChanged)
  // The address the loader is on; empty while the placeholder shows.
  Q_PROPERTY(QString adresse READ adresse NOTIFY adresseChanged)

 public:
  explicit NetzBildSteuerung(QObject* eltern = nullptr);
  ~NetzBildSteuerung() override;

  QUrl url() const { return url_; }
  void setzeUrl(const QUrl& url);
  QUrl ersatzURL() const { return ersatzURL_; }
  void setzeErsatzURL(const QUrl& url);
  Bildflaeche::Modus modus() const { return modus_; }
  void setzeModus(Bildflaeche::Modus modus);
  QSize zielgroesse() const { return zielgroesse_; }
  void setzeZielgroesse(const QSize& groesse);
  bool aktiv() const { return aktiv_; }
  void setzeAktiv(bool aktiv);
  QImage bild() const { return bild_; }
  bool hatBild() const { return !bild_.isNull(); }
  QSize bildgroesse() const { return bild_.size(); }
  QString adresse() const { return adresse_; }

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void urlChanged();
  void ersatzURLChanged();
  void modusChanged();
  void zielgroesseChanged();
  void aktivChanged();
  void bildChanged();
  void adresseChanged();
  // Told true when a picture is on screen, false when none is (may repeat).
  void ausgang(bool da);

 private:
  void pruefeSichtbarkeit();
  void lade(const std::optional<std::string>& adresse, std::uint64_t generation);
  // Fetches and decodes on a worker; `fertig` runs on this object's thread while it lives.
  void hole(const std::string& adresse, std::function<void(std::optional<NetzBildLader::Dekodiert>)> fertig);
  void ergebnis(std::uint64_t generation, std::optional<NetzBildLader::Dekodiert> bild);
  // A picture shown smaller than now needed is fetched again at the new size; the old one stays meanwhile.
  void pruefeSchaerfe();

  std::unique_ptr<NetzBildZustand> zustand_;
  QUrl url_;
  QUrl ersatzURL_;
  Bildflaeche::Modus modus_ = Bildflaeche::Fuellen;
  QSize zielgroesse_;
  bool aktiv_ = true;
  bool fertig_ = false;
  bool sichtbar_ = false;
  QImage bild_;
  QSize eigen_;
  QString adresse_;
  std::uint64_t nachladung_ = 0;
  QSize nachladeziel_;  // the size a pending refetch decodes at
  std::uint64_t generation_ = 0;
  std::stop_source halt_;
};

}  // namespace mavo::ui
