// `Titelsteuerung`: what the title detail does besides drawing. It loads the details, the subtitle options
// and the resume position at once and applies them in that order, derives every text the page shows,
// chooses and remembers the subtitle language, starts playback (the window opens on `abspielen`; one start
// and one player at a time) and takes the position the player reported when it closes, and runs the menu's
// actions: watched mark, hide, delete, and the file manager.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "MavoModel/Details.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoModel/Subtitles.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoServerApp/Abspielsteuerung.hpp"
#include "MavoUI/Pfad.hpp"

namespace mavo::ui {
class Titeldienst;
}
namespace mavo::client {
class AppModel;
}

namespace mavo::app {

class Titelsteuerung : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QString mediaID READ mediaID WRITE setzeMediaID NOTIFY geaendert)
  Q_PROPERTY(QString titel READ titel NOTIFY geaendert)
  Q_PROPERTY(QString serie READ serie NOTIFY geaendert)
  Q_PROPERTY(QStringList kapseln READ kapseln NOTIFY geaendert)
  Q_PROPERTY(QString ueberblick READ ueberblick NOTIFY geaendert)
  Q_PROPERTY(QString regie READ regie NOTIFY geaendert)
  Q_PROPERTY(QString besetzung READ besetzung NOTIFY geaendert)
  Q_PROPERTY(QStringList tonzeilen READ tonzeilen NOTIFY geaendert)
  Q_PROPERTY(QString weg READ weg NOTIFY geaendert)
  Q_PROPERTY(QString pfad READ pfad NOTIFY geaendert)
  Q_PROPERTY(QString bild READ bild NOTIFY geaendert)
  Q_PROPERTY(QString ersatz READ ersatz NOTIFY geaendert)
  Q_PROPERTY(QString breitbild READ breitbild NOTIFY geaendert)
  Q_PROPERTY(double fortsetzenAb READ fortsetzenAb NOTIFY geaendert)
  Q_PROPERTY(QString starttext READ starttext NOTIFY geaendert)
  Q_PROPERTY(QString fehlermeldung READ fehlermeldung NOTIFY geaendert)
  // From a click on a start button until its player opens or the start fails.
  Q_PROPERTY(bool startLaeuft READ startLaeuft NOTIFY geaendert)
  // While the player this page opened is open.
  Q_PROPERTY(bool spielerOffen READ spielerOffen NOTIFY geaendert)
  // [{id, text}], "Aus" first; empty while the item has no options.
  Q_PROPERTY(QVariantList untertitelwahl READ untertitelwahl NOTIFY geaendert)
  Q_PROPERTY(QString gewaehlterUntertitel READ gewaehlterUntertitel NOTIFY geaendert)
  Q_PROPERTY(bool gesehen READ gesehen NOTIFY gesehenChanged)
  Q_PROPERTY(bool istFolge READ istFolge NOTIFY geaendert)
  Q_PROPERTY(QString serienname READ serienname NOTIFY geaendert)
  Q_PROPERTY(QString serienschluessel READ serienschluessel NOTIFY geaendert)
  // The navigation path the page lies on; a successful hide or delete takes the page off it.
  Q_PROPERTY(mavo::ui::Pfad* navigation READ navigation WRITE setzeNavigation NOTIFY navigationChanged)

 public:
  // Shows the file in the file manager (a file:// address); tests put a recorder in.
  using Oeffner = std::function<void(const QString& uri)>;
  static void setzeOeffner(Oeffner oeffner);

  explicit Titelsteuerung(QObject* eltern = nullptr);
  Titelsteuerung(client::AppModel& modell, ui::Titeldienst& dienst, QObject* eltern = nullptr);
  ~Titelsteuerung() override;

  QString mediaID() const { return QString::fromStdString(item_.id.rawValue); }
  void setzeMediaID(const QString& id);
  QString titel() const;
  QString serie() const;
  QStringList kapseln() const;
  QString ueberblick() const;
  QString regie() const;
  QString besetzung() const;
  QStringList tonzeilen() const;
  QString weg() const;
  QString pfad() const { return QString::fromStdString(item_.relativePath); }
  QString bild() const;
  QString ersatz() const;
  QString breitbild() const;
  double fortsetzenAb() const { return fortsetzenAb_; }
  QString starttext() const;
  // The failed start, else the failure of a playback this page started, until the next start.
  QString fehlermeldung() const;
  bool startLaeuft() const { return startLaeuft_; }
  bool spielerOffen() const { return !spieler_.isNull(); }
  QVariantList untertitelwahl() const;
  QString gewaehlterUntertitel() const;
  bool gesehen() const;
  bool istFolge() const { return item_.kind.isEpisode(); }
  QString serienname() const;
  QString serienschluessel() const;
  ui::Pfad* navigation() const { return navigation_; }
  void setzeNavigation(ui::Pfad* pfad);

  // The load task: details, subtitles and resume position at once, applied in that order.
  Q_INVOKABLE void lade();
  Q_INVOKABLE void ladeAngabenNeu();
  Q_INVOKABLE void ladeUntertitelNeu();
  // Starts nothing while a start runs or the page's player is open.
  Q_INVOKABLE void starte(double ab);
  // The player window opened on `abspielen`: until it closes no other start begins, and the last position it
  // reports for this title becomes the resume position when it does.
  Q_INVOKABLE void begleite(mavo::app::Abspielsteuerung* spieler);
  Q_INVOKABLE void waehleUntertitel(const QString& id);
  Q_INVOKABLE void umschaltenGesehen();
  Q_INVOKABLE void verstecke();
  Q_INVOKABLE void loesche();
  Q_INVOKABLE void zeigeImDateimanager();

  const std::vector<model::SubtitleOption>& untertitel() const { return untertitel_; }

 signals:
  void geaendert();
  void gesehenChanged();
  // The player opens with this (the subtitle as its JSON form, or undefined).
  void abspielen(const QString& url, double startAt, const QVariant& untertitel);
  // A hide or delete succeeded on a page without a navigation path: the page goes.
  void verlassen();
  void navigationChanged();

 private:
  plattform::Aufgabe<void> ladeAngaben();
  plattform::Aufgabe<void> ladeAlles();
  plattform::Aufgabe<void> starteAufgabe(double ab);

  client::AppModel& modell_;
  ui::Titeldienst& dienst_;
  model::MediaItem item_;
  std::optional<model::MovieDetails> filmangaben_;
  std::optional<model::SeriesDetails> serienangaben_;
  std::vector<model::SubtitleOption> untertitel_;
  std::optional<model::SubtitleOption> gewaehlt_;
  double fortsetzenAb_ = 0;
  // The length the player reported with its last position: the remaining minutes of a title without one of
  // its own.
  std::optional<double> gemeldeteDauer_;
  // A player has closed with a position: the load task's answer, asked before, is older.
  bool stelleVomSpieler_ = false;
  bool startLaeuft_ = false;
  QPointer<Abspielsteuerung> spieler_;
  std::optional<std::pair<double, double>> gemeldet_;
  std::optional<std::string> fehlermeldung_;
  // This page opened a player: the program's last playback failure is its own.
  bool hatGestartet_ = false;
  std::vector<plattform::Beobachtung> beobachtungen_;
  std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
  QPointer<ui::Pfad> navigation_;
};

}  // namespace mavo::app
