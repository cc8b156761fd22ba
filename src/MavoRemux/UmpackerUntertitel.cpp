// The packager's subtitle renditions (one WebVTT document per planned segment) and the master playlist.
#include <algorithm>
#include <limits>
#include <set>

#include "MavoModel/Text.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "MavoRemux/Untertitel.hpp"

namespace mavo::remux {

namespace {

// Makes a name unique among those already taken: "Name", then "Name 2", "Name 3", ….
std::string eindeutig(const std::string& name, std::set<std::string>& vergeben) {
  // The counter starts at 2 and runs until a free name turns up, so a third "Deutsch" becomes
  // "Deutsch 3". The result itself is recorded, so a numbered name also blocks a later track that
  // really carries it.
  std::string r = name;
  for (int i = 2; vergeben.count(r); ++i) r = name + " " + std::to_string(i);
  vergeben.insert(r);
  return r;
}

// An attribute value taken from the file: without quotes, and on one line so it cannot add playlist lines.
std::string alsAttribut(std::string s) {
  std::erase(s, '"');
  for (auto& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

bool endetMit(std::string_view s, std::string_view e) {
  // The length test has to come first: for a shorter s the subtraction would wrap round and substr
  // would throw.
  return s.size() >= e.size() && s.substr(s.size() - e.size()) == e;
}

}  // namespace

// Walks textspuren_ in order and builds one offer per track. Names are kept distinct within this
// call, and the address comes from the caller's uri function, given the track number.
std::vector<HLSUmpacker::Untertitelangebot> HLSUmpacker::eingebetteteUntertitel(const Spurname& uri) const {
  std::vector<Untertitelangebot> r;
  std::set<std::string> vergeben;
  for (const auto& spur : textspuren_) {
    // A missing, an empty and an "und" language are treated alike: the name then has to come from
    // elsewhere.
    const bool sprachePasst = spur.sprache && !spur.sprache->empty() && *spur.sprache != "und";
    const std::string anzeige =
        sprachePasst ? Untertitel::sprachname(spur.sprache).value_or(*spur.sprache) : "";
    std::string name;
    // With a German default locale in ICU, an unnamed "ger" track becomes "Deutsch" and one named
    // "Forced" becomes "Deutsch (Forced)". Track 3 with neither name nor language becomes
    // "Untertitel 3".
    if (!spur.name) {
      name = sprachePasst ? anzeige : "Untertitel " + std::to_string(spur.nummer);
    } else if (!sprachePasst) {
      name = *spur.name;
    } else if (spur.name->empty() || *spur.name == anzeige) {
      name = anzeige;
    } else {
      name = anzeige + " (" + *spur.name + ")";
    }
    Untertitelangebot a;
    a.name = eindeutig(name, vergeben);
    a.erzwungen = spur.name && model::text::klein(*spur.name).find("forced") != std::string::npos;
    if (spur.sprache) a.sprache = Untertitel::alpha2(*spur.sprache);
    a.uri = uri(spur.nummer);
    r.push_back(std::move(a));
  }
  return r;
}

// The track number is not used: only segmentname can make one track's playlist differ from
// another's.
std::string HLSUmpacker::untertitelListe(std::uint64_t, const Segmentname& segmentname) const {
  return "#EXTM3U\n#EXT-X-VERSION:7\n" + zielDauerZeile() + "#EXT-X-PLAYLIST-TYPE:VOD\n" +
         segmentZeilen(segmentname) + "#EXT-X-ENDLIST\n";
}

// Checks track and segment, fetches the segment's blocks from the cache or the file, and turns
// those of the one track into timed lines for the WebVTT writer.
std::string HLSUmpacker::untertitelSegment(std::uint64_t spur, std::int64_t nummer) {
  const Spur* textspur = nullptr;
  for (const auto& t : textspuren_)
    if (t.nummer == spur) textspur = &t;
  // This check must stay ahead of the read below, which indexes segmente_ with nummer and no
  // further test.
  if (nummer < 0 || nummer >= static_cast<std::int64_t>(segmente_.size()) || !textspur)
    throw EBML::Fehler("Untertitelspur " + std::to_string(spur) + ", Segment " + std::to_string(nummer) +
                       " gibt es nicht");

  std::vector<MatroskaBlock> bloecke;
  {
    std::unique_lock sperre(mutex_);
    // The cache is keyed by segment alone and holds blocks of several tracks, hence the filter by
    // track. Blocks are copied out under the lock, so the conversion further down runs without it.
    if (auto it = untertitelBloecke_.find(nummer); it != untertitelBloecke_.end()) {
      for (const auto& b : it->second)
        if (b.spur == spur) bloecke.push_back(b);
    } else {
      // The lock is released while reading, so other callers need not wait for the file. Two
      // callers that miss the same segment may therefore both read it.
      sperre.unlock();
      Spurnummern spuren;
      // All text tracks are read together, so the remembered entry can serve the other tracks of
      // this segment too.
      for (const auto& t : textspuren_) spuren.insert(t.nummer);
      const auto gelesen = lies(segmente_[static_cast<std::size_t>(nummer)], spuren);
      sperre.lock();
      merkeUntertitel(nummer, gelesen);
      for (const auto& b : untertitelBloecke_[nummer])
        if (b.spur == spur) bloecke.push_back(b);
    }
  }

  const bool ass = endetMit(textspur->codecID, "ASS") || endetMit(textspur->codecID, "SSA");
  std::vector<Untertitel::Zeile> zeilen;
  for (std::size_t i = 0; i < bloecke.size(); ++i) {
    const auto& b = bloecke[i];
    const std::string roh = model::text::utf8(model::text::codepunkte(b.daten.alsText()));
    std::string text;
    if (ass) {
      text = Untertitel::ausMatroskaASS(roh);
    } else {
      // LF separates lines; CR LF stays one break and is split by the writer.
      std::size_t p = 0;
      bool erste = true;
      // The "<=" keeps the empty piece after a final LF. The last piece ends at roh.size(), which
      // sets p one past it and stops the loop.
      while (p <= roh.size()) {
        std::size_t e = p;
        while (e < roh.size() && !(roh[e] == '\n' && !(e > 0 && roh[e - 1] == '\r'))) ++e;
        if (!erste) text.push_back('\n');
        erste = false;
        text.append(Untertitel::aufgeraeumt(std::string_view(roh).substr(p, e - p)));
        p = e + 1;
      }
      text = model::text::getrimmt(text);
    }
    // A stored duration is taken as it is, without the cap. Otherwise the line lasts until the
    // track's next block in this same segment, and the last block gets the full cap.
    std::uint64_t laenge;
    if (b.dauer) {
      laenge = *b.dauer;
    } else if (i + 1 < bloecke.size()) {
      // An earlier next block wraps round to the cap; one at the same time gives 0.
      laenge = std::min(bloecke[i + 1].zeit - b.zeit, untertitelHoechstdauer);
    } else {
      laenge = untertitelHoechstdauer;
    }
    const std::uint64_t start = praesentation(b.zeit);
    // The sum stops at the largest 64-bit value; plain addition could wrap and put the end before
    // the start.
    const std::uint64_t ende = start + std::min(laenge, std::numeric_limits<std::uint64_t>::max() - start);
    zeilen.push_back(Untertitel::Zeile{start, ende, std::move(text), std::nullopt});
  }
  return Untertitel::webVTT(zeilen);
}

// Lists each subtitle offer as a member of group "ut" and then a single stream entry that refers
// to that group.
std::string HLSUmpacker::hauptliste(const std::vector<Untertitelangebot>& untertitel,
                                    const std::string& medienliste) const {
  std::string r = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n";
  std::set<std::string> vergeben;
  for (const auto& u : untertitel) {
    // Quotes go first, so names that differ only by them still end up distinct.
    const std::string name = eindeutig(alsAttribut(u.name), vergeben);
    r += "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"" + name +
         "\",AUTOSELECT=YES,DEFAULT=NO,FORCED=" + (u.erzwungen ? "YES" : "NO");
    if (u.sprache) r += ",LANGUAGE=\"" + alsAttribut(*u.sprache) + "\"";
    r += ",URI=\"" + u.uri + "\"\n";
  }
  r += "#EXT-X-STREAM-INF:BANDWIDTH=25000000";
  // Needs at least one entry in fmp4Spuren_, since front() on an empty container is undefined. The
  // first entry supplies the resolution, which is left out unless both sides are at least 1.
  const auto& bild = fmp4Spuren_.front();
  if (bild.breite >= 1 && bild.hoehe >= 1)
    r += ",RESOLUTION=" + std::to_string(bild.breite) + "x" + std::to_string(bild.hoehe);
  // Without offers no group "ut" exists in the playlist, so the stream must not refer to it.
  if (!untertitel.empty()) r += ",SUBTITLES=\"ut\"";
  // HLS reads the line right after EXT-X-STREAM-INF as its address, so nothing may come between
  // the two.
  r += "\n" + medienliste + "\n";
  return r;
}

}  // namespace mavo::remux
