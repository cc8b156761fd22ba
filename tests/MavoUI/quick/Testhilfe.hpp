// What the QML tests of MavoUI reach as `testhilfe`: the stand-in library service in process (artwork
// answers scripted as PNG bytes or delays, its request log), settings files, running a command, a fresh
// scripted client model, the application's active state, and the licence texts' folder.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace mavo::plattform {
class Voreinstellungen;
}

namespace mavo::test {

class Bibliotheksdienst;
class FakeModell;

class Testhilfe : public QObject {
  Q_OBJECT

 public:
  explicit Testhilfe(QObject* eltern = nullptr);
  ~Testhilfe() override;

  // Starts a fresh stand-in (stopping a running one); its base address "http://127.0.0.1:port".
  Q_INVOKABLE QString starteDienst();
  Q_INVOKABLE void beendeDienst();
  // Answers the path (without query) with a PNG: {"breite","hoehe","farbe","zeile","zeilenfarbe",
  // "verzoegerung" (ms),"mal"}.
  Q_INVOKABLE void antworteBild(const QString& pfad, const QVariantMap& art);
  // Delays answers on the path; after the delay the service answers as it would (404 for artwork).
  Q_INVOKABLE void verzoegere(const QString& pfad, int millisekunden, int mal);
  // The logged requests whose path begins so: [{"ziel","zeit"}], zeit in seconds.
  Q_INVOKABLE QVariantList anfragen(const QString& pfadAnfang) const;
  Q_INVOKABLE void leereProtokoll();

  // A settings file with this JSON content, put in place of the stored settings; its path.
  Q_INVOKABLE QString voreinstellungen(const QString& json);
  // Runs a program (no shell) and gives its standard output.
  Q_INVOKABLE QString fuehreAus(const QStringList& argumente) const;

  // A new scripted client model, placed in Kontext (the one before goes).
  Q_INVOKABLE QObject* fakeModell();
  // Takes the placed model away.
  Q_INVOKABLE void ohneModell();
  // The application becomes inactive (false) or active (true), as the window system reports it.
  Q_INVOKABLE void anwendungAktiv(bool aktiv);
  // A fresh, empty folder for one test; its path.
  Q_INVOKABLE QString ordner(const QString& name) const;
  // Writes a file from base64 bytes, creating its folders.
  Q_INVOKABLE void schreibe(const QString& pfad, const QString& base64) const;
  // The licence texts come from this folder (empty: from beside the program again).
  Q_INVOKABLE void lizenzordner(const QString& pfad);

 private:
  std::unique_ptr<Bibliotheksdienst> dienst_;
  std::vector<std::unique_ptr<plattform::Voreinstellungen>> vorraete_;
  std::unique_ptr<FakeModell> modell_;
};

}  // namespace mavo::test
