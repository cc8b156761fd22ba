// The service pane's helpers: the free-space text and the two ways out of the program.
#include "MavoServerApp/Dienstbereich.hpp"

#include <QDesktopServices>
#include <QStringList>
#include <array>
#include <mutex>
#include <utility>

#include "MavoEinrichtung/Dienstorte.hpp"
#include "MavoPlattform/Umgebung.hpp"
#include "MavoServerApp/Dateimanager.hpp"
#include "MavoServerApp/Texte.hpp"

namespace mavo::app {

namespace {

std::mutex sperre;
Dienstbereich::Oeffner adressoeffner;
Dienstbereich::Oeffner dateizeiger;

}  // namespace

// Decimal units (1000 bytes to the KB), as disk makers count: Byte and KB as whole numbers, MB and up with
// one decimal after a German decimal comma, a trailing ",0" left out. Rounded to the nearest; a value that
// rounds up to 1000 of its unit is written in the next one.
QString Dienstbereich::platz(std::optional<std::int64_t> bytes) {
  if (!bytes) return {};
  static constexpr std::array<const char*, 5> einheiten{"Byte", "KB", "MB", "GB", "TB"};
  const bool negativ = *bytes < 0;
  double wert = negativ ? -static_cast<double>(*bytes) : static_cast<double>(*bytes);
  std::size_t stufe = 0;
  while (stufe + 1 < einheiten.size() && wert >= 1000.0) {
    wert /= 1000.0;
    ++stufe;
  }
  // In tenths for the units with a decimal, whole ones below.
  const double faktor = stufe <= 1 ? 1.0 : 10.0;
  auto gerundet = static_cast<long long>(wert * faktor + 0.5);
  if (gerundet >= static_cast<long long>(1000 * faktor) && stufe >= 1 && stufe + 1 < einheiten.size()) {
    ++stufe;
    gerundet = stufe <= 1 ? 1 : 10;
  }
  QString zahl;
  if (stufe <= 1) {
    zahl = QString::number(gerundet);
  } else {
    zahl = QString::number(gerundet / 10);
    if (gerundet % 10 != 0) zahl += QLatin1Char(',') + QString::number(gerundet % 10);
  }
  if (negativ) zahl.prepend(QLatin1Char('-'));
  const auto formatiert = (zahl + QLatin1Char(' ') + QLatin1String(einheiten[stufe])).toStdString();
  return QString::fromStdString(texte().formatiert("%@ frei", {plattform::Formatwert(formatiert)}));
}

QString Dienstbereich::platzText(const QVariant& bytes) {
  if (!bytes.isValid() || bytes.isNull()) return {};
  bool zahl = false;
  const auto wert = bytes.toLongLong(&zahl);
  return zahl ? platz(wert) : QString();
}

QString Dienstbereich::lokalerPfad(const QUrl& adresse) {
  if (!adresse.isLocalFile()) return {};
  auto pfad = adresse.toLocalFile();
  while (pfad.size() > 1 && pfad.endsWith(QLatin1Char('/'))) pfad.chop(1);
  return pfad;
}

QUrl Dienstbereich::dienstprogramm() {
  const auto orte = einrichtung::Dienstorte::aus(plattform::prozessumgebung());
  return QUrl::fromLocalFile(QString::fromStdString(orte.programm.string()));
}

void Dienstbereich::oeffne(const QUrl& adresse) {
  Oeffner oeffner;
  {
    std::lock_guard lock(sperre);
    oeffner = adressoeffner;
  }
  if (oeffner)
    oeffner(adresse);
  else
    QDesktopServices::openUrl(adresse);
}

void Dienstbereich::zeigeDienstprogramm() {
  Oeffner zeiger;
  {
    std::lock_guard lock(sperre);
    zeiger = dateizeiger;
  }
  const auto datei = dienstprogramm();
  if (zeiger)
    zeiger(datei);
  else
    zeigeImDateimanager(datei.toString(QUrl::FullyEncoded));
}

void Dienstbereich::setzeAdressoeffner(Oeffner oeffner) {
  std::lock_guard lock(sperre);
  adressoeffner = std::move(oeffner);
}

void Dienstbereich::setzeDateizeiger(Oeffner zeiger) {
  std::lock_guard lock(sperre);
  dateizeiger = std::move(zeiger);
}

}  // namespace mavo::app
