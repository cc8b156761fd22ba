// The subtitle-key form's requests and answers.
#include "MavoUI/UntertitelZugang.hpp"

#include <QPointer>

#include "MavoModel/Text.hpp"
#include "MavoUI/Kontext.hpp"
#include "MavoUI/Texte.hpp"

namespace mavo::ui {

namespace {

// Asked afresh for each request, so a model placed or removed later is noticed; nullptr when
// either step has none.
ModellPort* modell() {
  auto* zugang = Kontext::instanz().modell();
  return zugang ? zugang->port() : nullptr;
}

}  // namespace

UntertitelZugang::UntertitelZugang(QObject* eltern) : QObject(eltern) {}

UntertitelZugang::~UntertitelZugang() = default;

void UntertitelZugang::setzeOpensubtitles(const QString& text) {
  setzeEingabe(Anbieter::openSubtitles, text);
}

void UntertitelZugang::setzeSubdl(const QString& text) {
  setzeEingabe(Anbieter::subDL, text);
}

QString UntertitelZugang::statuszeile() const {
  return Texte::t(einerDa() ? QStringLiteral("untertitel.bereit") : QStringLiteral("untertitel.fehlt"));
}

void UntertitelZugang::lade() {
  auto* port = modell();
  // Without a model the settings become absent, which turns both stored flags false and the status
  // line to "untertitel.fehlt".
  if (!port) {
    setzeEinstellungen(std::nullopt);
    return;
  }
  QPointer<UntertitelZugang> selbst(this);
  port->librarySettings([selbst](std::optional<model::LibrarySettings> einstellungen) {
    if (selbst) selbst->setzeEinstellungen(std::move(einstellungen));
  });
}

void UntertitelZugang::hinterlege(Anbieter anbieter) {
  // Copied now, so typing on while the request runs does not change the key that is sent.
  const std::string key = eingabe_[index(anbieter)].toStdString();
  // Set before the request goes out: an answer that comes back at once would otherwise be
  // overwritten by the checking text.
  setzeStand(anbieter, Texte::t(QStringLiteral("untertitel.pruefe")));
  QPointer<UntertitelZugang> selbst(this);
  auto antwort = [selbst, anbieter](const std::string& ergebnis) {
    if (!selbst) return;
    selbst->setzeStand(anbieter, rueckmeldung(ergebnis, anbietername(anbieter)));
    // Only a stored key empties its field; after a refusal or failure the text stays for
    // correction.
    if (ergebnis == "abgelegt") selbst->setzeEingabe(anbieter, QString());
    // Loaded again after every answer, so the stored flags show what the library reports, not what
    // the answer suggests.
    selbst->lade();
  };
  auto* port = modell();
  if (!port) {
    // Takes the same path as a real answer: the failure text appears, the input stays, and lade()
    // clears the settings.
    antwort("fehlgeschlagen");
    return;
  }
  if (anbieter == Anbieter::openSubtitles)
    port->storeOpenSubtitlesKey(key, antwort);
  else
    port->storeSubDLKey(key, antwort);
}

QString UntertitelZugang::rueckmeldung(std::string_view antwort, const QString& anbieter) {
  if (antwort == "abgelegt") return Texte::t(QStringLiteral("untertitel.hinterlegt"));
  if (antwort == "abgelehnt") return Texte::f(QStringLiteral("untertitel.abgelehnt %@"), anbieter);
  return Texte::t(QStringLiteral("untertitel.fehlgeschlagen"));
}

bool UntertitelZugang::eingabeBereit(const QString& text) {
  // Trimming only decides the button: " k " enables it, yet hinterlege sends the blanks too.
  return !model::text::ohneRandLeerzeichen(text.toStdString()).empty();
}

QString UntertitelZugang::anbietername(Anbieter anbieter) {
  return anbieter == Anbieter::openSubtitles ? QStringLiteral("OpenSubtitles") : QStringLiteral("SubDL");
}

void UntertitelZugang::setzeEingabe(Anbieter a, const QString& text) {
  auto& e = eingabe_[index(a)];
  // An equal text emits nothing, so a field bound both ways comes to rest.
  if (e == text) return;
  e = text;
  if (a == Anbieter::openSubtitles)
    emit opensubtitlesChanged();
  else
    emit subdlChanged();
}

void UntertitelZugang::setzeStand(Anbieter a, const QString& text) {
  auto& s = stand_[index(a)];
  // A second refusal still signals, since hinterlege puts the checking text in between.
  if (s == text) return;
  s = text;
  if (a == Anbieter::openSubtitles)
    emit standOSChanged();
  else
    emit standSubDLChanged();
}

void UntertitelZugang::setzeEinstellungen(std::optional<model::LibrarySettings> einstellungen) {
  einstellungen_ = std::move(einstellungen);
  // One signal serves both stored flags and the status line, so it must follow the assignment.
  emit einstellungenChanged();
}

}  // namespace mavo::ui
