// The localisation catalogue: German texts and translations per key, the language choice, module catalogues.
#include "MavoPlattform/Lokalisierung.hpp"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "MavoPlattform/Sprachen.hpp"

namespace mavo::plattform {

namespace {

// Language codes compare in one spelling: lower case, subtags joined by "-".
std::string sprachcode(std::string_view code) {
  std::string aus(code);
  for (char& c : aus) {
    if (c == '_') c = '-';
    // Folds ASCII letters only, so the result does not depend on the process locale: "pt_BR"
    // becomes "pt-br".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return aus;
}

}  // namespace

// Rebuilds the list from scratch, so it has to run after each change to the texts, with sperre_
// held by the caller.
void Lokalisierung::pruefe(Eintrag& e) const {
  e.unbrauchbar.clear();
  auto deutsch = e.texte.find(grundsprache);
  // Without a German text there is nothing to compare with, so translations count as usable until
  // one is entered and the check runs again.
  if (deutsch == e.texte.end()) return;
  auto soll = platzhalter(deutsch->second);
  for (const auto& [sprache, text] : e.texte)
    if (sprache != grundsprache && platzhalter(text) != soll) e.unbrauchbar.push_back(sprache);
}

void Lokalisierung::trageEin(std::initializer_list<Katalogeintrag> eintraege) {
  std::lock_guard lock(sperre_);
  for (const auto& k : eintraege) {
    auto& e = eintraege_[std::string(k.schluessel)];
    e.texte.insert_or_assign(std::string(grundsprache), std::string(k.deutsch));
    // A new German text may carry other placeholders: translations that matched before can drop
    // out, and rejected ones can come back.
    pruefe(e);
  }
}

void Lokalisierung::trageEin(std::string_view schluessel, std::string_view deutsch) {
  // The list overload takes the lock; taking it here too would deadlock, as std::mutex is not
  // recursive.
  trageEin({Katalogeintrag{schluessel, deutsch}});
}

void Lokalisierung::trageKatalogEin(std::string_view json) {
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // line turns into the same error as a wrong root type.
  auto wurzel = nlohmann::json::parse(json, nullptr, false);
  if (wurzel.is_discarded() || !wurzel.is_object()) throw std::runtime_error("Katalog: kein JSON-Objekt");
  auto strings = wurzel.find("strings");
  if (strings == wurzel.end() || !strings->is_object()) throw std::runtime_error("Katalog: ohne \"strings\"");

  // Read everything first, so a damaged catalogue enters nothing.
  std::map<std::string, Eintrag, std::less<>> neu;
  for (auto it = strings->begin(); it != strings->end(); ++it) {
    if (!it->is_object()) throw std::runtime_error("Katalog: Eintrag \"" + it.key() + "\" ist kein Objekt");
    Eintrag e;
    if (auto k = it->find("comment"); k != it->end() && k->is_string()) e.kommentar = k->get<std::string>();
    if (auto l = it->find("localizations"); l != it->end() && l->is_object()) {
      for (auto s = l->begin(); s != l->end(); ++s) {
        if (!s->is_object()) continue;
        auto einheit = s->find("stringUnit");
        if (einheit == s->end() || !einheit->is_object()) continue;
        auto wert = einheit->find("value");
        if (wert == einheit->end() || !wert->is_string()) continue;
        // Two spellings of one language, such as "pt_BR" and "pt-BR", land on the same code, and
        // the one visited later wins.
        e.texte.insert_or_assign(sprachcode(s.key()), wert->get<std::string>());
      }
    }
    // A key without a readable text is entered too and keeps its comment; lookups then find no
    // text for it.
    neu.insert_or_assign(it.key(), std::move(e));
  }

  // Locked only from here on, so parsing does not hold up lookups in other threads.
  std::lock_guard lock(sperre_);
  for (auto& [schluessel, e] : neu) {
    auto& ziel = eintraege_[schluessel];
    // Merged language by language: translations the new catalogue does not mention stay as they
    // were.
    for (auto& [sprache, text] : e.texte) ziel.texte.insert_or_assign(sprache, std::move(text));
    if (e.kommentar) ziel.kommentar = std::move(e.kommentar);
    pruefe(ziel);
  }
}

// The pointer leads into the entry's own map, so it holds only while the caller keeps sperre_.
const std::string* Lokalisierung::suche(const Eintrag& e, const std::vector<std::string>& sprachen) const {
  auto brauchbar = [&](const std::string& sprache) -> const std::string* {
    auto it = e.texte.find(sprache);
    if (it == e.texte.end()) return nullptr;
    if (std::find(e.unbrauchbar.begin(), e.unbrauchbar.end(), sprache) != e.unbrauchbar.end()) return nullptr;
    return &it->second;
  };
  for (const auto& gewuenscht : sprachen) {
    // The tag itself, then shorter and shorter: "pt-br", "pt".
    std::string code = sprachcode(gewuenscht);
    // One wish is shortened to its end before the next is tried: {"pt-BR", "fr"} asks for "pt-br",
    // "pt", "fr" and at last "de". An empty tag is skipped.
    while (!code.empty()) {
      if (const auto* t = brauchbar(code)) return t;
      auto strich = code.rfind('-');
      if (strich == std::string::npos) break;
      code.resize(strich);
    }
  }
  // pruefe never lists German as unusable, so this yields null only when the key has no German
  // text.
  return brauchbar(std::string(grundsprache));
}

std::optional<std::string> Lokalisierung::finde(std::string_view schluessel,
                                                const std::vector<std::string>& sprachen) const {
  std::lock_guard lock(sperre_);
  auto it = eintraege_.find(schluessel);
  if (it == eintraege_.end()) return std::nullopt;
  // The text is copied into the result before the lock is released.
  if (const auto* t = suche(it->second, sprachen)) return *t;
  return std::nullopt;
}

std::optional<std::string> Lokalisierung::finde(std::string_view schluessel) const {
  // sprachen() locks and unlocks before the other overload locks again, so the two never nest; the
  // lookup works on a copy of the list.
  return finde(schluessel, sprachen());
}

std::string Lokalisierung::text(std::string_view schluessel, const std::vector<std::string>& sprachen) const {
  auto t = finde(schluessel, sprachen);
  return t ? std::move(*t) : std::string(schluessel);
}

std::string Lokalisierung::text(std::string_view schluessel) const {
  return text(schluessel, sprachen());
}

std::string Lokalisierung::formatiert(std::string_view schluessel,
                                      std::initializer_list<Formatwert> werte) const {
  return formatiere(text(schluessel), werte);
}

std::optional<std::string> Lokalisierung::kommentar(std::string_view schluessel) const {
  std::lock_guard lock(sperre_);
  auto it = eintraege_.find(schluessel);
  if (it == eintraege_.end()) return std::nullopt;
  // An unknown key and a key without a note give the same empty result.
  return it->second.kommentar;
}

void Lokalisierung::setzeSprachen(std::vector<std::string> sprachen) {
  std::lock_guard lock(sperre_);
  // An empty list also counts as set: lookups then go straight to German instead of to the
  // environment.
  gesetzteSprachen_ = std::move(sprachen);
}

void Lokalisierung::folgeUmgebung() {
  std::lock_guard lock(sperre_);
  gesetzteSprachen_.reset();
}

std::vector<std::string> Lokalisierung::sprachen() const {
  std::lock_guard lock(sperre_);
  if (gesetzteSprachen_) return *gesetzteSprachen_;
  // Reading the variables is cheap; parsing them only when they changed since the last lookup.
  std::string stand;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* w = std::getenv(name);
    // "=" marks a set variable and "-" a missing one, so an empty LANG differs from none. The zero
    // byte after each, which no value can contain, keeps neighbouring values from running
    // together.
    stand += w ? "=" + std::string(w) : std::string("-");
    stand += '\0';
  }
  if (stand != umgebungsstand_) {
    // Runs under sperre_, so it must not call back into this catalogue. The languages are stored
    // before umgebungsstand_, so if reading them throws, the next lookup tries again.
    umgebungssprachen_ = bevorzugteSprachen();
    umgebungsstand_ = std::move(stand);
  }
  return umgebungssprachen_;
}

Lokalisierung& katalog() {
  // Built on the first call, which the language makes safe across threads, so lookups during
  // static initialisation work too.
  static Lokalisierung einziger;
  return einziger;
}

std::string lokalisiert(std::string_view schluessel) {
  return katalog().text(schluessel);
}

void Modulkatalog::stelleBereit() const {
  // Threads arriving during the first call wait until the catalogue is entered. The exception is
  // caught inside because one leaving call_once would leave the flag unset, and each lookup would
  // parse the damaged text again.
  std::call_once(einmal_, [this] {
    // A damaged catalogue is a build fault that the module's tests catch; the application then shows keys.
    try {
      katalog().trageKatalogEin(json_);
    } catch (const std::exception&) {
    }
  });
}

std::string Modulkatalog::text(std::string_view schluessel) const {
  stelleBereit();
  // The lookup goes to the shared catalogue, so keys entered by other modules are found here as
  // well.
  return katalog().text(schluessel);
}

std::optional<std::string> Modulkatalog::finde(std::string_view schluessel) const {
  stelleBereit();
  return katalog().finde(schluessel);
}

std::string Modulkatalog::formatiert(std::string_view schluessel,
                                     std::initializer_list<Formatwert> werte) const {
  stelleBereit();
  return katalog().formatiert(schluessel, werte);
}

}  // namespace mavo::plattform
