// The HLS offer's routes: names below the offer's key mapped onto the packager's products and side files.
#include "MavoRemux/UmpackAngebot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/Untertitel.hpp"
#include "MavoRemux/Wandelfaeden.hpp"

namespace mavo::remux {

namespace {

bool beginntMit(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool endetMit(std::string_view s, std::string_view e) {
  return s.size() >= e.size() && s.substr(s.size() - e.size()) == e;
}

// The text between prefix and suffix; empty when the name is too short for both.
std::string_view mitte(std::string_view s, std::size_t vorn, std::size_t hinten) {
  if (s.size() < vorn + hinten) return {};
  return s.substr(vorn, s.size() - vorn - hinten);
}

using model::vorzeichenlos;

Ortsdienst::Antwort ganz(std::string inhaltstyp, const std::string& text) {
  Ortsdienst::Antwort a;
  a.status = 200;
  a.inhaltstyp = std::move(inhaltstyp);
  a.daten = Bytes::aus(text);
  return a;
}

Ortsdienst::Antwort nichtDa() {
  Ortsdienst::Antwort a;
  a.status = 404;
  a.inhaltstyp = "text/plain";
  return a;
}

// A segment asked for without a range: a body of unknown length sent as it is made, run by run, made already
// or not. A player's read returns with the first second of the segment, one that leaves (a seek) is noticed
// while the rest is still to be made, and an MP4 reader takes the body front to back: it seeks only in a body
// whose length it knows, and then reads every moof of the segment by a range of its own. `halter` keeps
// `werdend`, and a request's hold on its making, while the answer is sent.
Ortsdienst::Antwort segmentStrom(std::shared_ptr<const void> halter, Fragmentwerk::Werdend& werdend) {
  Ortsdienst::Antwort a;
  a.status = 200;
  a.inhaltstyp = UmpackAngebot::typFragment;
  a.bereichsfaehig = false;
  auto* w = &werdend;
  a.daten = Ortsdienst::Antwort::Wachsend{
      [halter, w](std::uint64_t von, std::uint64_t bis) { return w->lies(von, bis); },
      [halter, w](std::uint64_t von, std::function<void()> weiter) { w->sobald(von, std::move(weiter)); },
      [halter, w] { return w->groesse(); }};
  return a;
}

}  // namespace

UmpackAngebot::UmpackAngebot(std::shared_ptr<HLSUmpacker> umpacker, std::vector<Nebendatei> nebendateien,
                             Fragmentwerk::Grenzen behalten)
    : umpacker_(std::move(umpacker)), nebendateien_([&] {
        std::vector<Nebendatei> r;
        for (auto& n : nebendateien)
          if (Untertitel::endungen().count(model::text::klein(Untertitel::endung(n.name))))
            r.push_back(std::move(n));
        return r;
      }()) {
  // Segments are made on a thread of their own, so that a request is answered run by run while the rest is
  // still read or converted.
  wandelfaden_ = Wandelfaeden::prozess().platz();
  werk_ = std::make_shared<Fragmentwerk>(umpacker_, wandelfaden_, behalten);
}

bool UmpackAngebot::hatUntertitel() const {
  return !umpacker_->textspuren().empty() || !nebendateien_.empty();
}

std::vector<HLSUmpacker::Untertitelangebot> UmpackAngebot::untertitelangebote() const {
  auto r =
      umpacker_->eingebetteteUntertitel([](std::uint64_t s) { return "ut" + std::to_string(s) + ".m3u8"; });
  for (std::size_t i = 0; i < nebendateien_.size(); ++i) {
    const auto& n = nebendateien_[i];
    auto [sprache, erzwungen] = Untertitel::sprache(n.name, n.filmname);
    HLSUmpacker::Untertitelangebot a;
    if (sprache && !sprache->empty() && *sprache != "und") {
      const std::string code = Untertitel::alpha2(*sprache);
      // The file's name beside the language: an embedded track of that language is named by it alone.
      a.name = Untertitel::sprachname(code).value_or(*sprache) + " (" + n.name + ")";
      a.sprache = code;
    } else {
      a.name = Untertitel::ohneEndung(n.name);
      if (sprache) a.sprache = Untertitel::alpha2(*sprache);
    }
    a.erzwungen = erzwungen;
    a.uri = "nd" + std::to_string(i) + ".m3u8";
    r.push_back(std::move(a));
  }
  return r;
}

std::optional<std::pair<std::int64_t, Bytes>> UmpackAngebot::zuletzt() const {
  auto z = werk_->zuletzt();
  if (!z) return std::nullopt;
  return std::make_pair(z->first, z->second->zusammen());
}
std::optional<Bytes> UmpackAngebot::kopfdaten() const {
  std::lock_guard s(mutex_);
  return kopfdaten_;
}
std::map<std::int64_t, std::string> UmpackAngebot::nebenVTT() const {
  std::lock_guard s(mutex_);
  return nebenVTT_;
}
std::uint64_t UmpackAngebot::fragmenteGemacht() const {
  return werk_->zaehler().gemacht;
}
std::uint64_t UmpackAngebot::fragmenteGeteilt() const {
  return werk_->zaehler().geteilt;
}
Fragmentwerk::Zaehler UmpackAngebot::fragmentzaehler() const {
  return werk_->zaehler();
}

std::string UmpackAngebot::nebenWebVTT(std::size_t i) {
  {
    std::lock_guard s(mutex_);
    if (auto it = nebenVTT_.find(static_cast<std::int64_t>(i)); it != nebenVTT_.end()) return it->second;
  }
  const auto& n = nebendateien_[i];
  const auto bytes = n.quelle->lies(0, std::min(n.quelle->groesse(), nebendateiHoechstens));
  auto zeilen = Untertitel::zeilen(bytes.span(), Untertitel::endung(n.name));
  const std::uint64_t vorlauf = umpacker_->vorlauf(), nullpunkt = umpacker_->nullpunkt();
  // start + vorlauf − nullpunkt, not below 0, without wrapping.
  auto verschoben = [&](std::uint64_t t) -> std::uint64_t {
    const std::uint64_t summe = t > std::numeric_limits<std::uint64_t>::max() - vorlauf
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : t + vorlauf;
    return summe > nullpunkt ? summe - nullpunkt : 0;
  };
  for (auto& z : zeilen) {
    z.start = verschoben(z.start);
    z.ende = verschoben(z.ende);
    z.einstellungen.reset();
  }
  auto text = Untertitel::webVTT(zeilen);
  std::lock_guard s(mutex_);
  return nebenVTT_.emplace(static_cast<std::int64_t>(i), std::move(text)).first->second;
}

Ortsdienst::Antwort UmpackAngebot::antwort(const std::string& pfad,
                                           std::optional<Ortsdienst::Bereich> bereich) {
  return *beantworte(pfad, bereich, false);
}

Ortsdienst::Antwort UmpackAngebot::antwortSolange(const std::string& pfad,
                                                  std::optional<Ortsdienst::Bereich> bereich,
                                                  std::stop_token verlassen) {
  return *beantworte(pfad, bereich, false, std::move(verlassen), true);
}

bool UmpackAngebot::ganzStattAb(const std::string& pfad, std::uint64_t von) const {
  return von == 0 && beginntMit(pfad, "seg") && endetMit(pfad, ".m4s");
}

std::optional<Ortsdienst::Antwort> UmpackAngebot::sofort(const std::string& pfad,
                                                         std::optional<Ortsdienst::Bereich> bereich) {
  return beantworte(pfad, bereich, true);
}

std::optional<Ortsdienst::Antwort> UmpackAngebot::beantworte(std::string_view p,
                                                             std::optional<Ortsdienst::Bereich> bereich,
                                                             bool sofort, std::stop_token verlassen,
                                                             bool fuerDenServer) {
  auto segmentname = [](std::int64_t n) { return "seg" + std::to_string(n) + ".m4s"; };
  // A number outside the plan names nothing: 404 like any other unknown name, not a failure of the offer.
  auto imPlan = [this](std::int64_t n) {
    return n >= 0 && static_cast<std::uint64_t>(n) < umpacker_->segmente().size();
  };

  if (p == "master.m3u8" && hatUntertitel())
    return ganz(typPlaylist, umpacker_->hauptliste(untertitelangebote(), "media.m3u8"));
  if (p == "media.m3u8" || p == "master.m3u8")
    return ganz(typPlaylist, umpacker_->wiedergabeliste(segmentname, "init.mp4"));

  if (beginntMit(p, "ut") && endetMit(p, ".m3u8")) {
    if (auto s = vorzeichenlos(mitte(p, 2, 5))) {
      const std::uint64_t spur = *s;
      return ganz(typPlaylist, umpacker_->untertitelListe(spur, [spur](std::int64_t n) {
        return "ut" + std::to_string(spur) + "-" + std::to_string(n) + ".vtt";
      }));
    }
    return nichtDa();
  }
  if (beginntMit(p, "ut") && endetMit(p, ".vtt")) {
    std::vector<std::string_view> stuecke;
    std::string_view m = mitte(p, 2, 4);
    while (true) {
      auto k = m.find('-');
      if (k != 0 && !m.empty()) stuecke.push_back(m.substr(0, k));
      if (k == std::string_view::npos) break;
      m.remove_prefix(k + 1);
    }
    if (stuecke.size() != 2) return nichtDa();
    auto s = vorzeichenlos(stuecke[0]);
    auto n = model::text::ganzzahl(stuecke[1]);
    if (!s || !n || !imPlan(*n)) return nichtDa();
    const auto& t = umpacker_->textspuren();
    if (std::none_of(t.begin(), t.end(), [&](const Spur& x) { return x.nummer == *s; })) return nichtDa();
    if (sofort) return std::nullopt;  // the packager reads the segment's text blocks
    return ganz(typWebVTT, umpacker_->untertitelSegment(*s, *n));
  }

  auto nebenIndex = [&](std::size_t hinten) -> std::optional<std::size_t> {
    auto i = model::text::ganzzahl(mitte(p, 2, hinten));
    if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= nebendateien_.size()) return std::nullopt;
    return static_cast<std::size_t>(*i);
  };
  if (beginntMit(p, "nd") && endetMit(p, ".m3u8")) {
    auto i = nebenIndex(5);
    if (!i) return nichtDa();
    const double d = std::max(umpacker_->dauer(), 1.0);
    char extinf[64];
    std::snprintf(extinf, sizeof extinf, "%.3f", d);
    return ganz(typPlaylist, "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:" +
                                 std::to_string(static_cast<std::int64_t>(std::ceil(d))) +
                                 "\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:" + extinf + ",\nnd" +
                                 std::to_string(*i) + ".vtt\n#EXT-X-ENDLIST\n");
  }
  if (beginntMit(p, "nd") && endetMit(p, ".vtt")) {
    auto i = nebenIndex(4);
    if (!i) return nichtDa();
    if (sofort) {
      std::lock_guard s(mutex_);
      auto it = nebenVTT_.find(static_cast<std::int64_t>(*i));
      if (it == nebenVTT_.end()) return std::nullopt;
      return ganz(typWebVTT, it->second);
    }
    return ganz(typWebVTT, nebenWebVTT(*i));
  }

  if (p == "init.mp4") {
    Bytes kopf;
    {
      std::lock_guard s(mutex_);
      if (kopfdaten_) kopf = *kopfdaten_;
    }
    if (kopf.empty()) {
      kopf = umpacker_->kopf();
      std::lock_guard s(mutex_);
      if (!kopfdaten_) kopfdaten_ = kopf;
    }
    return ausschnitt(kopf, bereich, typKopf);
  }
  if (beginntMit(p, "seg") && endetMit(p, ".m4s")) {
    auto n = model::text::ganzzahl(mitte(p, 3, 4));
    if (!n || !imPlan(*n)) return nichtDa();
    Fragmentwerk::Fragment fragment;
    std::shared_ptr<const void> halter;
    Fragmentwerk::Werdend* werdend = nullptr;
    if (sofort) {
      fragment = werk_->gehalten(*n);
      if (!fragment) return std::nullopt;
      if (!bereich) {
        auto w = std::make_shared<Fragmentwerk::Werdend>(fragment);
        werdend = w.get();
        halter = std::move(w);
      }
    } else {
      auto abruf = werk_->abrufe(*n);
      // Answered once the first run is there: a making that fails before is the request's failure. The
      // server waits for that itself, on no thread: a segment that waits for the player holds no worker
      // that another request (a subtitle's) needs.
      if (bereich || !fuerDenServer) abruf->werdend().warteAufBeginn(verlassen);
      fragment = abruf->werdend().fertig();
      if (!bereich) {
        werdend = &abruf->werdend();
        halter = std::move(abruf);
      } else if (!fragment) {
        // A range needs the whole fragment's length.
        fragment = abruf->werdend().ganz(std::move(verlassen));
      }
    }
    if (werdend) return segmentStrom(std::move(halter), *werdend);
    // Read out of the frames where they lie: a body over one piece streams, smaller ones are one piece.
    auto a = remux::ausschnitt(
        fragment->groesse(),
        [fragment](std::uint64_t von, std::uint64_t bis) { return fragment->lies(von, bis); }, bereich,
        typFragment);
    a.bereichsfaehig = false;
    if (auto* b = std::get_if<Ortsdienst::Antwort::Bemessen>(&a.daten)) b->imSpeicher = true;
    return a;
  }
  return nichtDa();
}

}  // namespace mavo::remux
