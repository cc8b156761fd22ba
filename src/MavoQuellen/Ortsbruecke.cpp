// The playback bridge and the artwork offer.
#include "MavoQuellen/Ortsbruecke.hpp"

#include <charconv>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Orte.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Durchreiche.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace mavo::quellen {

namespace {

// A whole decimal integer with an optional sign, within the signed 64-bit range.
std::optional<std::int64_t> ganzzahl(std::string_view text) {
  // from_chars accepts a minus but no plus, so the plus is removed by hand. "+5" gives 5, while
  // "+-5" must be refused here because the remaining "-5" would parse.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  std::int64_t wert = 0;
  auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  // Empty text and overflow report an error; trailing characters, as in "5x", show in an end
  // pointer that stops short.
  if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
  return wert;
}

remux::Ortsdienst::Antwort nichtGefunden() {
  remux::Ortsdienst::Antwort a;
  a.status = 404;
  a.inhaltstyp = "text/plain";
  return a;
}

}  // namespace

// ---- Artwork offer
// -------------------------------------------------------------------------------------------

std::optional<std::string> ArtworkAngebot::dateiname(const std::string& pfad) {
  const auto t = plattform::stuecke(pfad, '/');
  // The shortest valid path has three parts, as in "artwork/movie/<key>", which also makes the
  // accesses to t[1] and t[2] below valid.
  if (t.size() < 3 || t[0] != "artwork") return std::nullopt;
  for (const auto& teil : t)
    if (teil == "." || teil == "..") return std::nullopt;
  const auto key = t[2];
  // Stricter than the check on whole parts: the key becomes part of a file name, so ".." is
  // refused anywhere inside it.
  if (key.find("..") != std::string_view::npos) return std::nullopt;

  const auto art = t[1];
  if (art == "movie" && t.size() == 3) return Geraetekatalog::filmplakat(key);
  if (art == "movie" && t.size() == 4 && t[3] == "backdrop") return Geraetekatalog::filmhintergrund(key);
  if (art == "series" && t.size() == 3) return Geraetekatalog::serienplakat(key);
  if (art == "series" && t.size() == 4 && t[3] == "backdrop") return Geraetekatalog::serienhintergrund(key);
  if (art == "episode" && t.size() == 5) {
    // Both numbers must parse. "artwork/episode/k/3/7" leads to "folge-k-s03e07.jpg", since
    // folgenbild pads to two digits.
    auto staffel = ganzzahl(t[3]), folge = ganzzahl(t[4]);
    if (staffel && folge) return Geraetekatalog::folgenbild(key, *staffel, *folge);
  }
  return std::nullopt;
}

remux::Ortsdienst::Antwort ArtworkAngebot::antwort(const std::string& pfad,
                                                   std::optional<remux::Ortsdienst::Bereich> bereich) {
  // An unknown path, an image that cannot be read and an exception on the way all end in the same
  // 404, so no exception derived from std::exception leaves the offer.
  try {
    auto name = dateiname(pfad);
    if (!name) return nichtGefunden();
    auto daten = plattform::liesGanz(ordner_ / *name);
    if (!daten) return nichtGefunden();
    return remux::UmpackAngebot::ausschnitt(remux::Bytes::aus(*daten), bereich, "image/jpeg");
  } catch (const std::exception&) {
    return nichtGefunden();
  }
}

// ---- Bridge
// --------------------------------------------------------------------------------------------------

Ortsbruecke& Ortsbruecke::geteilt() {
  // Never destroyed: offers live as long as the process.
  static auto* bruecke = new Ortsbruecke();
  return *bruecke;
}

// Only creates the service; it starts with the first address asked for. A given starter replaces
// the plain call to starte().
Ortsbruecke::Ortsbruecke(Starter starter)
    : dienst_(std::make_unique<remux::Ortsdienst>()),
      starter_(starter ? std::move(starter) : Starter([](remux::Ortsdienst& d) { d.starte(); })) {}

// Starts the service at most once at a time. The first caller leaves a shared future and runs the
// starter without the lock; callers arriving meanwhile wait on that future and get the same result
// or exception. After success gestartet_ short-circuits every later call.
void Ortsbruecke::starteDienst() {
  std::shared_future<void> start;
  std::optional<std::promise<void>> meiner;
  {
    std::lock_guard s(sperre_);
    if (gestartet_) return;
    if (!laufenderStart_.valid()) {
      // Holding a promise marks this call as the one that does the starting; the others only copy
      // the future.
      meiner.emplace();
      laufenderStart_ = meiner->get_future().share();
    }
    start = laufenderStart_;
  }
  if (meiner) {
    try {
      starter_(*dienst_);
      std::lock_guard s(sperre_);
      gestartet_ = true;
      laufenderStart_ = {};
      meiner->set_value();
    } catch (...) {
      // A half-started server (a listener without a port) would answer every later start at once.
      dienst_->stoppe();
      {
        std::lock_guard s(sperre_);
        // Clearing the future lets a later call try again, while those already waiting keep their
        // own copy and receive this failure. It comes after stoppe(), so no new attempt begins
        // while the service is still being stopped.
        laufenderStart_ = {};
      }
      meiner->set_exception(std::current_exception());
    }
  }
  // Rethrows a failed start, for the starting caller as well as the waiting ones.
  start.get();
}

// Each call makes an offer under a new key and records nothing, so the address is not shared and
// gibFrei() ignores it.
std::string Ortsbruecke::adresse(std::shared_ptr<const remux::Datenquelle> quelle,
                                 const std::string& behaelter,
                                 std::vector<remux::UmpackAngebot::Nebendatei> nebendateien) {
  starteDienst();
  return biete(std::move(quelle), behaelter, std::move(nebendateien), remux::Ortsdienst::neuerSchluessel());
}

// Shares one offer per `datei` and counts its users. With an offer in place, the source, container
// and side files passed in go unused. Each successful call needs one gibFrei() with the returned
// address.
std::string Ortsbruecke::adresse(const std::string& datei, std::shared_ptr<const remux::Datenquelle> quelle,
                                 const std::string& behaelter,
                                 std::vector<remux::UmpackAngebot::Nebendatei> nebendateien) {
  starteDienst();
  {
    std::lock_guard s(sperre_);
    if (auto it = dateiangebote_.find(datei); it != dateiangebote_.end()) {
      ++it->second.nutzer;
      return it->second.adresse;
    }
  }
  // Made without the lock: preparing a repackaged file reads its head from the source.
  const auto schluessel = remux::Ortsdienst::neuerSchluessel();
  auto url = biete(std::move(quelle), behaelter, std::move(nebendateien), schluessel);
  std::lock_guard s(sperre_);
  // Enters with a count of 0 because the increment below serves both outcomes: a new offer reaches
  // 1, and a call that lost the race raises the existing one, say from 1 to 2, and returns its
  // address.
  auto [it, neu] = dateiangebote_.try_emplace(datei, Dateiangebot{schluessel, url, 0});
  // Another call made one meanwhile: that one stands, this one goes.
  if (!neu) dienst_->ziehe(schluessel);
  else angebotsdateien_[url] = datei;
  ++it->second.nutzer;
  return it->second.adresse;
}

// Gives back one use of a shared address. With two users the first call lowers the count to 1 and
// returns; the second reaches 0, withdraws the offer and removes both map entries. An unknown
// address is ignored.
void Ortsbruecke::gibFrei(const std::string& adresse) {
  std::lock_guard s(sperre_);
  const auto datei = angebotsdateien_.find(adresse);
  if (datei == angebotsdateien_.end()) return;
  const auto angebot = dateiangebote_.find(datei->second);
  if (angebot != dateiangebote_.end() && --angebot->second.nutzer > 0) return;
  if (angebot != dateiangebote_.end()) {
    dienst_->ziehe(angebot->second.schluessel);
    dateiangebote_.erase(angebot);
  }
  angebotsdateien_.erase(datei);
}

std::string Ortsbruecke::biete(std::shared_ptr<const remux::Datenquelle> quelle, const std::string& behaelter,
                               std::vector<remux::UmpackAngebot::Nebendatei> nebendateien,
                               const std::string& schluessel) {
  // Lower case serves the lookup only; the repackager gets the name as it was passed.
  if (remux::Behaelter::umpackbar().count(model::text::klein(behaelter))) {
    auto umpacker = std::make_shared<remux::HLSUmpacker>(std::move(quelle), behaelter);
    auto angebot = std::make_shared<remux::UmpackAngebot>(std::move(umpacker), std::move(nebendateien));
    // Asked before the offer is moved into the service, as the pointer is empty afterwards. With
    // subtitles the player is sent to the master playlist, otherwise straight to the media
    // playlist.
    const bool untertitel = angebot->hatUntertitel();
    return dienst_->biete(std::move(angebot), schluessel) + (untertitel ? "master.m3u8" : "media.m3u8");
  }
  // The name only tells the player the kind of file; the offer serves the same bytes under any path.
  auto angebot = std::make_shared<remux::Durchreiche>(std::move(quelle), "video/mp4");
  // An empty container name gives "datei.mp4".
  return dienst_->biete(std::move(angebot), schluessel) + "datei." +
         (behaelter.empty() ? std::string("mp4") : QuellenEintrag::sichereKennung(behaelter));
}

// The base address is kept per entry id, so later calls return the first one without a new offer.
// The lock is not held while offering; two first calls may both get that far, but they use the
// same key, built from the id.
std::string Ortsbruecke::artworkBasis(const Geraetekatalog& katalog) {
  starteDienst();
  {
    std::lock_guard s(sperre_);
    auto it = artworkKuerzel_.find(katalog.eintragId());
    if (it != artworkKuerzel_.end()) return it->second;
  }
  // An entry's id is always fit for a path segment (QuellenEintrag::sichereKennung), so key and URL agree.
  auto basis = dienst_->biete(std::make_shared<ArtworkAngebot>(katalog.artworkOrdner()),
                              "bilder-" + katalog.eintragId());
  std::lock_guard s(sperre_);
  artworkKuerzel_[katalog.eintragId()] = basis;
  return basis;
}

}  // namespace mavo::quellen
