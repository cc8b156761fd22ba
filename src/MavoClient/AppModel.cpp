// The client model's state: construction with its seams, the stored known libraries, the attempt token and
// the German texts of errors.
#include "MavoClient/AppModel.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "MavoClient/Texte.hpp"
#include "MavoModel/Json.hpp"
#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoTransport/TransportError.hpp"

namespace mavo::client {

namespace {

AppModel::Anschluesse geprueft(AppModel::Anschluesse a) {
  if (!a.ausfuehrer) throw std::invalid_argument("AppModel braucht einen Ausführer für seinen Faden.");
  return a;
}

bool istDecodierfehler(const std::exception& fehler) {
  return dynamic_cast<const model::DecodingError*>(&fehler) ||
         dynamic_cast<const nlohmann::json::exception*>(&fehler);
}

std::string unbekannterFehler() {
  static std::once_flag einmal;
  std::call_once(einmal, [] { plattform::katalog().trageEin("error.unknown", "Unbekannter Fehler."); });
  return plattform::lokalisiert("error.unknown");
}

}  // namespace

AppModel::AppModel(Anschluesse anschluesse)
    : anschluesse_(geprueft(std::move(anschluesse))),
      eigenerPool_(anschluesse_.pool ? nullptr : std::make_unique<plattform::Arbeiterpool>()),
      pool_(anschluesse_.pool ? *anschluesse_.pool : *eigenerPool_),
      voreinstellungen_(anschluesse_.voreinstellungen ? *anschluesse_.voreinstellungen
                                                      : plattform::Voreinstellungen::standard()),
      uhr_(anschluesse_.uhr),
      browser_(anschluesse_.suche ? anschluesse_.suche : Bibliothekssuche::imNetz()),
      bank_(anschluesse_.ausfuehrer, pool_) {
  loadStored();
  shelfPreferences.set(gesicherteAnordnung());
}

AppModel::~AppModel() {
  // First of all: no coroutine of this model may run again, and no pool work may outlive it. What the user
  // asked for before (reports, marks, changes) still goes out, within a few seconds.
  const bool alles = bank_.beende(std::chrono::steady_clock::now() + plattform::Werkbank::zusagefrist);
  beendeSuche();
  // What this model changed is on disk once it is gone.
  voreinstellungen_.schreibeAusstehende();
  // Work that outlived its bound holds a thread of the model's own pool, whose destructor would wait for it:
  // the pool is left to it (the process is ending, and knows it must not wait either).
  if (!alles && eigenerPool_) static_cast<void>(eigenerPool_.release());
}

void AppModel::loadStored() {
  const std::string schluessel = knownLibrariesSchluessel;
  if (auto daten = voreinstellungen_.daten(schluessel)) {
    try {
      libraries.set(model::ausJsonText<std::vector<model::KnownLibrary>>(*daten));
    } catch (...) {
      // The list starts empty and the next save replaces the stored one: keep its bytes first.
      voreinstellungen_.legeBeiseite(knownLibrariesUnlesbarSchluessel, *daten, true);
    }
  } else if (auto text = voreinstellungen_.text(schluessel)) {
    // Not the form this list is written in: unreadable as well, and kept the same way.
    voreinstellungen_.legeBeiseite(knownLibrariesUnlesbarSchluessel, *text, false);
  }
}

void AppModel::persist() {
  std::string daten;
  try {
    daten = model::alsJsonText(libraries.get());
  } catch (...) {
    // Nothing stored; the list in memory stays.
    return;
  }
  speichereDaten(knownLibrariesSchluessel, daten);
}

void AppModel::speichereDaten(const std::string& schluessel, std::string_view daten) {
  voreinstellungen_.setzeDaten(schluessel, daten, plattform::Voreinstellungen::Schreiben::spaeter);
}

void AppModel::merkeQuelle(std::optional<std::string> kennung) {
  using plattform::Voreinstellungen;
  if (kennung)
    voreinstellungen_.setzeText(aktiveQuelleSchluessel, *kennung, Voreinstellungen::Schreiben::spaeter);
  else
    voreinstellungen_.entferne(aktiveQuelleSchluessel, Voreinstellungen::Schreiben::spaeter);
}

ShelfPreferences AppModel::gesicherteAnordnung() const {
  auto daten = voreinstellungen_.daten(shelfPreferencesSchluessel);
  if (!daten) return {};
  try {
    return ShelfPreferences::ausJson(model::parse(*daten));
  } catch (...) {
    // A wrong type or an unknown row kind: the whole default.
    return {};
  }
}

plattform::Uhr& AppModel::uhr() {
  if (!uhr_) uhr_ = std::make_shared<plattform::Systemuhr>(anschluesse_.ausfuehrer);
  return *uhr_;
}

std::uint64_t AppModel::neuerVersuch() {
  const auto versuch = laufenderVersuch_.get() + 1;
  laufenderVersuch_.set(versuch);
  return versuch;
}

void AppModel::protokolliere(const std::string& zeile) const {
  if (anschluesse_.protokoll) {
    anschluesse_.protokoll(zeile);
    return;
  }
  // No log of our own: standard error only when the environment asks for it (its presence counts).
  if (!anschluesse_.umgebung || !anschluesse_.umgebung(protokollVariable)) return;
  std::fprintf(stderr, "Mavo Pro: %s\n", zeile.c_str());
}

bool AppModel::istUnlesbar(std::exception_ptr fehler) {
  if (!fehler) return false;
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    return istDecodierfehler(e);
  } catch (...) {
    return false;
  }
}

void AppModel::zeigeFehler(std::exception_ptr fehler) {
  status.set(Status::failed(describe(fehler), istUnlesbar(fehler)));
  if (auto angabe = technischeAngabe(fehler)) protokolliere(*angabe);
}

std::string AppModel::protokolltext(std::exception_ptr fehler) {
  return technischeAngabe(fehler).value_or(describe(fehler));
}

void AppModel::unerwartet(std::string_view wobei, std::exception_ptr fehler) {
  protokolliere(std::string(wobei) + ": " + protokolltext(fehler));
  status.set(Status::failed(describe(fehler), istUnlesbar(fehler)));
}

plattform::Aufgabe<void> AppModel::begleite(plattform::Aufgabe<void> aufgabe, std::string wobei) {
  std::exception_ptr fehler;
  try {
    co_await aufgabe;
  } catch (...) {
    fehler = std::current_exception();
  }
  if (fehler) unerwartet(wobei, fehler);
}

std::string AppModel::describe(const std::exception& fehler) {
  if (const auto* t = dynamic_cast<const transport::TransportError*>(&fehler))
    // Looked up now, so the text follows the current language.
    return transport::TransportError::beschreibung(t->fall(), t->status(), t->expected(), t->found());
  // The decoder's own words are English and name coding paths: the window says what happened, the log how.
  if (istDecodierfehler(fehler)) return texte().text("error.undecodable");
  return fehler.what();
}

std::optional<std::string> AppModel::technischeAngabe(std::exception_ptr fehler) {
  if (!fehler) return std::nullopt;
  try {
    std::rethrow_exception(fehler);
  } catch (const model::DecodingError& e) {
    return "Nicht lesbar: " + (e.pfad().empty() ? std::string() : e.pfad() + ": ") + e.what();
  } catch (const nlohmann::json::exception& e) {
    return std::string("Nicht lesbar: ") + e.what();
  } catch (...) {
    return std::nullopt;
  }
}

std::string AppModel::describe(std::exception_ptr fehler) {
  if (!fehler) return unbekannterFehler();
  try {
    std::rethrow_exception(fehler);
  } catch (const std::exception& e) {
    return describe(e);
  } catch (...) {
    return unbekannterFehler();
  }
}

}  // namespace mavo::client
