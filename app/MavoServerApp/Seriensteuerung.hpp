// `Seriensteuerung`: what the series page does besides drawing. It takes the series' files from the client
// model by id, loads the series details, derives the banner's texts and addresses and the episode rows (in
// season order, following the watch marks), and runs the menu's actions: watched marks, remove and delete.
// A remove or delete runs to its end after the page has gone; only while the page is still the path's
// last target does its success go back a step or its failure show.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "MavoModel/Details.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoUI/Folgenliste.hpp"
#include "MavoUI/Pfad.hpp"

namespace mavo::client {
class AppModel;
}

namespace mavo::app {

class Seriensteuerung : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QString schluessel READ schluessel WRITE setzeSchluessel NOTIFY geaendert)
  // The ids of all files of the series (episodes and extras), as the opener found them.
  Q_PROPERTY(QStringList folgen READ folgenIds WRITE setzeFolgen NOTIFY geaendert)
  Q_PROPERTY(mavo::ui::Pfad* pfad READ pfad WRITE setzePfad NOTIFY pfadChanged)
  Q_PROPERTY(QString name READ name NOTIFY geaendert)
  Q_PROPERTY(QString unterzeile READ unterzeile NOTIFY geaendert)
  Q_PROPERTY(QString ueberblick READ ueberblick NOTIFY geaendert)
  Q_PROPERTY(QString bild READ bild NOTIFY geaendert)
  Q_PROPERTY(QString breitbild READ breitbild NOTIFY geaendert)
  // Every file, extras included: what a delete would take.
  Q_PROPERTY(int dateizahl READ dateizahl NOTIFY geaendert)
  Q_PROPERTY(QString fehlermeldung READ fehlermeldung NOTIFY fehlermeldungChanged)
  Q_PROPERTY(bool hatFehler READ hatFehler NOTIFY fehlermeldungChanged)
  Q_PROPERTY(mavo::ui::Folgenliste* folgenliste READ folgenliste CONSTANT)

 public:
  explicit Seriensteuerung(QObject* eltern = nullptr);
  explicit Seriensteuerung(client::AppModel& modell, QObject* eltern = nullptr);
  ~Seriensteuerung() override;

  QString schluessel() const { return QString::fromStdString(schluessel_); }
  void setzeSchluessel(const QString& schluessel);
  QStringList folgenIds() const { return ids_; }
  void setzeFolgen(const QStringList& ids);
  ui::Pfad* pfad() const { return pfad_; }
  void setzePfad(ui::Pfad* pfad);
  QString name() const;
  QString unterzeile() const;
  QString ueberblick() const;
  QString bild() const;
  QString breitbild() const;
  int dateizahl() const { return static_cast<int>(folgen_.size()); }
  QString fehlermeldung() const {
    return fehlermeldung_ ? QString::fromStdString(*fehlermeldung_) : QString();
  }
  bool hatFehler() const { return fehlermeldung_.has_value(); }
  ui::Folgenliste* folgenliste() const { return liste_; }
  const std::vector<model::MediaItem>& folgen() const { return folgen_; }

  // The details, each time the page comes on screen; a page that went meanwhile takes nothing.
  Q_INVOKABLE void lade();
  Q_INVOKABLE void markiere(bool gesehen);
  Q_INVOKABLE void entferne();
  Q_INVOKABLE void loesche();
  Q_INVOKABLE void schliesseFehler();

 signals:
  void geaendert();
  void pfadChanged();
  void fehlermeldungChanged();

 private:
  void nimmFolgen();
  void baueZeilen();
  std::vector<model::MediaID> ids() const;
  // Whether this page is what the window shows: no path, or the path ends with this series.
  bool zuoberst() const;
  void setzeFehler(std::optional<std::string> text);

  client::AppModel& modell_;
  std::string schluessel_;
  QStringList ids_;
  std::vector<model::MediaItem> folgen_;
  QPointer<ui::Pfad> pfad_;
  std::optional<model::SeriesDetails> angaben_;
  std::optional<std::string> fehlermeldung_;
  ui::Folgenliste* liste_;
  std::vector<plattform::Beobachtung> beobachtungen_;
  std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
  int ladung_ = 0;
};

}  // namespace mavo::app
