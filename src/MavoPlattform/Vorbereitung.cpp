// The player's preparation of an address: checked, bounded fetches, the choice between timeline, playlist and
// refusal.
#include "MavoPlattform/Vorbereitung.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <memory>

#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Lauscher.hpp"
#include "MavoPlattform/Mp4Kopf.hpp"
#include "MavoPlattform/Namenssuche.hpp"
#include "MavoPlattform/Spielerstrom.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoPlattform/Zeitleiste.hpp"

namespace mavo::plattform {

namespace {

using Uhr = std::chrono::steady_clock;

const char* const unbrauchbareListe = "Diese Wiedergabeliste kann der Spieler nicht abspielen.";
const char* const fremdeAdressen = "Die Wiedergabeliste verweist auf Adressen außerhalb der Bibliothek.";

// What a failed fetch tells the user.
[[noreturn]] void scheitere(const HttpFehler& f, const std::string& url) {
  if (f.art() == HttpFehlerArt::abgebrochen) throw f;
  if (auto satz = fehlersatz(f.art(), url)) throw Unbrauchbar(*satz);
  switch (f.art()) {
    case HttpFehlerArt::zuGross:
      throw Unbrauchbar("Die Wiedergabeliste ist zu groß.");
    case HttpFehlerArt::keineVerbindung:
    case HttpFehlerArt::hostUnbekannt:
      throw Unbrauchbar("Die Bibliothek ist nicht erreichbar.");
    default:
      throw Unbrauchbar("Die Wiedergabeliste ließ sich nicht laden.");
  }
}

HttpAnfrage anfrage(const std::string& url) {
  HttpAnfrage a;
  a.url = url;
  a.verbindungsfrist = vorbereitung::frist;
  a.leerlauffrist = vorbereitung::frist;
  a.gesamtfrist = vorbereitung::frist;
  a.hoechstgroesse = vorbereitung::listeHoechstens;
  // A redirect could lead anywhere: the library's own addresses answer themselves.
  a.umleitungenFolgen = false;
  a.nurEigeneLauscher = true;
  return a;
}

// The beginning of a segment up to the end of its moof box (at most kopfHoechstens bytes). The answer may be
// slow to begin while the segment is made, but once it has begun the moof must follow within `frist`.
std::string holeKopf(const std::string& url, const std::stop_token& halt) {
  auto a = anfrage(url);
  a.leerlauffrist = vorbereitung::segmentFrist;
  a.gesamtfrist = vorbereitung::segmentFrist;
  std::string kopf;
  std::optional<Uhr::time_point> begonnen;
  bool zuLangsam = false;
  HttpAntwort antwort;
  try {
    antwort = HttpClient::geteilt().sendeGestreamt(
        a,
        [&](const HttpAntwort& k, std::string_view stueck) {
          if (k.status != 200) return false;
          const auto jetzt = Uhr::now();
          if (!begonnen) begonnen = jetzt;
          kopf.append(stueck);
          if (mp4::hatMoof(kopf) || kopf.size() >= mp4::kopfHoechstens) return false;
          zuLangsam = jetzt - *begonnen > vorbereitung::frist;
          return !zuLangsam;
        },
        halt);
  } catch (const HttpFehler& f) {
    scheitere(f, url);
  }
  if (zuLangsam) throw Unbrauchbar("Die Bibliothek hat nicht rechtzeitig geantwortet.");
  if (antwort.status != 200) throw Unbrauchbar("Der Anfang des Titels ließ sich nicht laden.");
  return kopf;
}

// How far a stream's first picture (or sound) is presented after its segment's stated start, read in the
// segment where playback starts (the lead). That segment is the one mpv fetches next, as the film's time
// `start` lies in it by the playlist and mpv's in it by the timeline, and a server that makes it keeps it for
// that request. The offers of this program hold their lead for a whole film and state every segment's start
// to the millisecond; a server whose segments begin elsewhere by a picture or two lands a seek that little
// off, but plays.
double vorlaufAus(const hls::Medienliste& medien, std::size_t n, const std::string& init,
                  const std::string& kopf, std::string_view art) {
  const auto erste = mp4::erstePraesentation(init, kopf, art);
  if (!erste) throw Unbrauchbar("Der Anfang des Titels ließ sich nicht lesen.");
  const double vorlauf = *erste - medien.beginn(n);
  // Pictures so far from the stated times are not the playlist's: its times would say nothing of them.
  if (!(vorlauf > -hls::vorlaufHoechstens && vorlauf < hls::vorlaufHoechstens) ||
      vorlauf <= -medien.segmente.front().dauer)
    throw Unbrauchbar(unbrauchbareListe);
  return vorlauf;
}

double vorlaufVon(const hls::Medienliste& medien, const std::string& init, double start, std::string_view art,
                  const std::stop_token& halt) {
  const auto n = medien.segmentBei(start);
  return vorlaufAus(medien, n, init, holeKopf(medien.segmente[n].url, halt), art);
}

// The playlist as mpv reads it: every segment through our own stream protocol.
hls::Medienliste ueberStrom(hls::Medienliste liste) {
  liste.init = stromAdresse(liste.init);
  for (auto& s : liste.segmente) s.url = stromAdresse(s.url);
  return liste;
}

// A start this close before a segment's stated start may lie within that segment's key frame's picture.
constexpr double naheVorDemAnfang = 0.05;

// A sound rendition in a playlist of its own.
struct Ton {
  const hls::Rendition* rendition;
  hls::Medienliste liste;
};

// The timeline of the pictures' playlist and the sound renditions (the default one first). Only the sound
// that plays is read where playback starts: the others take its lead, moved by their own edit lists.
Vorbereitung zeitleisteVon(const hls::Medienliste& bild, const std::vector<Ton>& toene, double start,
                           const std::stop_token& halt) {
  const auto bildInit = holeListe(bild.init, halt);
  auto n = bild.segmentBei(start);
  std::optional<double> anfang;
  double vorlauf = 0;
  // A start within a picture before a segment's key frame begins at that key frame: the picture before it
  // would cost the whole segment in front for that one picture, and the next segment right after it.
  if (start > 0 && n + 1 < bild.segmente.size() && bild.beginn(n + 1) - start <= naheVorDemAnfang) {
    const auto kopf = holeKopf(bild.segmente[n + 1].url, halt);
    const auto bilddauer = mp4::ersteDauer(bildInit, kopf, "vide");
    if (bilddauer && bild.beginn(n + 1) - start <= *bilddauer + 1e-3) {
      ++n;
      anfang = bild.beginn(n);
      vorlauf = vorlaufAus(bild, n, bildInit, kopf, "vide");
    }
  }
  if (!anfang) vorlauf = vorlaufVon(bild, bildInit, start, "vide", halt);
  std::vector<hls::Strom> stroeme;
  stroeme.push_back({ueberStrom(bild), vorlauf, std::nullopt, "", false});
  std::optional<double> tonOhneSchnitt;
  for (const auto& t : toene) {
    const auto init = holeListe(t.liste.init, halt);
    const double schnitt = mp4::verschiebung(init, "soun").value_or(0);
    if (!tonOhneSchnitt)
      tonOhneSchnitt = vorlaufVon(t.liste, init, anfang.value_or(start), "soun", halt) - schnitt;
    stroeme.push_back({ueberStrom(t.liste), *tonOhneSchnitt + schnitt, t.rendition->sprache,
                       t.rendition->name, t.rendition->standard});
  }
  Vorbereitung v;
  v.ziel = hls::zeitleiste(stroeme);
  v.versatz = vorlauf;
  v.start = anfang;
  return v;
}

// A playlist of other segments (MPEG-TS), handed to mpv's own reader only when it and every playlist it leads
// that reader to keep to the library's origin. Of a master playlist, the variant a player would choose goes
// alone unless its sound lies in renditions of their own; then the master playlist goes, all of it checked.
std::string listeFuerMpv(const std::string& url, const std::string& text, const std::stop_token& halt) {
  const auto pruefe = [](const std::string& liste, const std::string& adresse) {
    if (!hls::alleAdressenEigen(liste, adresse)) throw Unbrauchbar(fremdeAdressen);
    if (hls::hatInitSegment(liste)) throw Unbrauchbar(unbrauchbareListe);
  };
  if (!hls::istHauptliste(text)) {
    pruefe(text, url);
    return url;
  }
  const auto haupt = hls::hauptliste(text, url);
  const auto* variante = hls::waehleVariante(haupt);
  if (!variante) throw Unbrauchbar(fremdeAdressen);
  bool eigenerTon = false;
  for (const auto& r : haupt.renditionen)
    eigenerTon = eigenerTon || (r.art == "AUDIO" && r.gruppe == variante->ton && r.hatUri);
  if (!eigenerTon) {
    const auto liste = holeListe(*variante->url, halt);
    if (hls::istHauptliste(liste)) throw Unbrauchbar(unbrauchbareListe);
    pruefe(liste, *variante->url);
    return *variante->url;
  }
  if (!hls::alleAdressenEigen(text, url)) throw Unbrauchbar(fremdeAdressen);
  std::vector<std::string> listen;
  for (const auto& v : haupt.varianten) listen.push_back(*v.url);
  for (const auto& r : haupt.renditionen)
    if (r.url) listen.push_back(*r.url);
  if (listen.size() + 1 > vorbereitung::listenHoechstens) throw Unbrauchbar(unbrauchbareListe);
  for (const auto& l : listen) {
    const auto liste = holeListe(l, halt);
    if (hls::istHauptliste(liste)) throw Unbrauchbar(unbrauchbareListe);
    pruefe(liste, l);
  }
  return url;
}

}  // namespace

std::optional<std::string> fehlersatz(HttpFehlerArt art, const std::string& url) {
  switch (art) {
    case HttpFehlerArt::fremderLauscher: {
      const auto teile = adressteile(url);
      return "Port " + (teile ? teile->port : std::string("?")) + " gehört einem anderen Benutzer.";
    }
    case HttpFehlerArt::zeitueberschreitung:
      return "Die Bibliothek hat nicht rechtzeitig geantwortet.";
    default:
      return std::nullopt;
  }
}

std::string statussatz(int status) {
  return "Die Bibliothek antwortete mit dem Status " + std::to_string(status) + ".";
}

bool istHlsListe(const std::string& url) {
  auto pfad = std::string_view(url).substr(0, url.find_first_of("?#"));
  constexpr std::string_view endung = ".m3u8";
  return pfad.size() >= endung.size() && asciiKlein(pfad.substr(pfad.size() - endung.size())) == endung;
}

bool ohneNamen(const std::string& url) {
  const auto teile = adressteile(url);
  return !teile || (teile->schema != "http" && teile->schema != "https") || Tcpziel::aus(teile->host, 0);
}

void pruefeLauscher(const std::string& url, const std::stop_token& halt) {
  const auto teile = adressteile(url);
  if (!teile || (teile->schema != "http" && teile->schema != "https")) return;
  std::uint16_t port = 0;
  const auto* ende = teile->port.data() + teile->port.size();
  if (std::from_chars(teile->port.data(), ende, port).ptr != ende) return;
  // The name's lookup counts against the preparation's time, as the fetches' own lookups do.
  const auto gefunden = sucheNamen(teile->host, port, vorbereitung::frist, halt);
  if (!gefunden) throw Unbrauchbar(*fehlersatz(HttpFehlerArt::zeitueberschreitung, url));
  const auto& ziele = *gefunden;
  for (const auto& z : ziele) {
    if (!z.istDiesesRechners()) continue;
    // As a checked request: nothing listening is refused by the system as anywhere else.
    switch (lauscher(z, ::geteuid())) {
      case Lauscher::keiner:
      case Lauscher::eigener:
        break;
      case Lauscher::fremder:
        throw Unbrauchbar("Port " + teile->port + " gehört einem anderen Benutzer.");
      case Lauscher::unbekannt:
        throw Unbrauchbar("Wem Port " + teile->port +
                          " auf diesem Rechner gehört, ließ sich nicht feststellen.");
    }
  }
}

std::string holeListe(const std::string& url, const std::stop_token& halt) {
  HttpAntwort antwort;
  try {
    antwort = HttpClient::geteilt().sende(anfrage(url), halt);
  } catch (const HttpFehler& f) {
    scheitere(f, url);
  }
  if (antwort.status != 200) throw Unbrauchbar(statussatz(antwort.status));
  return std::move(antwort.koerper);
}

Vorbereitung bereiteVor(const std::string& url, double start, const std::stop_token& halt) {
  if (!istHlsListe(url)) {
    pruefeLauscher(url, halt);
    return {stromAdresse(url), 0, {}, std::nullopt};
  }
  const auto text = holeListe(url, halt);
  Vorbereitung v;
  if (!hls::istHauptliste(text)) {
    if (const auto medien = hls::medienliste(text, url)) return zeitleisteVon(*medien, {}, start, halt);
    v.ziel = listeFuerMpv(url, text, halt);
    return v;
  }
  // A master playlist: the variant a player would choose, with the sound renditions of its group.
  const auto haupt = hls::hauptliste(text, url);
  const auto* variante = hls::waehleVariante(haupt);
  if (!variante) throw Unbrauchbar(haupt.varianten.empty() ? unbrauchbareListe : fremdeAdressen);
  const auto bildText = holeListe(*variante->url, halt);
  const auto bild = hls::medienliste(bildText, *variante->url);
  if (bild) {
    const auto renditionen = hls::tonDerVariante(haupt, *variante);
    if (renditionen.size() + 2 > vorbereitung::listenHoechstens) throw Unbrauchbar(unbrauchbareListe);
    std::vector<Ton> toene;
    for (const auto* r : renditionen) {
      auto liste = hls::medienliste(holeListe(*r->url, halt), *r->url);
      if (!liste) throw Unbrauchbar(unbrauchbareListe);
      toene.push_back({r, std::move(*liste)});
    }
    v = zeitleisteVon(*bild, toene, start, halt);
  } else if (hls::hatInitSegment(bildText) || hls::istHauptliste(bildText)) {
    // fMP4 segments that make no timeline (byte ranges, keys, a live list) never reach mpv's own reader.
    throw Unbrauchbar(unbrauchbareListe);
  } else {
    v.ziel = listeFuerMpv(url, text, halt);
  }
  v.untertitel = hls::untertitel(haupt);
  return v;
}

}  // namespace mavo::plattform
