// The QML tests' helper.
#include "MavoUI/quick/Testhilfe.hpp"

#include <qpa/qwindowsysteminterface.h>

#include <QColor>
#include <QJSEngine>
#include <filesystem>

#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Einstellungen.hpp"
#include "MavoUI/FakeModell.hpp"
#include "MavoUI/Kontext.hpp"
#include "MavoUI/Lizenzen.hpp"
#include "MavoUI/Testbilder.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"

namespace mavo::test {

Testhilfe::Testhilfe(QObject* eltern) : QObject(eltern) {}

Testhilfe::~Testhilfe() {
  ui::Lizenzen::folgeProgramm();
}

QString Testhilfe::starteDienst() {
  dienst_.reset();
  dienst_ = std::make_unique<Bibliotheksdienst>();
  return QString::fromStdString(dienst_->basis());
}

void Testhilfe::beendeDienst() {
  dienst_.reset();
}

void Testhilfe::antworteBild(const QString& pfad, const QVariantMap& art) {
  if (!dienst_) return;
  Skriptregel r;
  r.methode = "GET";
  r.pfad = pfad.toStdString();
  r.status = 200;
  std::optional<int> zeile;
  if (art.contains(QStringLiteral("zeile"))) zeile = art.value(QStringLiteral("zeile")).toInt();
  r.koerper =
      pngBytes(art.value(QStringLiteral("breite"), 8).toInt(), art.value(QStringLiteral("hoehe"), 8).toInt(),
               QColor(art.value(QStringLiteral("farbe"), QStringLiteral("red")).toString()), zeile,
               QColor(art.value(QStringLiteral("zeilenfarbe"), QStringLiteral("red")).toString()));
  r.verzoegerung = std::chrono::milliseconds(art.value(QStringLiteral("verzoegerung"), 0).toInt());
  r.mal = art.value(QStringLiteral("mal"), -1).toInt();
  dienst_->skripte(std::move(r));
}

void Testhilfe::verzoegere(const QString& pfad, int millisekunden, int mal) {
  if (!dienst_) return;
  Skriptregel r;
  r.pfad = pfad.toStdString();
  r.verzoegerung = std::chrono::milliseconds(millisekunden);
  r.mal = mal;
  dienst_->skripte(std::move(r));
}

QVariantList Testhilfe::anfragen(const QString& pfadAnfang) const {
  QVariantList aus;
  if (!dienst_) return aus;
  for (const auto& e : dienst_->anfragen(pfadAnfang.toStdString()))
    aus.push_back(
        QVariantMap{{QStringLiteral("ziel"), QString::fromStdString(e.at("ziel").get<std::string>())},
                    {QStringLiteral("zeit"), e.at("zeit").get<double>()}});
  return aus;
}

void Testhilfe::leereProtokoll() {
  if (dienst_) dienst_->leereProtokoll();
}

QString Testhilfe::voreinstellungen(const QString& json) {
  const auto ordner = frischerOrdner("voreinstellungen");
  const auto datei = ordner / "defaults.json";
  schreibeDatei(datei, json.toStdString());
  vorraete_.push_back(std::make_unique<plattform::Voreinstellungen>(datei));
  ui::Einstellungen::instanz().nutze(*vorraete_.back());
  return QString::fromStdString(datei.string());
}

QString Testhilfe::fuehreAus(const QStringList& argumente) const {
  std::vector<std::string> a;
  for (const auto& s : argumente) a.push_back(s.toStdString());
  std::string ausgabe;
  mavo::test::fuehreAus(a, &ausgabe);
  return QString::fromStdString(ausgabe);
}

QObject* Testhilfe::fakeModell() {
  ui::Kontext::setzeModell(nullptr);
  modell_ = std::make_unique<FakeModell>();
  QJSEngine::setObjectOwnership(modell_.get(), QJSEngine::CppOwnership);
  ui::Kontext::setzeModell(modell_.get());
  return modell_.get();
}

void Testhilfe::ohneModell() {
  ui::Kontext::setzeModell(nullptr);
}

void Testhilfe::anwendungAktiv(bool aktiv) {
  QWindowSystemInterface::handleApplicationStateChanged(aktiv ? Qt::ApplicationActive
                                                              : Qt::ApplicationInactive);
  QWindowSystemInterface::flushWindowSystemEvents();
}

QString Testhilfe::ordner(const QString& name) const {
  return QString::fromStdString(frischerOrdner(name.toStdString()).string());
}

void Testhilfe::schreibe(const QString& pfad, const QString& base64) const {
  const std::filesystem::path ziel(pfad.toStdString());
  std::filesystem::create_directories(ziel.parent_path());
  schreibeDatei(ziel, QByteArray::fromBase64(base64.toLatin1()).toStdString());
}

void Testhilfe::lizenzordner(const QString& pfad) {
  if (pfad.isEmpty())
    ui::Lizenzen::folgeProgramm();
  else
    ui::Lizenzen::setzeRessourcenordner(std::filesystem::path(pfad.toStdString()));
}

}  // namespace mavo::test
