// The player's preparation of an address: checked, bounded fetches, a timeline or a refusal.
#include "MavoPlattform/Vorbereitung.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Lauscher.hpp"
#include "MavoPlattform/Mp4Kopf.hpp"
#include "MavoPlattform/Namenssuche.hpp"
#include "MavoPlattform/Spielerstrom.hpp"
#include "MavoPlattform/TsKopf.hpp"
#include "MavoPlattform/VttSammler.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoPlattform/Zeitleiste.hpp"

namespace mavo::plattform {

namespace {

using Uhr = std::chrono::steady_clock;

const char* const unbrauchbareListe = "Diese Wiedergabeliste kann der Spieler nicht abspielen.";
const char* const fremdeAdressen = "Die Wiedergabeliste verweist auf Adressen außerhalb der Bibliothek.";
const char* const zuGrosseListe = "Die Wiedergabeliste ist zu groß.";
const char* const zuSpaet = "Die Bibliothek hat nicht rechtzeitig geantwortet.";

// What a failed fetch tells the user.
[[noreturn]] void scheitere(const HttpFehler& f, const std::string& url) {
  if (f.art() == HttpFehlerArt::abgebrochen) throw f;
  if (auto satz = fehlersatz(f.art(), url)) throw Unbrauchbar(*satz);
  switch (f.art()) {
    case HttpFehlerArt::zuGross:
      throw Unbrauchbar(zuGrosseListe);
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

// Ends a fetch at a time set once it is under way, whatever its own deadlines say: a stop of its own, which
// the caller's stop triggers too, triggered by a thread that waits for that time.
class Zeitschranke {
 public:
  explicit Zeitschranke(const std::stop_token& halt) : weiter_(halt, [this] { quelle_.request_stop(); }) {}
  // From now on the fetch ends at `bis`.
  void ab(Uhr::time_point bis) {
    waechter_ = std::jthread([this, bis](const std::stop_token& ende) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock s(m);
      cv.wait_until(s, ende, bis, [] { return false; });
      if (ende.stop_requested()) return;
      abgelaufen_ = true;
      quelle_.request_stop();
    });
  }
  std::stop_token token() const { return quelle_.get_token(); }
  bool abgelaufen() const { return abgelaufen_; }

 private:
  std::stop_source quelle_;
  std::atomic<bool> abgelaufen_{false};
  std::stop_callback<std::function<void()>> weiter_;
  std::jthread waechter_;
};

// The beginning of a segment, until `genug` says it holds enough (at most mp4::kopfHoechstens bytes). The
// answer may be slow to begin while the segment is made, but once it has begun the head must be in within
// `frist`, however its bytes come.
std::string holeKopf(const std::string& url, const std::stop_token& halt,
                     const std::function<bool(std::string_view)>& genug) {
  auto a = anfrage(url);
  a.leerlauffrist = vorbereitung::segmentFrist;
  a.gesamtfrist = vorbereitung::segmentFrist;
  std::string kopf;
  bool begonnen = false;
  HttpAntwort antwort;
  Zeitschranke schranke(halt);
  try {
    antwort = HttpClient::geteilt().sendeGestreamt(
        a,
        [&](const HttpAntwort& k, std::string_view stueck) {
          if (k.status != 200) return false;
          if (!begonnen && !stueck.empty()) {
            begonnen = true;
            schranke.ab(Uhr::now() + vorbereitung::frist);
          }
          kopf.append(stueck);
          return !genug(kopf) && kopf.size() < mp4::kopfHoechstens;
        },
        schranke.token());
  } catch (const HttpFehler& f) {
    if (f.art() == HttpFehlerArt::abgebrochen && schranke.abgelaufen() && !halt.stop_requested())
      throw Unbrauchbar(zuSpaet);
    scheitere(f, url);
  }
  if (antwort.status != 200) throw Unbrauchbar("Der Anfang des Titels ließ sich nicht laden.");
  return kopf;
}

// Where a segment's first picture (or, in a stream without pictures or with `ton`, its first sound) is
// presented on the player's time line, and how long that picture lasts, read from the segment's head: behind
// its init segment for fragmented MP4 (`init` not empty), on its own for MPEG-TS.
struct Anfang {
  double praesentation = 0;
  std::optional<double> dauer;
};

// How mpv reads the clock of a transport stream timeline, decided by the first head read: where the film's
// time 0 lies on the clock by that head, and how long the film lasts by its playlist.
struct Takt {
  double filmdauer = 0;
  std::optional<ts::Umstellung> umstellung;

  // A time read in a segment stated to begin at `beginn`, as mpv reads it.
  double gelesen(double praesentation, double beginn) {
    if (!umstellung) umstellung = ts::Umstellung::fuer(praesentation - beginn, filmdauer);
    return umstellung->zeit(praesentation);
  }
};

// `beginn` is the segment's stated start.
Anfang anfangVon(const std::string& segment, const std::string& init, bool ton, double beginn, Takt& takt,
                 const std::stop_token& halt) {
  std::optional<double> praesentation, dauer;
  if (!init.empty()) {
    const auto kopf = holeKopf(segment, halt, [](std::string_view k) { return mp4::hatMoof(k); });
    const auto spuren = mp4::spuren(init);
    const bool bild = !ton && spuren && std::any_of(spuren->begin(), spuren->end(), [](const auto& s) {
      return s.art == "vide";
    });
    const char* art = bild ? "vide" : "soun";
    praesentation = mp4::erstePraesentation(init, kopf, art);
    dauer = mp4::ersteDauer(init, kopf, art);
  } else {
    ts::Kopf leser;
    holeKopf(segment, halt, [&](std::string_view k) { return leser.genug(k); });
    const char* art = !ton && leser.hat("vide") ? "vide" : "soun";
    praesentation = leser.erstePraesentation(art);
    dauer = leser.ersteDauer(art);
    if (praesentation) praesentation = takt.gelesen(*praesentation, beginn);
  }
  if (!praesentation) throw Unbrauchbar("Der Anfang des Titels ließ sich nicht lesen.");
  return {*praesentation, dauer};
}

// How far a stream's first picture (or sound) is presented after its segment's stated start, read in the
// segment where playback starts (the lead). That segment is the one mpv fetches next, as the film's time
// `start` lies in it by the playlist and mpv's in it by the timeline, and a server that makes it keeps it for
// that request. The offers of this program hold their lead for a whole film and state every segment's start
// to the millisecond; a server whose segments begin elsewhere by a picture or two lands a seek that little
// off, but plays. A transport stream's clock may begin anywhere; its times are read as mpv reads them.
double vorlaufAus(const hls::Medienliste& medien, std::size_t n, double praesentation) {
  const double vorlauf = praesentation - medien.beginn(n);
  // Pictures so far from the stated times are not the playlist's: its times would say nothing of them.
  const double hoechstens = medien.init.empty() ? ts::uhrBereich : hls::vorlaufHoechstens;
  if (!(vorlauf > -hls::vorlaufHoechstens && vorlauf < hoechstens) ||
      vorlauf <= -medien.segmente.front().dauer)
    throw Unbrauchbar(unbrauchbareListe);
  return vorlauf;
}

double vorlaufVon(const hls::Medienliste& medien, const std::string& init, double start, bool ton, Takt& takt,
                  const std::stop_token& halt) {
  const auto n = medien.segmentBei(start);
  return vorlaufAus(medien, n,
                    anfangVon(medien.segmente[n].url, init, ton, medien.beginn(n), takt, halt).praesentation);
}

// mpv's address of the bytes it holds itself.
std::string speicherAdresse(std::string_view daten) {
  return "hex://" + hexKlein(daten);
}

// The playlist as mpv reads it: every segment through our own stream protocol, entered in `adressen`, and the
// init segment as the bytes read here (`init`), which mpv would otherwise fetch once more for itself.
hls::Medienliste ueberStrom(hls::Medienliste liste, std::string_view init, Stromadressen& adressen) {
  if (!liste.init.empty()) liste.init = speicherAdresse(init);
  const auto art = liste.init.empty() ? Stromart::tsSegment : Stromart::fmp4Segment;
  for (auto& s : liste.segmente) {
    s.url = stromAdresse(s.url);
    adressen.emplace(s.url, art);
  }
  return liste;
}

// A start this close before a segment's stated start may lie within that segment's key frame's picture.
constexpr double naheVorDemAnfang = 0.05;

// A sound rendition in a playlist of its own.
struct Ton {
  const hls::Rendition* rendition;
  hls::Medienliste liste;
};

// The init segment of a playlist's segments; none for segments without one.
std::string initVon(const hls::Medienliste& liste, const std::stop_token& halt) {
  if (liste.init.empty()) return {};
  auto init = holeListe(liste.init, halt);
  if (!beginntAls(Stromart::init, init)) throw Unbrauchbar(nichtsAbspielbares);
  return init;
}

// The timeline of the pictures' playlist and the sound renditions (the default one first). Only the sound
// that plays is read where playback starts: the others take its lead, moved by their own edit lists.
Vorbereitung zeitleisteVon(hls::Medienliste bild, std::vector<Ton> toene, double start,
                           const std::stop_token& halt) {
  const auto bildInit = initVon(bild, halt);
  auto n = bild.segmentBei(start);
  std::optional<double> anfang;
  double vorlauf = 0;
  Takt takt{bild.beginn(bild.segmente.size()), std::nullopt};
  // A start within a picture before a segment's key frame begins at that key frame: the picture before it
  // would cost the whole segment in front for that one picture, and the next segment right after it.
  if (start > 0 && n + 1 < bild.segmente.size() && bild.beginn(n + 1) - start <= naheVorDemAnfang) {
    const auto danach = anfangVon(bild.segmente[n + 1].url, bildInit, false, bild.beginn(n + 1), takt, halt);
    if (danach.dauer && bild.beginn(n + 1) - start <= *danach.dauer + 1e-3) {
      ++n;
      anfang = bild.beginn(n);
      vorlauf = vorlaufAus(bild, n, danach.praesentation);
    }
  }
  if (!anfang) vorlauf = vorlaufVon(bild, bildInit, start, false, takt, halt);
  Stromadressen adressen;
  std::vector<hls::Strom> stroeme;
  stroeme.push_back({ueberStrom(std::move(bild), bildInit, adressen), vorlauf, std::nullopt, "", false});
  std::optional<double> tonOhneSchnitt;
  for (auto& t : toene) {
    const auto init = initVon(t.liste, halt);
    const double schnitt = init.empty() ? 0 : mp4::verschiebung(init, "soun").value_or(0);
    if (!tonOhneSchnitt)
      tonOhneSchnitt = vorlaufVon(t.liste, init, anfang.value_or(start), true, takt, halt) - schnitt;
    stroeme.push_back({ueberStrom(std::move(t.liste), init, adressen), *tonOhneSchnitt + schnitt,
                       t.rendition->sprache, t.rendition->name, t.rendition->standard});
  }
  Vorbereitung v;
  v.ziel = hls::zeitleiste(stroeme);
  v.versatz = vorlauf;
  v.start = anfang;
  v.adressen = std::make_shared<const Stromadressen>(std::move(adressen));
  if (takt.umstellung) v.uhrAb = takt.umstellung->ab;
  return v;
}

// What the media playlists of one timeline took so far: together no more than one may take.
struct Verbrauch {
  std::size_t segmente = 0;
  std::size_t zeichen = 0;
};

// A media playlist that plays as a timeline, or the sentence that says why it does not.
hls::Medienliste medienlisteVon(const std::string& text, const std::string& url, Verbrauch& bisher,
                                const std::stop_token& halt) {
  hls::Rahmen rahmen{hls::segmenteHoechstens - bisher.segmente, hls::adressenHoechstens - bisher.zeichen,
                     halt};
  auto liste = hls::medienliste(text, url, rahmen);
  pruefeAbbruch(halt);
  if (liste) {
    bisher.segmente += liste->segmente.size();
    bisher.zeichen += liste->init.size();
    for (const auto& s : liste->segmente) bisher.zeichen += s.url.size();
    return std::move(*liste);
  }
  if (rahmen.gesprengt || hls::mehrSegmenteAls(text, rahmen.segmente)) throw Unbrauchbar(zuGrosseListe);
  if (!hls::alleAdressenEigen(text, url, halt)) {
    pruefeAbbruch(halt);
    throw Unbrauchbar(fremdeAdressen);
  }
  throw Unbrauchbar(unbrauchbareListe);
}

}  // namespace

std::optional<std::string> fehlersatz(HttpFehlerArt art, const std::string& url) {
  switch (art) {
    case HttpFehlerArt::fremderLauscher: {
      const auto teile = adressteile(url);
      return "Port " + (teile ? teile->port : std::string("?")) + " gehört einem anderen Benutzer.";
    }
    case HttpFehlerArt::zeitueberschreitung:
      return zuSpaet;
    case HttpFehlerArt::keineVerbindung:
    case HttpFehlerArt::hostUnbekannt:
      return "Die Bibliothek ist nicht erreichbar.";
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

Vorbereitung alsFilm(const std::string& url) {
  Vorbereitung v;
  v.ziel = stromAdresse(url);
  v.adressen = std::make_shared<const Stromadressen>(Stromadressen{{v.ziel, Stromart::film}});
  return v;
}

Vorbereitung bereiteVor(const std::string& url, double start, const std::stop_token& halt) {
  if (!istHlsListe(url)) {
    pruefeLauscher(url, halt);
    return alsFilm(url);
  }
  const auto text = holeListe(url, halt);
  Verbrauch verbrauch;
  if (!hls::istHauptliste(text))
    return zeitleisteVon(medienlisteVon(text, url, verbrauch, halt), {}, start, halt);
  // A master playlist: the variant a player would choose, with the sound renditions of its group.
  const auto haupt = hls::hauptliste(text, url, halt);
  pruefeAbbruch(halt);
  if (!haupt) throw Unbrauchbar(unbrauchbareListe);
  const auto* variante = hls::waehleVariante(*haupt);
  if (!variante)
    throw Unbrauchbar(haupt->varianten.empty() ? unbrauchbareListe
                      : haupt->zuLang          ? zuGrosseListe
                                               : fremdeAdressen);
  const auto bildText = holeListe(*variante->url, halt);
  if (hls::istHauptliste(bildText)) throw Unbrauchbar(unbrauchbareListe);
  auto bild = medienlisteVon(bildText, *variante->url, verbrauch, halt);
  const auto renditionen = hls::tonDerVariante(*haupt, *variante);
  if (renditionen.size() + 2 > vorbereitung::listenHoechstens) throw Unbrauchbar(unbrauchbareListe);
  std::vector<Ton> toene;
  for (const auto* r : renditionen) {
    const auto tonText = holeListe(*r->url, halt);
    if (hls::istHauptliste(tonText)) throw Unbrauchbar(unbrauchbareListe);
    auto liste = medienlisteVon(tonText, *r->url, verbrauch, halt);
    // Streams of one kind only: the clocks of fMP4 and MPEG-TS say nothing of each other.
    if (liste.init.empty() != bild.init.empty()) throw Unbrauchbar(unbrauchbareListe);
    toene.push_back({r, std::move(liste)});
  }
  auto v = zeitleisteVon(std::move(bild), std::move(toene), start, halt);
  v.untertitel = hls::untertitel(*haupt);
  return v;
}

std::string untertitelText(const std::string& url, double versatz, const std::stop_token& halt,
                           std::optional<std::uint64_t> uhrAb) {
  const auto text = holeListe(url, halt);
  if (hls::istHauptliste(text)) throw Unbrauchbar(unbrauchbareListe);
  Verbrauch verbrauch;
  const auto liste = medienlisteVon(text, url, verbrauch, halt);
  if (!liste.init.empty()) throw Unbrauchbar(unbrauchbareListe);
  vtt::Sammler sammler(versatz, uhrAb);
  const auto ende = Uhr::now() + vorbereitung::segmentFrist;
  for (const auto& s : liste.segmente) {
    if (Uhr::now() > ende) throw Unbrauchbar(zuSpaet);
    if (!sammler.fuegeHinzu(holeListe(s.url, halt))) throw Unbrauchbar(unbrauchbareListe);
    if (sammler.text().size() > vorbereitung::listeHoechstens) throw Unbrauchbar(zuGrosseListe);
  }
  return sammler.text();
}

}  // namespace mavo::plattform
