// The sequence per primary address: primary, primary with n=1 after 0.8 s, fallback, fallback with n=1
// after 0.8 s, then the placeholder for good.
#include "MavoUI/NetzBildZustand.hpp"

#include <utility>

namespace mavo::ui {

// Decides which address a network image loads next and drives the loader through callbacks and two
// timers. Each load goes out from aktualisiere() with a fresh generation; its result comes back
// through bildGezeigt() or ladenFehlgeschlagen(), and a failure passes to weiter(), which arms the
// pause, moves to the fallback or gives up. stand_ holds a value only while the view is on screen,
// and without it results are ignored.
NetzBildZustand::NetzBildZustand(plattform::Uhr& uhr, Rueckrufe rueckrufe)
    : uhr_(uhr), rueckrufe_(std::move(rueckrufe)) {}

// Inserts the item before the fragment: "a?b=1#c" with 1 becomes "a?b=1&n=1#c", "a" becomes
// "a?n=1", and a bare "a?" needs no "&".
std::string NetzBildZustand::mitVersuch(const std::string& basis, int versuch) {
  const auto raute = basis.find('#');
  std::string vorn = basis.substr(0, raute);
  const std::string hinten = raute == std::string::npos ? std::string() : basis.substr(raute);
  const auto frage = vorn.find('?');
  if (frage == std::string::npos)
    vorn += '?';
  else if (frage + 1 < vorn.size())
    vorn += '&';
  return vorn + "n=" + std::to_string(versuch) + hinten;
}

NetzBildZustand::Adresse NetzBildZustand::aktuelle() const {
  const Adresse& basis = aufErsatz_ ? ersatz_ : url_;
  if (!basis) return std::nullopt;
  if (versuch_ < 1) return basis;
  return mitVersuch(*basis, versuch_);
}

NetzBildZustand::Stand NetzBildZustand::berechne() const {
  if (zeigtPlatzhalter()) return {true, std::nullopt};
  return {false, aktuelle()};
}

void NetzBildZustand::setzeURL(Adresse url) {
  if (url == url_) return;
  url_ = std::move(url);
  versuch_ = 0;
  aufErsatz_ = false;
  aufgegeben_ = false;
  geladen_ = false;
  aktualisiere(true);
}

void NetzBildZustand::setzeErsatzURL(Adresse ersatz) {
  if (ersatz == ersatz_) return;
  ersatz_ = std::move(ersatz);
  aktualisiere();
}

void NetzBildZustand::erscheint() {
  if (sichtbar_) return;
  sichtbar_ = true;
  if (geladen_) {
    // The picture stays on screen: it is shown again, not loaded again.
    stand_ = berechne();
    melde(true);
    return;
  }
  aktualisiere(true);
}

void NetzBildZustand::verschwindet() {
  if (!sichtbar_) return;
  sichtbar_ = false;
  // A pause cut short still counts the attempt.
  if (pause_.aktiv()) {
    pause_.brichAb();
    ++versuch_;
  }
  beendeWache();
  stand_.reset();
  // A late result of the load left behind no longer matches and is dropped.
  ++generation_;
  if (!geladen_ && rueckrufe_.lade) rueckrufe_.lade(std::nullopt, generation_);
}

void NetzBildZustand::aktualisiere(bool neu) {
  if (!sichtbar_) return;
  // With an unchanged target the running load, its watch and its pause go on untouched.
  if (!neu && stand_ == berechne()) return;
  // The failed load leaves the screen: its pause ends early and still counts the attempt.
  if (pause_.aktiv()) {
    pause_.brichAb();
    ++versuch_;
  }
  beendeWache();
  const Stand ziel = berechne();
  stand_ = ziel;
  const auto generation = ++generation_;
  if (ziel.platzhalter) {
    melde(false);
  } else {
    wache_ = uhr_.nach(plattform::Uhr::sekunden(wacheSekunden), [this] {
      wache_ = {};
      // bildGezeigt() leaves the watch running, so the flag decides here whether a picture is
      // missing.
      if (!geladen_) melde(false);
    });
  }
  if (rueckrufe_.lade) rueckrufe_.lade(ziel.adresse, generation);
}

void NetzBildZustand::beendeWache() {
  if (!wache_.aktiv()) return;
  wache_.brichAb();
  if (!geladen_) melde(false);
}

void NetzBildZustand::bildGezeigt(std::uint64_t generation) {
  if (generation != generation_ || !stand_ || stand_->platzhalter) return;
  geladen_ = true;
  melde(true);
}

void NetzBildZustand::ladenFehlgeschlagen(std::uint64_t generation) {
  if (generation != generation_ || !stand_ || stand_->platzhalter || geladen_) return;
  weiter();
}

void NetzBildZustand::weiter() {
  // With a fallback set, versuch_ runs 0, 1 on the primary, then 0, 1 on the fallback; the next
  // failure gives up.
  if (versuch_ >= 1) {
    if (!aufErsatz_ && ersatz_) {
      aufErsatz_ = true;
      versuch_ = 0;
    } else {
      aufgegeben_ = true;
    }
    aktualisiere();
    return;
  }
  pause_ = uhr_.nach(plattform::Uhr::sekunden(pauseSekunden), [this] {
    // Cleared first, since aktualisiere() counts an attempt for a pause still active and would
    // count this one twice.
    pause_ = {};
    ++versuch_;
    aktualisiere();
  });
}

void NetzBildZustand::melde(bool da) {
  if (rueckrufe_.beiAusgang) rueckrufe_.beiAusgang(da);
}

}  // namespace mavo::ui
