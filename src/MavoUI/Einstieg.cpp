// The first steps' addresses and rules.
#include "MavoUI/Einstieg.hpp"

#include <QUrl>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Gebietsschema.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Einstellungen.hpp"

#ifndef MAVO_WEBSEITE
#define MAVO_WEBSEITE "https://tarnbek.de"
#endif
#ifndef MAVO_STOREADRESSE
#define MAVO_STOREADRESSE "https://tarnbek.de/app/"
#endif

namespace mavo::ui {

namespace {

std::string webseite() {
  std::string basis = MAVO_WEBSEITE;
  while (!basis.empty() && basis.back() == '/') basis.pop_back();
  return basis;
}

}  // namespace

std::string Einstieg::macAdresse(const std::optional<std::string>& sprache) {
  return webseite() + (sprache == "de" ? "/mac/" : "/en/mac/");
}

std::string Einstieg::macAdresse() {
  return macAdresse(aktuelleSprache());
}

std::optional<std::string> Einstieg::aktuelleSprache() {
  // The locale is held here: the language code points into it.
  const auto ort = plattform::anzeigeort();
  const char* sprache = ort.getLanguage();
  if (sprache == nullptr || *sprache == '\0') return std::nullopt;
  return std::string(sprache);
}

std::string Einstieg::appStoreAdresse() {
  static const std::string adresse = MAVO_STOREADRESSE;
  return adresse;
}

std::string Einstieg::angezeigt(std::string_view adresse) {
  const QUrl url(QString::fromUtf8(adresse.data(), static_cast<qsizetype>(adresse.size())));
  const QString host = url.host(QUrl::FullyEncoded);
  if (host.isEmpty()) return {};
  QString text = host + url.path(QUrl::FullyEncoded);
  qsizetype anfang = 0, ende = text.size();
  while (anfang < ende && text[anfang] == u'/') ++anfang;
  while (ende > anfang && text[ende - 1] == u'/') --ende;
  return text.mid(anfang, ende - anfang).toStdString();
}

QString Einstieg::bereinigt(const QString& text) {
  return QString::fromStdString(model::text::ohneRandLeerzeichen(text.toStdString()));
}

void Einstieg::setzeZuQuellen() {
  Einstellungen::instanz().vorrat().setzeWahrheitswert(zuQuellenSchluessel, true,
                                                       plattform::Voreinstellungen::Schreiben::spaeter);
}

}  // namespace mavo::ui
