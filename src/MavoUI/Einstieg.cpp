// The first steps' addresses and rules.
#include "MavoUI/Einstieg.hpp"

#include <QJSEngine>
#include <QUrl>
#include <algorithm>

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
  // The page of the program for this platform, not of the one for the other desktop.
  return webseite() + (sprache == "de" ? "/linux/" : "/en/linux/");
}

std::string Einstieg::macAdresse() {
  return macAdresse(aktuelleSprache());
}

std::optional<std::string> Einstieg::aktuelleSprache() {
  // The locale is held here: the language code points into it.
  const auto ort = plattform::anzeigeort();
  const char* sprache = ort.getLanguage();
  // A locale without a language yields an empty code. It is reported as none, which macAdresse
  // answers with the English page.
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
  // Text without a scheme, such as "tarnbek.de/linux", parses as a path alone, so it has no host
  // and gives an empty result.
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

std::optional<Einstieg::Adresse> Einstieg::zerlegt(const QString& text) {
  QString rest = bereinigt(text);
  if (const auto schema = rest.indexOf(QStringLiteral("://")); schema >= 0) rest = rest.mid(schema + 3);
  for (const QChar ende : {u'/', u'?', u'#'})
    if (const auto stelle = rest.indexOf(ende); stelle >= 0) rest.truncate(stelle);
  // Path, query and fragment are already gone, so an "@" in them cannot pass for the end of the
  // user part. The last "@" counts, so "a@b@nas" leaves "nas".
  if (const auto benutzer = rest.lastIndexOf(u'@'); benutzer >= 0) rest = rest.mid(benutzer + 1);

  // The port after the host's last colon, when it is one.
  const auto portAus = [](QStringView ziffern) -> std::optional<int> {
    // At most five digits keeps the number well within int; 99999 still gets this far and fails
    // the range check.
    if (ziffern.isEmpty() || ziffern.size() > 5) return std::nullopt;
    // Checked by hand because toInt would also accept a sign, as in "+80".
    for (const QChar z : ziffern)
      if (z < u'0' || z > u'9') return std::nullopt;
    const int port = ziffern.toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
  };
  Adresse adresse;
  if (rest.startsWith(u'[')) {
    const auto zu = rest.indexOf(u']');
    if (zu > 0 && rest.size() > zu + 1 && rest[zu + 1] == u':') {
      // For "[::1]:17847", zu is 4: the port is read from index 6 and the host keeps its brackets
      // as "[::1]".
      if (const auto port = portAus(QStringView(rest).mid(zu + 2))) {
        adresse.port = *port;
        rest.truncate(zu + 1);
      }
    }
  } else if (rest.count(u':') == 1) {
    // Exactly one colon can separate a port; "::1" has two and stays whole with the default port.
    const auto doppelpunkt = rest.indexOf(u':');
    if (const auto port = portAus(QStringView(rest).mid(doppelpunkt + 1))) {
      adresse.port = *port;
      rest.truncate(doppelpunkt);
    }
  }
  // Also reached by ":8080", whose valid port is cut off and leaves no host.
  if (rest.isEmpty()) return std::nullopt;
  adresse.host = rest.toStdString();
  return adresse;
}

QString Einstieg::gekuerzt(const QString& text, qsizetype hoechstens) {
  // Below 3 the split could leave no characters at the end, and the surrogate check would then
  // index past the word.
  hoechstens = std::max<qsizetype>(hoechstens, 3);
  QString aus;
  qsizetype anfang = 0;
  while (anfang < text.size()) {
    qsizetype ende = anfang;
    while (ende < text.size() && !text[ende].isSpace()) ++ende;
    const QStringView wort = QStringView(text).mid(anfang, ende - anfang);
    if (wort.size() > hoechstens) {
      // Cut between characters, never inside a surrogate pair.
      qsizetype vorn = (hoechstens - 1) * 2 / 3;
      if (wort[vorn].isLowSurrogate()) --vorn;
      // Taken from what the front left over: for 60, 39 in front, "…" and 20 behind. A front
      // shortened by a surrogate pair gives its place to the end; a shortened end makes the result
      // one shorter.
      qsizetype hinten = hoechstens - 1 - vorn;
      if (wort[wort.size() - hinten].isLowSurrogate()) --hinten;
      aus += wort.left(vorn);
      aus += u'…';
      aus += wort.right(hinten);
    } else {
      aus += wort;
    }
    while (ende < text.size() && text[ende].isSpace()) aus += text[ende++];
    anfang = ende;
  }
  return aus;
}

Einstieg& Einstieg::instanz() {
  static Einstieg* einzige = new Einstieg;
  return *einzige;
}

Einstieg* Einstieg::create(QQmlEngine*, QJSEngine*) {
  auto* e = &instanz();
  // The instance lives as long as the process, so the QML engine must not delete it.
  QJSEngine::setObjectOwnership(e, QJSEngine::CppOwnership);
  return e;
}

void Einstieg::setzeGewartet(bool gewartet) {
  if (gewartet == gewartet_) return;
  gewartet_ = gewartet;
  emit gewartetChanged();
}

void Einstieg::setzeZuQuellen() {
  // Uses the store Einstellungen currently holds, so one put in through nutze receives the flag
  // too.
  Einstellungen::instanz().vorrat().setzeWahrheitswert(zuQuellenSchluessel, true,
                                                       plattform::Voreinstellungen::Schreiben::spaeter);
  emit instanz().zuQuellenGewaehlt();
}

void Einstieg::zumDienst() {
  emit instanz().zumDienstGewaehlt();
}

}  // namespace mavo::ui
