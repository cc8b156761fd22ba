// `Einrichtung` for QML: the setup model's observed fields as properties (each with its change signal,
// fed by the model's own notifications), its lists as list models, and its operations as invokables. An
// operation answers with a number at once and later with `beendet(auftrag, ergebnis)` on the interface's
// thread: `ergebnis` is the operation's text (a failure to show) or undefined, and for `dienstLaeuft` a
// flag. Nothing here waits: the model's work runs on its pool, the blocking helpers on the worker pool.
//
// One adaptor per process, over the one model; QML reaches it as the singleton `Einrichtung`.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stop_token>
#include <vector>

#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoUI/Werteliste.hpp"

class QQmlEngine;
class QJSEngine;

namespace mavo::ui {

class EinrichtungAdapter : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Einrichtung)
  QML_SINGLETON

  // The step's case by name: "richteEin", "laeuft", "fehler", "zugriffFehlt", "pruefe",
  // "nichtEingerichtet", "ohneMediathek", "liestEin".
  Q_PROPERTY(QString schritt READ schritt NOTIFY schrittChanged)
  // The text of `richteEin` (the stage) and `fehler` (the message); empty for the other steps.
  Q_PROPERTY(QString schrittText READ schrittText NOTIFY schrittChanged)
  // What a running service reports (`laeuft`); 0, empty and empty for the other steps.
  Q_PROPERTY(qint64 bestandTitel READ bestandTitel NOTIFY schrittChanged)
  Q_PROPERTY(QStringList bestandPlatten READ bestandPlatten NOTIFY schrittChanged)
  Q_PROPERTY(QString bestandAdresse READ bestandAdresse NOTIFY schrittChanged)
  // The disks the service may not read (`zugriffFehlt`); empty for the other steps.
  Q_PROPERTY(QStringList gesperrtePlatten READ gesperrtePlatten NOTIFY schrittChanged)

  // Roles: name, pfad, freiBytes (undefined when not reported), hatMediathek.
  Q_PROPERTY(mavo::ui::Werteliste* kandidaten READ kandidaten CONSTANT)
  // Roles: name, pfad, vorhanden, items.
  Q_PROPERTY(mavo::ui::Werteliste* fundorte READ fundorte CONSTANT)
  // Roles: name, pfad, istNetzfreigabe.
  Q_PROPERTY(mavo::ui::Werteliste* freigaben READ freigaben CONSTANT)
  // Roles: name, role, isSet, items.
  Q_PROPERTY(mavo::ui::Werteliste* ordner READ ordner CONSTANT)
  // The last message of a folder change; undefined when there is none.
  Q_PROPERTY(QVariant meldung READ meldung NOTIFY meldungChanged)
  Q_PROPERTY(bool tmdb READ tmdb NOTIFY zugaengeChanged)
  Q_PROPERTY(bool opensubtitles READ opensubtitles NOTIFY zugaengeChanged)
  Q_PROPERTY(bool subdl READ subdl NOTIFY zugaengeChanged)

 public:
  explicit EinrichtungAdapter(einrichtung::Einrichtung& modell, QObject* eltern = nullptr);
  ~EinrichtungAdapter() override;

  // The process's adaptor for QML; set by the program (or a test) before QML first reads it.
  static void setzeInstanz(EinrichtungAdapter* adapter);
  static EinrichtungAdapter* instanz();
  static EinrichtungAdapter* create(QQmlEngine*, QJSEngine*);

  einrichtung::Einrichtung& modell() const { return modell_; }

  QString schritt() const;
  QString schrittText() const;
  qint64 bestandTitel() const;
  QStringList bestandPlatten() const;
  QString bestandAdresse() const;
  QStringList gesperrtePlatten() const;
  Werteliste* kandidaten() const { return kandidaten_; }
  Werteliste* fundorte() const { return fundorte_; }
  Werteliste* freigaben() const { return freigaben_; }
  Werteliste* ordner() const { return ordner_; }
  QVariant meldung() const;
  bool tmdb() const;
  bool opensubtitles() const;
  bool subdl() const;

  // ---- Operations: each returns its number; `beendet` follows ----
  Q_INVOKABLE int pruefe();
  // Sets up on the offered disk with that mount path; a path no longer offered ends at once, doing nothing.
  Q_INVOKABLE int richteEin(const QString& pfad);
  Q_INVOKABLE int setzeRolle(const QString& rolle, const QString& fuer);
  Q_INVOKABLE int hinterlege(const QString& schluessel, const QString& weg);
  Q_INVOKABLE int nimmAuf(const QString& pfad);
  Q_INVOKABLE int entferne(const QString& name);
  Q_INVOKABLE int haltAn();
  // Asks systemd whether the service runs; `ergebnis` is the answer.
  Q_INVOKABLE int dienstLaeuft();
  Q_INVOKABLE int starteDienstNeu();

 signals:
  void schrittChanged();
  void meldungChanged();
  void zugaengeChanged();
  void beendet(int auftrag, const QVariant& ergebnis);

 private:
  int naechsterAuftrag() { return ++auftraege_; }
  void uebernimmKandidaten();
  void uebernimmFundorte();
  void uebernimmFreigaben();
  void uebernimmOrdner();

  einrichtung::Einrichtung& modell_;
  Werteliste* kandidaten_;
  Werteliste* fundorte_;
  Werteliste* freigaben_;
  Werteliste* ordner_;
  int auftraege_ = 0;
  std::vector<plattform::Beobachtung> beobachtungen_;
  // Ends the blocking helpers' systemctl with the adaptor: the program's end waits for none of them.
  std::stop_source ende_;
};

}  // namespace mavo::ui
