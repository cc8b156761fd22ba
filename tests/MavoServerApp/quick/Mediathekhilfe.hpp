// What the QML tests of the library views reach as `mediathekhilfe`: the stand-in library service in
// process (scripted answers, its request log), the client model's fields set directly for layout cases,
// and the stand-in systemctl's answers and calls.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace mavo::client {
class AppModel;
}
namespace mavo::ui {
class AppModellAdapter;
}

namespace mavo::einrichtung::test {
struct Systemctl;
}

namespace mavo::test {

class Bibliotheksdienst;

class Mediathekhilfe : public QObject {
  Q_OBJECT

 public:
  Mediathekhilfe(client::AppModel& modell, ui::AppModellAdapter& adapter, einrichtung::test::Systemctl& systemctl,
                 QObject* eltern = nullptr);
  ~Mediathekhilfe() override;

  // A fresh stand-in with that many items (stopping a running one); its base address.
  Q_INVOKABLE QString starteDienst(int anzahl);
  Q_INVOKABLE void beendeDienst();
  // {"methode","pfad","abfrage","verzoegerung" (ms),"status","koerper","haengen","schliessen","mal"}
  Q_INVOKABLE void skripte(const QVariantMap& regel);
  Q_INVOKABLE void vergissSkripte();
  // The logged requests whose path begins so: [{"methode","pfad","query","zeit"}], zeit in seconds.
  Q_INVOKABLE QVariantList anfragen(const QString& pfadAnfang) const;
  Q_INVOKABLE void leereProtokoll();
  // The stand-in's item ids in page order.
  Q_INVOKABLE QStringList itemIds() const;

  // Makes the running stand-in the one known library and selects it (the model connects).
  Q_INVOKABLE void kenneUndWaehle();
  // An address typed into the first steps: 127.0.0.1 at that port, through the onboarding views' port.
  Q_INVOKABLE void tippeAdresse(int port);
  // Forgets every library and shows nothing: as a fresh home.
  Q_INVOKABLE void vergissAlles();
  // Sets the status directly: "connecting"/"failed" with text, "idle", "searching", "ready".
  Q_INVOKABLE void setzeStatus(const QString& fall, const QString& text);
  // Items straight into the model (status ready): [{"film": title} | {"serie": name, "staffel", "folge"}],
  // the continue list as indexes into them.
  Q_INVOKABLE void setzeBibliothek(const QVariantList& titel, const QVariantList& weiter);

  // A source read on this device (as the demo library) is active, or none: only the model's flag,
  // without a catalogue behind it.
  Q_INVOKABLE void setzeGeraetebetrieb(bool an);

  // Hides every row kind (or none) and turns the stage on.
  Q_INVOKABLE void versteckeAlles(bool alle);

  // The stand-in systemctl: "show" answers running or dead; its recorded calls.
  Q_INVOKABLE void dienstLaeuft(bool laeuft);
  Q_INVOKABLE QStringList systemctlAufrufe() const;

  // A title's watched fraction straight into the model; undefined removes it.
  Q_INVOKABLE void setzeAnteil(const QString& mediaID, const QVariant& anteil);
  // A title's stream duration in seconds, in the model's items.
  Q_INVOKABLE void setzeDauer(const QString& mediaID, double sekunden);
  // `jq -c <filter>` over the settings file the program writes; its output without the final line break.
  Q_INVOKABLE QString jq(const QString& filter) const;

 private:
  client::AppModel& modell_;
  ui::AppModellAdapter& adapter_;
  einrichtung::test::Systemctl& systemctl_;
  std::unique_ptr<Bibliotheksdienst> dienst_;
};

}  // namespace mavo::test
