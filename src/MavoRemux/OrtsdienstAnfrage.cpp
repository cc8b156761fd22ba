// What the loopback server makes of a request: the head parsed, the target split into key and the offer's
// path, the offer asked (once, or for an open range first for the total), and its answer turned into the
// status, header lines and body that go out.
#include <charconv>
#include <limits>

#include "MavoRemux/OrtsdienstKern.hpp"

namespace mavo::remux {

namespace ortsdienst {

namespace {

using Bereich = Ortsdienst::Bereich;

// The whole string must be a decimal number. from_chars takes neither spaces nor a sign here,
// trailing characters fail the end check, and a value beyond 64 bits is an error, so each of these
// gives nullopt rather than a partial number.
std::optional<std::uint64_t> zahl(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t wert = 0;
  auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
  if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  return wert;
}

std::string_view getrimmt(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The pieces are views into `s`, so its text must outlive them. With `leereWeg` false at least one
// piece comes back even for empty input, which parse relies on when it reads the first piece of a
// range: "5-" gives "5" and "", "-5" gives "" and "5".
std::vector<std::string_view> teile(std::string_view s, char trenner, bool leereWeg) {
  std::vector<std::string_view> teile;
  std::size_t anfang = 0;
  while (true) {
    auto p = s.find(trenner, anfang);
    auto stueck = s.substr(anfang, p == std::string_view::npos ? std::string_view::npos : p - anfang);
    if (!stueck.empty() || !leereWeg) teile.push_back(stueck);
    if (p == std::string_view::npos) break;
    anfang = p + 1;
  }
  return teile;
}

Plan unerfuellbar(std::string inhaltstyp, std::optional<std::uint64_t> gesamt) {
  Plan p;
  p.status = 416;
  p.koepfe = {
      {"Content-Type", std::move(inhaltstyp)}, {"Accept-Ranges", "bytes"}, {"Cache-Control", "no-store"}};
  if (gesamt) p.koepfe.emplace_back("Content-Range", "bytes */" + std::to_string(*gesamt));
  return p;
}

// `bereichVerlangt` decides what an empty range means: 416 if the peer asked for a range,
// otherwise an ordinary answer without Content-Range.
Plan ausAntwort(Ortsdienst::Antwort a, bool bereichVerlangt) {
  if (a.status == 416) return unerfuellbar(std::move(a.inhaltstyp), a.gesamt);
  if (a.bereich && a.gesamt && a.bereich->leer() && bereichVerlangt)
    return unerfuellbar(std::move(a.inhaltstyp), a.gesamt);
  Plan p;
  p.status = a.status;
  p.koepfe = {{"Content-Type", a.inhaltstyp}};
  if (a.bereichsfaehig) p.koepfe.emplace_back("Accept-Ranges", "bytes");
  p.koepfe.emplace_back("Cache-Control", "no-store");
  if (a.bereich && a.gesamt && !a.bereich->leer()) {
    // `bis` is exclusive but the header names the last byte, so [0, 500) of 1200 goes out as
    // "bytes 0-499/1200". The check for an empty range above keeps `bis - 1` from wrapping at 0.
    p.koepfe.emplace_back("Content-Range", "bytes " + std::to_string(a.bereich->von) + "-" +
                                               std::to_string(a.bereich->bis - 1) + "/" +
                                               std::to_string(*a.gesamt));
    if (p.status == 200) p.status = 206;
  }
  p.daten = std::move(a.daten);
  return p;
}

}  // namespace

std::string_view grund(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Error";
  }
}

Plan klartext(int status, std::string_view text) {
  Plan p;
  p.status = status;
  p.koepfe = {{"Content-Type", "text/plain"}};
  p.daten = Bytes::aus(text);
  return p;
}

// Splits at the first slash after the leading ones and drops the query: "/k/a/b.mp4?x=1" gives "k"
// and "a/b.mp4", and "/k" gives an empty path. A target of slashes alone has no key and gives
// nullopt.
std::optional<std::pair<std::string, std::string>> zerlege(std::string_view ziel) {
  auto stuecke = teile(ziel, '?', true);
  std::string_view pfad = stuecke.empty() ? ziel : stuecke.front();
  auto anfang = pfad.find_first_not_of('/');
  if (anfang == std::string_view::npos) return std::nullopt;
  pfad.remove_prefix(anfang);
  auto schnitt = pfad.find('/');
  if (schnitt == std::string_view::npos) return std::pair{std::string(pfad), std::string()};
  return std::pair{std::string(pfad.substr(0, schnitt)), std::string(pfad.substr(schnitt + 1))};
}

}  // namespace ortsdienst

using namespace ortsdienst;

// With `sofort` set, nullopt means that the answer can't be given without waiting and the request
// must go to a worker. Without it a plan comes back in every case, since failures become a 500.
std::optional<Plan> Ortsdienst::Kern::beantworte(const Anfragekopf& kopf, bool sofort,
                                                 std::stop_token verlassen) {
  try {
    auto teile = zerlege(kopf.pfad);
    std::shared_ptr<Angebot> angebot;
    if (teile) {
      // The lock covers only the lookup, so an offer that blocks holds up no other request. The
      // copied shared_ptr keeps the offer alive if ziehe or stoppe removes it meanwhile.
      std::lock_guard s(sperre);
      if (auto it = angebote.find(teile->first); it != angebote.end()) angebot = it->second;
    }
    if (!angebot) return klartext(404, "Kein Angebot\n");
    const auto& pfad = teile->second;
    auto frage = [&](std::optional<Bereich> bereich) -> std::optional<Antwort> {
      if (sofort) return angebot->sofort(pfad, bereich);
      return angebot->antwortSolange(pfad, bereich, verlassen);
    };
    try {
      if (kopf.bereichOffen && angebot->ganzStattAb(pfad, *kopf.bereichOffen)) {
        auto ganz = frage(std::nullopt);
        if (!ganz) return std::nullopt;
        return ausAntwort(std::move(*ganz), false);
      }
      if (kopf.bereichOffen || kopf.bereichLetzte) {
        // An open or suffix range needs the total first: a one-byte probe tells it.
        std::uint64_t anfang = kopf.bereichOffen ? *kopf.bereichOffen : 0;
        // The probe's end, `anfang + 1`, would wrap to 0 here and turn the probe into an empty
        // range.
        if (anfang == std::numeric_limits<std::uint64_t>::max())
          return unerfuellbar("text/plain", std::nullopt);
        // For "bytes=1000-" on 5000 bytes this asks for [1000, 1001), learns the total 5000, and
        // the second question is [1000, 5000).
        auto probe = frage(Bereich{anfang, anfang + 1});
        if (!probe) return std::nullopt;
        if (probe->status != 200) return ausAntwort(std::move(*probe), true);
        const auto bekannt = probe->gesamt ? probe->gesamt : probe->koerperlaenge();
        // A body made while it is sent answers no range: it goes whole, as without one.
        if (!bekannt) return ausAntwort(std::move(*probe), false);
        std::uint64_t gesamt = *bekannt;
        // A suffix longer than the content means all of it: the last 500 of 1200 bytes start at
        // 700, the last 5000 at 0. Zero bytes, asked for or present, can't form a range and give
        // 416.
        if (!kopf.bereichOffen) {
          auto letzte = std::min(*kopf.bereichLetzte, gesamt);
          if (letzte == 0) return unerfuellbar(probe->inhaltstyp, gesamt);
          anfang = gesamt - letzte;
        }
        if (anfang >= gesamt) return unerfuellbar(probe->inhaltstyp, gesamt);
        // The offer may answer the probe at once but not the rest; the worker then starts over
        // with its own probe.
        auto rest = frage(Bereich{anfang, gesamt});
        if (!rest) return std::nullopt;
        return ausAntwort(std::move(*rest), true);
      }
      auto antwort = frage(kopf.bereich);
      if (!antwort) return std::nullopt;
      return ausAntwort(std::move(*antwort), kopf.bereich.has_value());
    } catch (const std::exception& e) {
      // Failures are the worker's to report, with the offer's own answer.
      if (sofort) return std::nullopt;
      return klartext(500, std::string(e.what()) + "\n");
    }
  } catch (...) {
    // Catches what isn't derived from std::exception, and failures outside the inner block, such
    // as in splitting the target.
    if (sofort) return std::nullopt;
    return klartext(500, "Interner Fehler\n");
  }
}

// Malformed input doesn't fail: missing parts of the request line keep the defaults of
// Anfragekopf, and lines without a colon are skipped.
Ortsdienst::Anfragekopf Ortsdienst::parse(std::string_view text) {
  Anfragekopf kopf;
  std::vector<std::string_view> zeilen;
  for (std::size_t anfang = 0;;) {
    auto p = text.find("\r\n", anfang);
    if (p == std::string_view::npos) {
      zeilen.push_back(text.substr(anfang));
      break;
    }
    zeilen.push_back(text.substr(anfang, p - anfang));
    anfang = p + 2;
  }
  auto erste = teile(zeilen.front(), ' ', true);
  if (erste.size() >= 1) kopf.methode = std::string(erste[0]);
  if (erste.size() >= 2) kopf.pfad = std::string(erste[1]);
  if (erste.size() >= 3) kopf.version = std::string(erste[2]);

  for (std::size_t i = 1; i < zeilen.size(); ++i) {
    auto zeile = zeilen[i];
    auto doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string_view::npos) continue;
    std::string name(getrimmt(zeile.substr(0, doppelpunkt)));
    // Header names match in any letter case, while the "bytes=" prefix of the value must match
    // exactly.
    for (auto& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto wert = getrimmt(zeile.substr(doppelpunkt + 1));
    if (name != "range" || !wert.starts_with("bytes=")) continue;
    auto stuecke = teile(wert.substr(6), '-', false);
    auto a = zahl(stuecke[0]).value_or(0);
    auto b = stuecke.size() >= 2 ? zahl(stuecke[1]) : std::nullopt;
    // An end that is missing or isn't a number leaves the range open.
    if (!b) {
      kopf.bereichOffen = a;
    } else if (stuecke[0].empty()) {
      kopf.bereichLetzte = *b;
    } else if (*b == std::numeric_limits<std::uint64_t>::max()) {
      kopf.bereichOffen = a;  // the last position of any content: to the end
    } else if (*b >= a) {
      // From the inclusive last position to the half-open range: "bytes=0-499" becomes [0, 500).
      // The branch for the largest value above keeps the addition from wrapping.
      kopf.bereich = Bereich{a, *b + 1};
    }
    // A last position before the first is no range at all; such a line is ignored.
  }
  return kopf;
}

}  // namespace mavo::remux
