// `Abspielsteuerung`: what the player window does besides drawing. It owns one playback coordinator at a
// time, watches the start for about 20 seconds, keeps position and remaining time once a second, says
// whether the player waits for data and why a chosen subtitle cannot be shown, reports progress, offers the
// intro skip and the next episode, moves to another episode in the same window, and on closing reports the
// position and refreshes the continue list. The window's QML only binds to it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MavoClient/PlaybackCoordinator.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoModel/NetzUntertitel.hpp"
#include "MavoModel/Subtitles.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoUI/Videoflaeche.hpp"

struct mpv_handle;

namespace mavo::ui {
class Titeldienst;
}
namespace mavo::client {
class AppModel;
}

namespace mavo::app {

class Abspielsteuerung : public QObject {
  Q_OBJECT
  QML_ELEMENT

  // Set once by the window before `starte`.
  Q_PROPERTY(QString mediaID MEMBER mediaID_)
  Q_PROPERTY(QString url MEMBER url_)
  Q_PROPERTY(double startAt MEMBER startAt_)
  // The chosen subtitle as its JSON form, or undefined.
  Q_PROPERTY(QVariant untertitel MEMBER untertitelWert_)
  // Where the picture is drawn; changing it moves the running picture there (the small window and back).
  Q_PROPERTY(mavo::ui::Videoflaeche* flaeche READ flaeche WRITE setzeFlaeche NOTIFY flaecheChanged)

  Q_PROPERTY(bool bereit READ bereit NOTIFY playbackChanged)
  // No picture can come yet: the playback is being made, loads, seeks, has run dry, or moves to another
  // episode. False while paused by the user and once the window has closed.
  Q_PROPERTY(bool wartet READ wartet NOTIFY wartetChanged)
  Q_PROPERTY(bool hatMeldung READ hatMeldung NOTIFY meldungChanged)
  Q_PROPERTY(QString meldung READ meldung NOTIFY meldungChanged)
  // Seconds, -1 while unknown.
  Q_PROPERTY(double position READ position NOTIFY zeitChanged)
  Q_PROPERTY(double dauer READ dauer NOTIFY zeitChanged)
  Q_PROPERTY(bool spielt READ spielt NOTIFY zeitChanged)
  Q_PROPERTY(bool introSichtbar READ introSichtbar NOTIFY knoepfeChanged)
  Q_PROPERTY(bool karteSichtbar READ karteSichtbar NOTIFY knoepfeChanged)
  // restzeit / 40, within 0…1.
  Q_PROPERTY(double kartenAnteil READ kartenAnteil NOTIFY zeitChanged)
  Q_PROPERTY(QString titel READ titel NOTIFY playbackChanged)
  // Seconds that Left and Right jump.
  Q_PROPERTY(double sprungweite READ sprungweiteLesen CONSTANT)

 public:
  // One playback as the window needs it: the coordinator, the core to draw (none for a test player), and
  // how to seek its player (exactly, in seconds).
  struct Wiedergabe {
    std::unique_ptr<client::PlaybackCoordinator> koordinator;
    mpv_handle* handle = nullptr;
    std::function<void(double)> springe;
  };
  using Fabrik = std::function<Wiedergabe(const model::MediaItem&, const std::string& url, double startAt,
                                          const std::optional<model::SubtitleOption>&)>;
  // Replaces the libmpv factory (nullptr: back to it). Tests only.
  static void setzeFabrik(Fabrik fabrik);
  // Coordinators alive in the process.
  static int lebendeKoordinatoren();

  static constexpr int pruefungen = 40;
  static constexpr double pruefAbstand = 0.5;
  static constexpr double kartenZeit = 40.0;
  static constexpr double sprungweite = 10.0;
  // A jump asked for counts as under way this long at most, until the player reports its target.
  static constexpr double sprungGilt = 2.0;
  // How often the waiting state is looked at: the player tells no change of it.
  static constexpr double wartAbstand = 0.2;

  explicit Abspielsteuerung(QObject* eltern = nullptr);
  // Test form: another model, service and clock.
  Abspielsteuerung(client::AppModel& modell, ui::Titeldienst& dienst, plattform::Uhr& uhr,
                   QObject* eltern = nullptr);
  ~Abspielsteuerung() override;

  // The start of the window: coordinator, status line, intro lookup, time keeping, start-up watch. Once.
  Q_INVOKABLE void starte();
  // "Fertig": tears the playback down and asks the window to close.
  Q_INVOKABLE void fertig();
  // The window goes: report, refresh, and no player left. Once; later calls do nothing.
  Q_INVOKABLE void schliesse();
  Q_INVOKABLE void introUeberspringen();
  Q_INVOKABLE void naechsteFolge();
  Q_INVOKABLE void umschalten();
  Q_INVOKABLE void springe(double sekunden);
  // From the live position by that many seconds, within the title; from the target of a jump still under
  // way, so that presses in a row add up.
  Q_INVOKABLE void springeUm(double sekunden);

  ui::Videoflaeche* flaeche() const { return flaeche_; }
  static double sprungweiteLesen() { return sprungweite; }
  void setzeFlaeche(ui::Videoflaeche* flaeche);

  bool bereit() const { return playback_.koordinator != nullptr; }
  bool wartet() const { return wartet_; }
  bool hatMeldung() const { return meldung_.has_value(); }
  QString meldung() const { return meldung_ ? QString::fromStdString(*meldung_) : QString(); }
  double position() const { return position_.value_or(-1); }
  double dauer() const { return dauer_.value_or(-1); }
  bool spielt() const;
  bool introSichtbar() const;
  bool karteSichtbar() const;
  double kartenAnteil() const;
  QString titel() const;

  // For tests: the playing coordinator, the item now playing, the move flag.
  client::PlaybackCoordinator* koordinator() const { return playback_.koordinator.get(); }
  const model::MediaItem& aktuellesItem() const { return aktuellesItem_ ? *aktuellesItem_ : item_; }
  bool wechselt() const { return wechselt_; }
  bool geschlossen() const { return geschlossen_; }
  // The episode the card offers (cached per change of the items and of the current item).
  std::optional<model::MediaItem> naechste();

 signals:
  void playbackChanged();
  void meldungChanged();
  void zeitChanged();
  void knoepfeChanged();
  void schliessenAngefordert();
  void flaecheChanged();
  void wartetChanged();
  // A position went to the library for the title with that id (each report the window sends).
  void berichtet(const QString& mediaID, double position, double dauer);
  // The window has closed: its last report, if any, came before.
  void beendet();

 private:
  void setzeMeldung(std::optional<std::string> text);
  void uebernimm(Wiedergabe neu);
  void entsorge(Wiedergabe alt);
  void pruefeStart(client::PlaybackCoordinator* erster, int zaehler);
  void fuehreZeitNach();
  void endeDerWiedergabe();
  void beginneWechsel();
  void holeIntro();
  // Sends the position of `item` to the library, unless the last report left there the same (the whole
  // seconds a library keeps, the values a device catalogue keeps); whether it went.
  bool sendeBericht(const model::MediaItem& item, const client::PlaybackCoordinator::Stand& stand);
  // The same, and tells the window's listeners of a report that went.
  void berichte(const model::MediaItem& item, const client::PlaybackCoordinator::Stand& stand);
  // Tears the playing coordinator down without a report of its own: a close or a move sends its one report
  // itself.
  void reisseAb();
  void pruefeWarten();
  bool automatischWeiter() const;
  plattform::Aufgabe<void> springeZu(model::MediaItem neu);
  // The address now in use: the one the window was given, or the one of the episode moved to.
  std::string laufendeAdresse() const { return adresse_ ? *adresse_ : url_.toStdString(); }

  client::AppModel& modell_;
  ui::Titeldienst& dienst_;
  plattform::Uhr& uhr_;

  QString mediaID_;
  QString url_;
  std::optional<std::string> adresse_;
  double startAt_ = 0;
  QVariant untertitelWert_;
  QPointer<ui::Videoflaeche> flaeche_;

  model::MediaItem item_;
  std::optional<model::SubtitleOption> untertitel_;
  Wiedergabe playback_;
  std::optional<std::string> meldung_;
  // Why the subtitle chosen could not be read, for the status line.
  std::optional<std::string> untertitelMeldung_;
  std::optional<model::MediaItem> aktuellesItem_;
  std::optional<double> restzeit_;
  std::optional<double> position_;
  std::optional<double> dauer_;
  bool wechselt_ = false;
  std::optional<model::IntroFenster> intro_;
  bool introUebersprungen_ = false;
  bool gestartet_ = false;
  bool geschlossen_ = false;
  bool wartet_ = true;

  // Cached next episode: the list it was looked up in and the item it was asked for.
  // Not owning: an old list is freed where the model lets go of it, not in the card's next check.
  std::weak_ptr<const std::vector<model::MediaItem>> naechsteAus_;
  std::string naechsteFuer_;
  std::optional<model::MediaItem> naechste_;

  // The last report sent: for which title, what the library keeps of it, and the report under way, which the
  // closing refresh waits for.
  struct Gesendet {
    std::string mediaID;
    std::pair<double, double> form;
    plattform::Aufgabe<void> bericht;
  };
  std::optional<Gesendet> gesendet_;

  // The last jump asked for of the current playback, and when.
  struct Sprung {
    double ziel = 0;
    plattform::Uhr::Zeitpunkt um;
  };
  std::optional<Sprung> sprung_;

  plattform::Wecker pruefWecker_;
  plattform::Wecker zeitWecker_;
  plattform::Wecker wartWecker_;
  std::vector<plattform::Beobachtung> beobachtungen_;
  // Tasks of this window check it after each wait: false once the window is gone.
  std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

}  // namespace mavo::app
