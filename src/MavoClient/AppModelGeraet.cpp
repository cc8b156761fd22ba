// Device mode: entering and leaving it, cataloguing the source or taking its stored catalogue over, the
// remembered source across launches, and the loopback address a file of the source plays from. Blocking work
// (opening the source, reading and writing the catalogue, judging a file, the loopback bridge) runs on the
// pool; the fields are written on the owner thread.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Sprachen.hpp"
#include "MavoQuellen/Ortsbruecke.hpp"
#include "MavoQuellen/Quellenbau.hpp"
#include "MavoQuellen/Schluesselbund.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"
#include "MavoRemux/UmpackAngebot.hpp"

namespace mavo::client {

namespace {

std::string geraetText(AppModel::GeraetFehler::Fall fall, const std::string& text) {
  switch (fall) {
    case AppModel::GeraetFehler::Fall::behaelter:
      return texte().formatiert("error.geraet.behaelter", {model::text::gross(text)});
    case AppModel::GeraetFehler::Fall::bild:
      return texte().formatiert("error.geraet.bild", {text});
    case AppModel::GeraetFehler::Fall::ton:
      return texte().formatiert("error.geraet.ton", {text});
  }
  return text;
}

// Everything a take-over publishes, read and compared on the pool.
struct Uebernahme {
  Geteilt<std::vector<model::MediaItem>> items;
  Geteilt<model::StoredFacts> facts;
  std::vector<model::GenreSummary> genres;
  api::LibraryOverview overview;
  std::optional<std::string> artworkBase;
  Geteilt<Zahlentabelle> watchFractions;
  Geteilt<Zahlentabelle> watchDates;
  Geteilt<std::vector<model::ContinueEntry>> continueWatching;
};

// "<count>-<seconds since 1970 of the last run, cut toward zero; 0 without one>".
std::string revision(std::size_t anzahl, const std::optional<model::Date>& erfasstAm) {
  std::int64_t sekunden = 0;
  if (erfasstAm)
    sekunden = std::chrono::duration_cast<std::chrono::seconds>(erfasstAm->time_since_epoch()).count();
  return std::to_string(anzahl) + "-" + std::to_string(sekunden);
}

}  // namespace

AppModel::GeraetFehler::GeraetFehler(Fall fall, std::string text)
    : fall_(fall), text_(std::move(text)), beschreibung_(geraetText(fall_, text_)) {}

plattform::Aufgabe<void> AppModel::waehleQuelle(quellen::QuellenEintrag eintrag,
                                                std::optional<std::string> tmdbToken) {
  std::shared_ptr<quellen::Quelle> quelle;
  std::exception_ptr fehler;
  try {
    // Building contacts nothing, so it may run here.
    quelle = quellen::Quellenbau::quelle(eintrag);
  } catch (...) {
    fehler = std::current_exception();
  }
  if (fehler) {
    // The mode stays as it was, and so does the stored id.
    zeigeFehler(fehler);
    co_return;
  }

  client.setzeImmer(nullptr);
  connection.setzeImmer(nullptr);
  // A connect attempt still running applies none of its later results; a library chosen, device mode left
  // or another source entered from now on makes this one give up at its next step.
  const auto versuch = neuerVersuch();
  geraetVersuch_ = versuch;

  // Opening the source needs nothing of the catalogue: it starts now, beside reading the catalogue, and its
  // outcome is taken up once the device state is shown.
  auto oeffnen = [](plattform::Werkbank& bank,
                    std::shared_ptr<quellen::Quelle> q) -> plattform::Aufgabe<void> {
    co_await bank.imPool([q, halt = bank.stopToken()] { q->oeffne(halt); });
  }(bank_, quelle);
  std::shared_ptr<quellen::Geraetekatalog> katalog;
  try {
    katalog = co_await bank_.imPool([eintrag, umgebung = anschluesse_.umgebung] {
      return std::make_shared<quellen::Geraetekatalog>(eintrag, umgebung);
    });
  } catch (...) {
    // Another user's folder where the catalogue belongs.
    fehler = std::current_exception();
  }
  // Superseded before anything was shown: the opening ends by itself, its outcome unused.
  if (!istAktuell(versuch)) co_return;
  if (fehler) {
    // Device mode is not entered; the opening ends by itself.
    zeigeFehler(fehler);
    co_return;
  }
  const Geraetebetrieb zustand{eintrag, katalog, quelle};
  geraet.setzeImmer(zustand);
  merkeQuelle(eintrag.id);
  status.set(Status::connecting(eintrag.name));
  items.set({});
  boxSets.set({});

  try {
    co_await oeffnen;
  } catch (...) {
    fehler = std::current_exception();
  }
  if (!istAktuell(zustand)) co_return;
  if (fehler) {
    // The device state and the stored id stay: a reload may try again.
    zeigeFehler(fehler);
    co_return;
  }

  // The demo library is catalogued at every selection; other sources only until one run has completed.
  if (katalog->istErfasst() && !eintrag.istVorfuehrung())
    co_await geraetKatalogUebernehmen(zustand);
  else
    co_await geraetErfassen(zustand, std::move(tmdbToken));
}

plattform::Aufgabe<void> AppModel::waehleVorfuehrung(std::string name) {
  co_await waehleQuelle(quellen::QuellenEintrag::vorfuehrung(std::move(name)), std::nullopt);
}

plattform::Aufgabe<void> AppModel::geraetErfassen(Geraetebetrieb zustand,
                                                  std::optional<std::string> tmdbToken) {
  // A token passed, even an empty one, wins over the stored one.
  auto token = std::move(tmdbToken);
  if (!token)
    token = co_await bank_.imPool([] { return quellen::Schluesselbund::kennwort(tmdbSchluesselKennung); });
  if (!istAktuell(zustand)) co_return;
  const auto sprachen = plattform::bevorzugteSprachen(anschluesse_.umgebung);
  const std::string sprache = sprachen.empty() ? std::string("en-US") : sprachen.front();
  const auto halt = bank_.stopToken();

  std::exception_ptr fehler;
  if (auto* vorfuehrung = dynamic_cast<quellen::VorfuehrQuelle*>(zustand.quelle.get())) {
    try {
      co_await bank_.imPool(
          [zustand, vorfuehrung, sprache] { zustand.katalog->erfasseVorfuehrung(*vorfuehrung, sprache); });
    } catch (...) {
      fehler = std::current_exception();
    }
    if (!istAktuell(zustand)) co_return;
    if (fehler) {
      zeigeFehler(fehler);
      co_return;
    }
    co_await geraetKatalogUebernehmen(zustand);
    co_return;
  }

  // Reports come from the run's thread; each becomes one owner-thread task, run in the order they came,
  // and only while this state is shown.
  auto melde = [this, zustand](const quellen::Geraetekatalog::Fortschritt& f) {
    bank_.poste([this, zustand, f] {
      if (istAktuell(zustand)) erfassung.set(f);
    });
  };
  const auto anbieter = anschluesse_.erfassungsanbieter ? *anschluesse_.erfassungsanbieter
                                                        : quellen::Erfassungsanbieter::standard();
  try {
    co_await bank_.imPool([zustand, token, sprache, melde, halt, anbieter] {
      zustand.katalog->erfasse(*zustand.quelle, token, sprache, melde, halt, anbieter);
    });
  } catch (...) {
    fehler = std::current_exception();
  }
  if (!istAktuell(zustand)) co_return;
  erfassung.set(std::nullopt);
  if (fehler) {
    // What is shown stays shown.
    zeigeFehler(fehler);
    co_return;
  }
  co_await geraetKatalogUebernehmen(zustand);
}

plattform::Aufgabe<void> AppModel::geraetKatalogUebernehmen(Geraetebetrieb zustand) {
  auto neu = co_await bank_.imPool([zustand, items = items.get(), facts = storedFacts.get(),
                                    anteile = watchFractions.get(), daten = watchDates.get(),
                                    weiter = continueWatching.get()] {
    const auto& katalog = *zustand.katalog;
    auto inhalt = katalog.inhalt();
    Uebernahme u;
    // Counted largest first, as the catalogue gives them.
    u.genres = inhalt.genres();
    const auto anzahl = inhalt.items.size();
    u.overview.libraryID = model::LibraryID::ausText(zustand.eintrag.id).value_or(model::LibraryID());
    u.overview.displayName = zustand.eintrag.name;
    u.overview.volumes = {zustand.eintrag.name};
    u.overview.isComplete = true;
    u.overview.itemCount = static_cast<std::int64_t>(anzahl);
    u.overview.revision = revision(anzahl, inhalt.erfasstAm);
    u.items = Geteilt(std::move(inhalt.items));
    u.items.gleicheAb(items);
    u.facts = Geteilt(std::move(inhalt.facts));
    u.facts.gleicheAb(facts);
    try {
      u.artworkBase = quellen::Ortsbruecke::geteilt().artworkBasis(katalog);
    } catch (...) {
      // No artwork base: the pictures stay away, nothing more.
    }
    u.watchFractions = Geteilt(katalog.watchFractions());
    u.watchFractions.gleicheAb(anteile);
    u.watchDates = Geteilt(katalog.watchDates());
    u.watchDates.gleicheAb(daten);
    u.continueWatching = Geteilt(katalog.weiterschauen());
    u.continueWatching.gleicheAb(weiter);
    return u;
  });
  // A library chosen, device mode left or another source entered meanwhile: none of this is shown.
  if (!istAktuell(zustand)) co_return;

  items.set(std::move(neu.items));
  storedFacts.set(std::move(neu.facts));
  genres.set(std::move(neu.genres));
  boxSets.set({});
  overview.set(std::move(neu.overview));
  artworkBase.set(std::move(neu.artworkBase));
  artworkVersion.aendere([](std::int64_t& v) { ++v; });
  watchFractions.set(std::move(neu.watchFractions));
  watchDates.set(std::move(neu.watchDates));
  continueWatching.set(std::move(neu.continueWatching));
  status.set(Status::ready());
}

bool AppModel::istAktuell(const Geraetebetrieb& zustand) const {
  const auto& g = geraet.get();
  return g && g->katalog == zustand.katalog;
}

void AppModel::leereGeraeteanzeige() {
  geraet.setzeImmer(std::nullopt);
  erfassung.set(std::nullopt);
  merkeQuelle(std::nullopt);
  items.set({});
  storedFacts.set({});
  genres.set({});
  continueWatching.set({});
  watchFractions.set({});
  overview.set(std::nullopt);
  artworkBase.set(std::nullopt);
}

void AppModel::verlasseGeraetebetrieb() {
  // A source still being entered gives up at its next step.
  if (geraetVersuch_ && istAktuell(geraetVersuch_)) neuerVersuch();
  geraetVersuch_ = 0;
  if (geraet.get())
    leereGeraeteanzeige();
  else
    merkeQuelle(std::nullopt);
}

plattform::Aufgabe<void> AppModel::waehleDienst() {
  // Whatever was under way is superseded, also when no library follows.
  neuerVersuch();
  geraetVersuch_ = 0;
  leereGeraeteanzeige();
  status.set(libraries.get().empty() ? Status::searching() : Status::idle());

  if (const auto gewaehlt = selected.get())
    co_await select(*gewaehlt);
  else if (libraries.get().empty())
    startBrowsing();
  else
    co_await select(libraries.get().front().id);
}

plattform::Aufgabe<void> AppModel::stelleQuelleWiederHer(std::vector<quellen::QuellenEintrag> aus,
                                                         std::optional<std::string> tmdbToken,
                                                         std::optional<std::string> vorfuehrungsname) {
  const auto gespeichert = voreinstellungen_.text(aktiveQuelleSchluessel);
  if (!gespeichert) co_return;
  if (*gespeichert == quellen::Vorfuehrung::kennung && vorfuehrungsname) {
    co_await waehleQuelle(quellen::QuellenEintrag::vorfuehrung(*vorfuehrungsname), std::nullopt);
    co_return;
  }
  const auto eintrag = std::find_if(aus.begin(), aus.end(),
                                    [&](const quellen::QuellenEintrag& e) { return e.id == *gespeichert; });
  // No such entry: the stored id stays for a later start.
  if (eintrag == aus.end()) co_return;
  co_await waehleQuelle(*eintrag, std::move(tmdbToken));
}

void AppModel::starte(std::string vorfuehrungsname) {
  if (gestartet_) return;
  gestartet_ = true;
  if (const auto gemerkt = voreinstellungen_.text(aktiveQuelleSchluessel)) {
    // The program keeps no other sources than the demo: any other id could never be entered again and
    // would keep the known libraries from being connected.
    if (*gemerkt == quellen::Vorfuehrung::kennung && vorfuehrungVorhanden())
      begleite(waehleQuelle(quellen::QuellenEintrag::vorfuehrung(std::move(vorfuehrungsname)), std::nullopt),
               "Vorführung wiederherstellen");
    else
      merkeQuelle(std::nullopt);
  }
  startBrowsing();
}

bool AppModel::vorfuehrungVorhanden() {
  const auto ordner = quellen::Vorfuehrung::ordner();
  if (!ordner) return false;
  for (const auto& film : quellen::Vorfuehrung::filme(*ordner)) {
    std::error_code fehler;
    if (std::filesystem::exists(*ordner / film.datei, fehler)) return true;
  }
  return false;
}

plattform::Aufgabe<std::string> AppModel::geraetAdresse(Geraetebetrieb zustand, model::MediaItem item) {
  const quellen::Fund fund(zustand.katalog->quellenpfad(item), item.fileName(), std::nullopt,
                           static_cast<std::uint64_t>(std::max<std::int64_t>(item.fileSize, 0)));

  struct Befund {
    quellen::Eignung eignung = quellen::Eignung::ungeprueft();
    std::vector<remux::UmpackAngebot::Nebendatei> nebendateien;
  };
  auto befund = co_await bank_.imPool([zustand, fund, halt = bank_.stopToken()] {
    Befund b;
    b.eignung = zustand.quelle->pruefe(fund);
    const auto fall = b.eignung.fall();
    if (fall != quellen::Eignung::Fall::spielt && fall != quellen::Eignung::Fall::ungeprueft) return b;
    try {
      for (const auto& neben : zustand.quelle->nebendateien(fund, halt))
        b.nebendateien.push_back(
            {neben.name, fund.name, std::make_shared<quellen::Quellendatei>(zustand.quelle->quelle(neben))});
    } catch (...) {
      // A listing that fails plays the film without side files.
      b.nebendateien.clear();
    }
    return b;
  });

  switch (befund.eignung.fall()) {
    case quellen::Eignung::Fall::behaelter:
      throw GeraetFehler(GeraetFehler::Fall::behaelter, befund.eignung.text());
    case quellen::Eignung::Fall::bild:
      throw GeraetFehler(GeraetFehler::Fall::bild, befund.eignung.text());
    case quellen::Eignung::Fall::ton:
      throw GeraetFehler(GeraetFehler::Fall::ton, befund.eignung.text());
    case quellen::Eignung::Fall::spielt:
    case quellen::Eignung::Fall::ungeprueft:
      // A file that could not be judged is offered all the same.
      break;
  }

  auto datei = std::make_shared<quellen::Quellendatei>(zustand.quelle->quelle(fund));
  // The file by its source object and path: a source entered again is a new object with offers of its own,
  // and an offer keeps its source alive, so the number is never that of another source meanwhile.
  auto name = std::to_string(reinterpret_cast<std::uintptr_t>(zustand.quelle.get())) + "/" + fund.pfad;
  co_return co_await bank_.imPool([name = std::move(name), datei, behaelter = fund.behaelter,
                                   nebendateien = std::move(befund.nebendateien)]() mutable {
    return quellen::Ortsbruecke::geteilt().adresse(name, std::move(datei), behaelter, std::move(nebendateien));
  });
}

void AppModel::wiedergabeEnde(const std::string& adresse) {
  quellen::Ortsbruecke::geteilt().gibFrei(adresse);
}

}  // namespace mavo::client
