// The key handover's sender: receivers from DNS-SD browse results, and delivery along their routes.
#include "MavoQuellen/Schluesselversand.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <tuple>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::quellen {

namespace {

using Uebergabe = Schluesseluebergabe;
using plattform::DnsSdEndpunkt;

// Names from the network end up on screen: invalid UTF-8 becomes U+FFFD.
std::string gueltigesUtf8(const std::string& roh) {
  return model::text::utf8(model::text::codepunkte(roh));
}

}  // namespace

// The key is part of the id, so two receivers that share a name but hold different keys stay
// distinct. Base64 contains no "|", so the last "|" always separates name from key, even if the
// name has one.
std::string Schluesselempfaenger::id() const {
  return name + "|" + plattform::base64(oeffentlicherSchluessel);
}

namespace detail {

// Works in passes: group the browse results by service, display name and key, turn each group into
// a receiver with its routes, flag names that occur with different keys, then sort by name. A
// result without a usable record yields no receiver but still counts as a sighting of its service.
std::vector<Schluesselempfaenger> empfaengerAus(const std::vector<plattform::DnsSdErgebnis>& menge) {
  using Dienst = std::tuple<std::string, std::string, std::string>;  // instance name, type, domain
  struct Gruppe {
    std::string name;
    Daten schluessel;
    std::vector<int> schnittstellen;
  };
  // Avahi reports a service once per interface and protocol; one receiver is one service with one record.
  std::map<std::tuple<Dienst, std::string, Daten>, Gruppe> gruppen;
  // The map iterates in key order, so this list keeps the order in which the groups first
  // appeared.
  std::vector<std::tuple<Dienst, std::string, Daten>> reihenfolge;
  std::map<Dienst, std::vector<int>> gesehen;
  auto merke = [](std::vector<int>& liste, int s) {
    if (std::find(liste.begin(), liste.end(), s) == liste.end()) liste.push_back(s);
  };

  for (const auto& e : menge) {
    Dienst dienst{e.endpunkt.name, e.endpunkt.typ, e.endpunkt.domaene};
    // Recorded before the checks below, so `gesehen` also holds interfaces whose record is missing
    // or rejected. The route choice further down compares against this full set.
    merke(gesehen[dienst], e.endpunkt.schnittstelle);
    if (!e.txt) continue;
    // A missing version compares unequal too, so such a record is skipped.
    if (e.txt->wert(Uebergabe::txtVersion) != std::string(Uebergabe::version)) continue;
    auto pk = e.txt->wert(Uebergabe::txtSchluessel);
    if (!pk) continue;
    auto text = plattform::ausBase64(*pk);
    // Only 32-byte keys enter the list, the one length X25519Oeffentlich::ausRoh accepts when
    // sending.
    if (!text || text->size() != 32) continue;
    const Daten schluessel(text->begin(), text->end());
    auto name = e.txt->wert(Uebergabe::txtName);
    std::string anzeige = name ? gueltigesUtf8(*name) : std::string(Schluesselversand::ersatzname);

    auto schluesselGruppe = std::tuple{dienst, anzeige, schluessel};
    auto [it, neu] = gruppen.try_emplace(schluesselGruppe, Gruppe{anzeige, schluessel, {}});
    if (neu) reihenfolge.push_back(schluesselGruppe);
    merke(it->second.schnittstellen, e.endpunkt.schnittstelle);
  }

  std::vector<Schluesselempfaenger> liste;
  for (const auto& s : reihenfolge) {
    const auto& g = gruppen.at(s);
    const auto& dienst = std::get<0>(s);
    auto gebunden = [&](int schnittstelle) {
      return DnsSdEndpunkt{std::get<0>(dienst), std::get<1>(dienst), std::get<2>(dienst), schnittstelle, -1};
    };
    Schluesselempfaenger r;
    r.name = g.name;
    r.oeffentlicherSchluessel = g.schluessel;
    auto schnittstellen = g.schnittstellen;
    std::sort(schnittstellen.begin(), schnittstellen.end());
    auto alle = gesehen.at(dienst);
    std::sort(alle.begin(), alle.end());
    // If the group covers every interface the service was seen on, the main route needs no binding
    // (-1) and the single interfaces become fallbacks: seen on 2 and 3, group on 2 and 3 gives -1,
    // then 2, then 3. If another group holds 3, this one gets 2 alone.
    if (schnittstellen == alle) {
      r.endpunkt = gebunden(-1);
    } else {
      // Another device answers under the same instance name elsewhere: only this one's interfaces lead here.
      r.endpunkt = gebunden(schnittstellen.front());
      schnittstellen.erase(schnittstellen.begin());
    }
    for (int s2 : schnittstellen) {
      // A negative interface means unbound and would only repeat the main route.
      if (s2 >= 0) r.ausweichwege.push_back(gebunden(s2));
    }
    liste.push_back(std::move(r));
  }

  // Compares every pair in both directions, so each receiver involved is flagged. The same name
  // with the same key, as from two services, is not ambiguous.
  for (auto& a : liste) {
    for (const auto& b : liste) {
      if (a.name == b.name && a.oeffentlicherSchluessel != b.oeffentlicherSchluessel) a.mehrdeutig = true;
    }
  }

  std::vector<std::pair<std::u32string, Schluesselempfaenger>> sortiert;
  // `std::move(r)` is only a cast here; the pair is built after both arguments are evaluated, so
  // `r.name` is still intact when the sort key is computed.
  for (auto& r : liste)
    sortiert.emplace_back(model::text::codepunkte(model::text::nfc(r.name)), std::move(r));
  // Stable, so receivers with equal names keep their order of first appearance.
  std::stable_sort(sortiert.begin(), sortiert.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Schluesselempfaenger> ergebnis;
  for (auto& [schluessel, r] : sortiert) ergebnis.push_back(std::move(r));
  return ergebnis;
}

}  // namespace detail

// ---- The live list ---------------------------------------------------------------------------------------

struct Empfaengersuche::Kanal {
  std::mutex sperre;
  std::condition_variable_any signal;
  // Holds only the newest list: a reader that falls behind skips intermediate ones.
  std::optional<std::vector<Schluesselempfaenger>> neueste;
  bool beendet = false;
  std::shared_ptr<plattform::DnsSdSuche> suche;
};

Empfaengersuche::Empfaengersuche(std::shared_ptr<Kanal> kanal) : kanal_(std::move(kanal)) {}

Empfaengersuche::~Empfaengersuche() {
  if (!kanal_) return;
  std::shared_ptr<plattform::DnsSdSuche> suche;
  {
    std::lock_guard lock(kanal_->sperre);
    kanal_->beendet = true;
    // Taken out under the lock but destroyed after it. The reset waits for the browse's thread,
    // whose callback may itself be waiting for `sperre`; holding it here would deadlock.
    suche = std::move(kanal_->suche);
  }
  suche.reset();  // cancels and waits for the browse's thread
}

std::optional<std::vector<Schluesselempfaenger>> Empfaengersuche::naechste(std::stop_token halt) {
  std::unique_lock lock(kanal_->sperre);
  // Waits with the stop token, so a stop request wakes it without a notify. A stop wins over a
  // waiting list, while a list that arrived before the browse failed is still delivered before the
  // end is reported.
  kanal_->signal.wait(lock, halt, [&] { return kanal_->neueste.has_value() || kanal_->beendet; });
  if (halt.stop_requested()) {
    kanal_->beendet = true;
    auto suche = std::move(kanal_->suche);
    lock.unlock();
    suche.reset();
    return std::nullopt;
  }
  if (kanal_->neueste) {
    auto liste = std::move(*kanal_->neueste);
    // Moving out of the value leaves the optional engaged; without the reset the next call would
    // return at once with a moved-from list.
    kanal_->neueste.reset();
    return liste;
  }
  return std::nullopt;
}

Empfaengersuche Schluesselversand::suche() {
  auto kanal = std::make_shared<Empfaengersuche::Kanal>();
  // The channel owns the browse, and the browse owns these callbacks. A strong pointer in them
  // would close a cycle and keep both alive.
  std::weak_ptr<Empfaengersuche::Kanal> schwach = kanal;
  plattform::DnsSdSuche::Rueckrufe rueckrufe;
  rueckrufe.ergebnisse = [schwach](const std::vector<plattform::DnsSdErgebnis>& menge) {
    auto k = schwach.lock();
    if (!k) return;
    // Built before taking the lock, so a reader is not held up by the grouping and sorting.
    auto liste = detail::empfaengerAus(menge);
    std::lock_guard lock(k->sperre);
    if (k->beendet) return;
    k->neueste = std::move(liste);
    k->signal.notify_all();
  };
  rueckrufe.gescheitert = [schwach](const plattform::DnsSdFehler&) {
    auto k = schwach.lock();
    if (!k) return;
    std::lock_guard lock(k->sperre);
    // The error itself is dropped; the reader sees only the end, as an empty result.
    k->beendet = true;
    k->signal.notify_all();
  };
  auto suche =
      std::make_shared<plattform::DnsSdSuche>(std::string(Uebergabe::dienstart), std::move(rueckrufe));
  {
    std::lock_guard lock(kanal->sperre);
    kanal->suche = std::move(suche);
  }
  return Empfaengersuche(kanal);
}

// ---- Sending ---------------------------------------------------------------------------------------------

void Schluesselversand::sende(std::string_view geheimnis, const Schluesselempfaenger& an,
                              std::string_view code) {
  if (an.mehrdeutig) throw Uebergabe::Fehler(Uebergabe::Fehler::Fall::mehrdeutig);
  auto schluessel = X25519Oeffentlich::ausRoh(an.oeffentlicherSchluessel);
  // Sealed once, before any connection: every route below carries the same frame.
  auto sendung = Uebergabe::versiegle(geheimnis, schluessel, code);
  auto text = model::alsText(sendung.alsJson());
  // The receiver refuses longer frames; better to say so here than to send what must fail.
  if (text.size() > Uebergabe::hoechsteRahmenlaenge)
    throw Uebergabe::Fehler(Uebergabe::Fehler::Fall::zuGross);
  const auto rahmen = Uebergabe::rahmen({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});

  std::vector<Endpunkt> wege{an.endpunkt};
  wege.insert(wege.end(), an.ausweichwege.begin(), an.ausweichwege.end());
  std::exception_ptr letzter;
  // Tries the routes in order, each on a fresh connection. Connecting, writing and reading the
  // answer have 8 seconds each, so a silent route can cost about 24 seconds before the next one
  // starts.
  for (const auto& weg : wege) {
    Verbindung verbindung(weg);
    try {
      Uebergabe::warteAufBereit(verbindung, Uebergabe::bereitFrist);
      Uebergabe::sende(rahmen, verbindung);
      auto antwort = Uebergabe::empfange(verbindung, 1, Uebergabe::lesefrist);
      verbindung.abbrechen();
      if (antwort[0] == Uebergabe::antwortAngenommen) return;
      // Caught just below and thrown on: a refusal is the receiver's decision and ends the
      // delivery, whereas a connection failure moves on to the next route.
      throw Uebergabe::Fehler(Uebergabe::Fehler::Fall::abgelehnt);
    } catch (const Uebergabe::Fehler& f) {
      verbindung.abbrechen();
      if (f.fall() == Uebergabe::Fehler::Fall::abgelehnt) throw;
      letzter = std::current_exception();
    } catch (const std::system_error& e) {
      // The system's text is English and technical; the user reads what went wrong in German.
      verbindung.abbrechen();
      letzter = std::make_exception_ptr(Netzfehler(e.code()));
    } catch (const std::exception&) {
      verbindung.abbrechen();
      letzter = std::current_exception();
    }
  }
  // Reached only when every route failed. `wege` holds at least the main endpoint, so `letzter` is
  // set; the caller sees the last route's failure, not the earlier ones.
  std::rethrow_exception(letzter);
}

}  // namespace mavo::quellen
