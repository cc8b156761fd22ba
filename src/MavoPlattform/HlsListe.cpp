// The player's one reader of HLS playlists: lines, attribute lists, master and media playlists.
#include "MavoPlattform/HlsListe.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::plattform::hls {

namespace {

// Calls `je` with every line of a playlist, without its line end and the blanks before it. A line ends where
// FFmpeg's reader ends it: at LF, CR (CR LF counting once) or a NUL byte, so that no address can hide from
// one reader inside a line of the other.
template <typename F>
void jedeZeile(std::string_view liste, F&& je) {
  std::size_t p = 0;
  while (p < liste.size()) {
    // The length 3 is needed because the NUL in the set would otherwise end the literal.
    auto e = liste.find_first_of(std::string_view("\n\r\0", 3), p);
    if (e == std::string_view::npos) e = liste.size();
    auto zeile = liste.substr(p, e - p);
    // For "a\r\nb" the first line ends at 1 and the next begins at 3. Without the step of two, CR
    // LF would yield an extra empty line. A last line without a line end is handed over too.
    p = e + (e + 1 < liste.size() && liste[e] == '\r' && liste[e + 1] == '\n' ? 2 : 1);
    while (!zeile.empty() && (zeile.back() == ' ' || (zeile.back() >= '\t' && zeile.back() <= '\f')))
      zeile.remove_suffix(1);
    je(zeile);
  }
}

// The number must fill the whole text: "6.0" is read, "6.0s" and an empty text are not. from_chars
// ignores the locale, so the point stays the decimal sign, and it accepts "inf" and "nan", which
// isfinite turns away.
std::optional<double> zahl(std::string_view text) {
  double d = 0;
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (fehler != std::errc() || ende != text.data() + text.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Gives 0 for anything that is not wholly a number of type T, including empty, negative (for the
// unsigned types used here) and overflowing text. Callers cannot tell this from a stated 0.
template <typename T>
T ganzzahl(std::string_view text) {
  T wert{};
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
  return fehler == std::errc() && ende == text.data() + text.size() ? wert : T{};
}

std::optional<std::string> wert(const std::map<std::string, std::string>& a, const char* name) {
  const auto it = a.find(name);
  if (it == a.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// For A=1,B="x,y" the first value ends at the comma and reading goes on at B; the quoted value
// runs to its closing quote, so the comma inside it does not split it. A tail without "=" or
// without a closing quote ends the reading, and the attributes before it stand.
std::optional<std::map<std::string, std::string>> attribute(std::string_view liste) {
  std::map<std::string, std::string> r;
  std::size_t i = 0;
  while (i < liste.size()) {
    const auto gleich = liste.find('=', i);
    if (gleich == std::string_view::npos) break;
    std::string name(liste.substr(i, gleich - i));
    std::size_t j = gleich + 1;
    std::string w;
    if (j < liste.size() && liste[j] == '"') {
      const auto zu = liste.find('"', j + 1);
      if (zu == std::string_view::npos) break;
      w = std::string(liste.substr(j + 1, zu - j - 1));
      j = zu + 1;
    } else {
      const auto komma = liste.find(',', j);
      w = std::string(liste.substr(j, komma == std::string_view::npos ? std::string_view::npos : komma - j));
      j = komma == std::string_view::npos ? liste.size() : komma;
    }
    // emplace leaves an existing entry alone and reports it, which is how a repeated name is
    // noticed.
    if (!r.emplace(std::move(name), std::move(w)).second) return std::nullopt;
    // Past the comma that ends the attribute.
    const auto komma = liste.find(',', j);
    i = komma == std::string_view::npos ? liste.size() : komma + 1;
  }
  return r;
}

std::optional<std::string> herkunft(std::string_view url) {
  const auto teile = adressteile(url);
  const auto host = verbindungshost(url);
  if (!teile || !host) return std::nullopt;
  return teile->schema + "://" + *host + ":" + teile->port;
}

bool zuLang(const std::string& listenUrl, std::string_view ziel) {
  // Checked before anything is resolved. With a playlist address of 100 bytes, a target of 3996 is
  // still accepted and one of 3997 is refused.
  return listenUrl.size() + ziel.size() > adresseHoechstens;
}

std::optional<std::string> eigeneAdresse(const std::string& listenUrl, std::string_view ziel) {
  if (zuLang(listenUrl, ziel)) return std::nullopt;
  const auto eigene = herkunft(listenUrl);
  if (!eigene || !(eigene->starts_with("http://") || eigene->starts_with("https://"))) return std::nullopt;
  auto url = aufgeloesteAdresse(listenUrl, ziel);
  // The length is checked again because escaping can lengthen the result. An address without a
  // readable origin compares unequal to `eigene`, which has a value here, and is refused as well.
  if (!url || url->size() > adresseHoechstens || herkunft(*url) != eigene) return std::nullopt;
  return url;
}

bool alleAdressenEigen(std::string_view liste, const std::string& listenUrl, const std::stop_token& halt) {
  bool ja = true;
  jedeZeile(liste, [&](std::string_view zeile) {
    // jedeZeile cannot be left early, so once the answer is false the remaining lines are passed
    // over here.
    if (!ja || zeile.empty()) return;
    if (halt.stop_requested()) {
      ja = false;
      return;
    }
    if (zeile[0] != '#') {
      ja = eigeneAdresse(listenUrl, zeile).has_value();
      return;
    }
    // Any tag's URI attribute: init segments, keys, renditions, I-frame lists, hints. One that cannot be
    // read as an attribute counts as elsewhere.
    if (zeile.find("URI=") == std::string_view::npos) return;
    const auto doppelpunkt = zeile.find(':');
    bool gelesen = false;
    if (doppelpunkt != std::string_view::npos)
      if (const auto a = attribute(zeile.substr(doppelpunkt + 1)))
        for (const auto& [name, w] : *a)
          if (name == "URI" || name.ends_with("-URI")) {
            gelesen = true;
            ja = ja && eigeneAdresse(listenUrl, w).has_value();
          }
    // A tag that contains "URI=" but yielded no URI attribute makes the answer false, be it for a
    // missing colon, a repeated name or an unclosed quote.
    ja = ja && gelesen;
  });
  return ja;
}

bool istHauptliste(std::string_view liste) {
  bool ja = false;
  jedeZeile(liste, [&](std::string_view zeile) { ja = ja || zeile.starts_with("#EXT-X-STREAM-INF:"); });
  return ja;
}

std::optional<Hauptliste> hauptliste(std::string_view liste, const std::string& listenUrl,
                                     const std::stop_token& halt) {
  Hauptliste r;
  // The variant whose address line is still to come. Other tags and comments in between leave it
  // waiting, a further EXT-X-STREAM-INF replaces it, and one still waiting at the end is not added
  // to the list.
  std::optional<Variante> folgt;
  bool lesbar = true;
  // Resolved where it is not too long.
  const auto adresse = [&](std::string_view ziel) {
    // Recorded separately, because eigeneAdresse gives the same empty result for an address that
    // is too long and for one on another origin.
    r.zuLang = r.zuLang || zuLang(listenUrl, ziel);
    return eigeneAdresse(listenUrl, ziel);
  };
  jedeZeile(liste, [&](std::string_view zeile) {
    if (!lesbar) return;
    if (halt.stop_requested()) {
      lesbar = false;
      return;
    }
    if (zeile.starts_with("#EXT-X-STREAM-INF:")) {
      const auto gelesen = attribute(zeile.substr(18));
      if (!gelesen) {
        lesbar = false;
        return;
      }
      const auto& a = *gelesen;
      Variante v;
      v.bandbreite = ganzzahl<std::uint64_t>(wert(a, "BANDWIDTH").value_or(""));
      if (const auto aufloesung = wert(a, "RESOLUTION")) {
        // "1920x1080" splits into 1920 and 1080; without an "x" both stay 0.
        const auto x = aufloesung->find('x');
        if (x != std::string::npos) {
          v.breite = ganzzahl<std::uint32_t>(std::string_view(*aufloesung).substr(0, x));
          v.hoehe = ganzzahl<std::uint32_t>(std::string_view(*aufloesung).substr(x + 1));
        }
      }
      v.ton = wert(a, "AUDIO").value_or("");
      v.untertitel = wert(a, "SUBTITLES").value_or("");
      folgt = std::move(v);
    } else if (zeile.starts_with("#EXT-X-MEDIA:")) {
      const auto gelesen = attribute(zeile.substr(13));
      if (!gelesen) {
        lesbar = false;
        return;
      }
      const auto& a = *gelesen;
      Rendition m;
      m.art = wert(a, "TYPE").value_or("");
      m.gruppe = wert(a, "GROUP-ID").value_or("");
      m.name = wert(a, "NAME").value_or("");
      if (auto s = wert(a, "LANGUAGE"); s && !s->empty()) m.sprache = std::move(*s);
      const auto uri = wert(a, "URI").value_or("");
      // Stays true when the address is refused below, so a rendition that lies elsewhere differs
      // from one that has no playlist of its own.
      m.hatUri = !uri.empty();
      if (m.hatUri) m.url = adresse(uri);
      m.standard = wert(a, "DEFAULT") == "YES";
      m.erzwungen = wert(a, "FORCED") == "YES";
      r.renditionen.push_back(std::move(m));
    } else if (folgt && !zeile.empty() && zeile[0] != '#') {
      // A variant whose address is refused still joins the list, without a url; waehleVariante
      // passes over it.
      folgt->url = adresse(zeile);
      r.varianten.push_back(std::move(*folgt));
      folgt.reset();
    }
  });
  if (!lesbar) return std::nullopt;
  return r;
}

const Variante* waehleVariante(const Hauptliste& liste) {
  const Variante* r = nullptr;
  for (const auto& v : liste.varianten) {
    if (!v.url) continue;
    // The strict comparisons keep the earlier variant on a full tie. The product is taken in 64
    // bits because two 32-bit factors can exceed 32. The pointer refers into `liste` and is valid
    // only as long as its variants stay in place.
    if (!r || v.bandbreite > r->bandbreite ||
        (v.bandbreite == r->bandbreite &&
         std::uint64_t{v.breite} * v.hoehe > std::uint64_t{r->breite} * r->hoehe))
      r = &v;
  }
  return r;
}

std::vector<const Rendition*> tonDerVariante(const Hauptliste& liste, const Variante& variante) {
  std::vector<const Rendition*> r;
  // Without this, a variant that names no group would match renditions that lack a GROUP-ID, whose
  // group is empty too.
  if (variante.ton.empty()) return r;
  for (const auto& m : liste.renditionen)
    if (m.art == "AUDIO" && m.gruppe == variante.ton && m.url) r.push_back(&m);
  // Stable, so that the playlist's order holds among the default renditions and among the others.
  std::stable_partition(r.begin(), r.end(), [](const Rendition* m) { return m->standard; });
  return r;
}

std::vector<Untertitel> untertitel(const Hauptliste& liste) {
  std::vector<Untertitel> r;
  for (const auto& m : liste.renditionen)
    if (m.art == "SUBTITLES" && !m.name.empty() && m.url) r.push_back({m.name, m.sprache, *m.url});
  return r;
}

std::optional<Medienliste> medienliste(std::string_view liste, const std::string& listenUrl, Rahmen& rahmen) {
  // Cleared first, since the caller may use one frame for several playlists.
  rahmen.gesprengt = false;
  // The tag has seven characters and must fill the first line: "#EXTM3U8" is refused, a text of
  // just the tag passes this test.
  if (!liste.starts_with("#EXTM3U") || (liste.size() > 7 && liste[7] != '\n' && liste[7] != '\r'))
    return std::nullopt;
  Medienliste r;
  bool init = false, ende = false, fehler = false;
  // Set by EXTINF and used up by the next address line. This pairs each segment with its duration:
  // an address without one is an error here, and a duration left over at the end refuses the list.
  std::optional<double> dauer;
  std::size_t zeichen = 0;
  // An address resolved within the frame; none (and the reading ends) where it is not.
  const auto adresse = [&](std::string_view ziel) -> std::optional<std::string> {
    if (rahmen.halt.stop_requested()) return std::nullopt;
    if (zuLang(listenUrl, ziel)) {
      rahmen.gesprengt = true;
      return std::nullopt;
    }
    auto url = eigeneAdresse(listenUrl, ziel);
    // The sum runs over the init segment and all segments, and is compared before the address is
    // stored.
    if (url && (zeichen += url->size()) > rahmen.zeichen) {
      rahmen.gesprengt = true;
      return std::nullopt;
    }
    return url;
  };
  jedeZeile(liste, [&](std::string_view zeile) {
    if (fehler || zeile.empty()) return;
    if (zeile[0] != '#') {
      // With a limit of 2 the third segment's address ends the reading, before it is resolved.
      if (dauer && !ende && r.segmente.size() >= rahmen.segmente) rahmen.gesprengt = true;
      auto url = dauer && !ende && !rahmen.gesprengt ? adresse(zeile) : std::nullopt;
      if (!url) {
        fehler = true;
        return;
      }
      r.segmente.push_back({std::move(*url), *dauer});
      dauer.reset();
    } else if (zeile.starts_with("#EXTINF:")) {
      auto w = zeile.substr(8);
      w = w.substr(0, w.find(','));
      // The title after the comma is dropped: "6.006,Intro" gives 6.006.
      dauer = zahl(w);
      if (!dauer || *dauer <= 0) fehler = true;
    } else if (zeile.starts_with("#EXT-X-MAP:")) {
      // One init segment before every media segment; a second, or one with a byte range, is not ours.
      const auto a = attribute(zeile.substr(11));
      const auto uri = a ? wert(*a, "URI").value_or("") : "";
      // `!a` has to come first, since the later conditions look into `a`. An EXT-X-MAP after the
      // first segment is refused, because `init` applies to the whole list.
      auto url = !a || init || !r.segmente.empty() || a->count("BYTERANGE") || uri.empty() ? std::nullopt
                                                                                           : adresse(uri);
      if (!url) {
        fehler = true;
        return;
      }
      r.init = std::move(*url);
      init = true;
    } else if (zeile.starts_with("#EXT-X-KEY:")) {
      // Only a key that says there is none: encrypted segments do not play as a timeline.
      const auto a = attribute(zeile.substr(11));
      fehler = !a || a->size() != 1 || wert(*a, "METHOD") != "NONE";
    } else if (zeile == "#EXT-X-ENDLIST") {
      // Tags may still follow, but a further address line is refused.
      ende = true;
    } else if (zeile.starts_with("#EXT-X-BYTERANGE") || zeile.starts_with("#EXT-X-DISCONTINUITY") ||
               zeile.starts_with("#EXT-X-STREAM-INF") || zeile.starts_with("#EXT-X-PLAYLIST-TYPE:EVENT")) {
      fehler = true;
    }
  });
  if (fehler || !ende || r.segmente.empty() || dauer) return std::nullopt;
  return r;
}

std::optional<Medienliste> medienliste(std::string_view liste, const std::string& listenUrl,
                                       std::size_t hoechstens) {
  // This frame is local: the caller learns only that there is no list, not whether its size was
  // the reason, and its empty stop token is not triggered.
  Rahmen rahmen;
  rahmen.segmente = hoechstens;
  return medienliste(liste, listenUrl, rahmen);
}

// Counts the EXTINF tags alone, without reading durations or resolving addresses, so it also
// answers for a list that medienliste refuses.
bool mehrSegmenteAls(std::string_view liste, std::size_t n) {
  std::size_t segmente = 0;
  jedeZeile(liste, [&](std::string_view zeile) { segmente += zeile.starts_with("#EXTINF:"); });
  return segmente > n;
}

// With durations 6, 6 and 4, second 5.9 lies in segment 0, second 6 already in segment 1, and
// second 20 gives the last, 2. An empty list gives 0, which is then no valid index.
std::size_t Medienliste::segmentBei(double sekunden) const {
  double b = 0;
  for (std::size_t n = 0; n < segmente.size(); ++n) {
    b += segmente[n].dauer;
    if (sekunden < b) return n;
  }
  return segmente.empty() ? 0 : segmente.size() - 1;
}

// With the same durations segment 2 begins at 12; an `n` past the end gives the total, 16.
double Medienliste::beginn(std::size_t n) const {
  double b = 0;
  for (std::size_t i = 0; i < n && i < segmente.size(); ++i) b += segmente[i].dauer;
  return b;
}

}  // namespace mavo::plattform::hls
