// The persisted source list: load, put an unreadable list aside, store and remove entries with their secrets.
#include "MavoQuellen/Quellenliste.hpp"

#include <algorithm>

#include "MavoQuellen/Schluesselbund.hpp"

namespace mavo::quellen {

Quellenliste::Quellenliste(plattform::Voreinstellungen& voreinstellungen)
    : voreinstellungen_(voreinstellungen) {
  lade();
}

void Quellenliste::lade() {
  const std::string s(schluessel);
  if (auto daten = voreinstellungen_.daten(s)) {
    try {
      eintraege_ = model::ausJsonText<std::vector<QuellenEintrag>>(*daten);
      // Ids that drifted apart and came back together: the later entry is the one stored last.
      for (std::size_t i = eintraege_.size(); i-- > 0;) {
        const auto& id = eintraege_[i].id;
        if (std::any_of(eintraege_.begin() + static_cast<std::ptrdiff_t>(i) + 1, eintraege_.end(),
                        [&](const QuellenEintrag& e) { return e.id == id; }))
          eintraege_.erase(eintraege_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    } catch (...) {
      eintraege_.clear();
      legeBeiseite(*daten, true);
    }
  } else if (auto text = voreinstellungen_.text(s)) {
    // Not the form this list writes: unreadable as well, and kept the same way.
    legeBeiseite(*text, false);
  }
}

void Quellenliste::legeBeiseite(const std::string& roh, bool alsDaten) {
  voreinstellungen_.legeBeiseite(std::string(unlesbarSchluessel), roh, alsDaten);
}

void Quellenliste::setzeEintraege(std::vector<QuellenEintrag> neu) {
  const bool anders = neu != eintraege_;
  eintraege_ = std::move(neu);
  sichere();
  if (anders) melde();
}

void Quellenliste::merke(const QuellenEintrag& eintrag, std::string_view geheimnis) {
  if (!geheimnis.empty()) Schluesselbund::speichere(geheimnis, eintrag.id);
  std::erase_if(eintraege_, [&](const QuellenEintrag& e) { return e.id == eintrag.id; });
  melde();
  eintraege_.push_back(eintrag);
  melde();
  sichere();
}

void Quellenliste::entferne(const QuellenEintrag& eintrag) {
  Schluesselbund::loesche(eintrag.id);
  std::erase_if(eintraege_, [&](const QuellenEintrag& e) { return e.id == eintrag.id; });
  melde();
  sichere();
}

void Quellenliste::sichere() {
  try {
    voreinstellungen_.setzeDaten(std::string(schluessel), model::alsJsonText(eintraege_));
  } catch (...) {
    // An entry that cannot be encoded leaves the stored list as it was.
  }
}

std::uint64_t Quellenliste::beobachte(Beobachter beobachter) {
  const auto kennung = naechsteKennung_++;
  beobachter_.emplace(kennung, std::move(beobachter));
  return kennung;
}

void Quellenliste::beendeBeobachtung(std::uint64_t kennung) {
  beobachter_.erase(kennung);
}

void Quellenliste::melde() {
  // A copy: an observer may end its own observation while it is called.
  const auto alle = beobachter_;
  for (const auto& [kennung, b] : alle) b();
}

}  // namespace mavo::quellen
