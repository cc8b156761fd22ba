// Builds AVI files by hand, for what no muxer here writes: small OpenDML indexes, odd idx1 forms, damage.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/EBML.hpp"

namespace mavo::remux::test::riff {

using B = std::vector<std::uint8_t>;

inline void an(B& b, const B& t) {
  b.insert(b.end(), t.begin(), t.end());
}
inline B text(const std::string& s) {
  return B(s.begin(), s.end());
}
// Emits the low `breite` bytes, lowest first, and drops higher bits: le(0x1234, 2) gives 34 12.
inline B le(std::uint64_t w, int breite) {
  B r;
  for (int i = 0; i < breite; ++i) r.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  return r;
}
inline B verbinde(std::initializer_list<B> teile) {
  B r;
  for (const auto& t : teile) an(r, t);
  return r;
}

// The size field counts the content alone, without header or pad byte. Three content bytes give 4
// + 4 + 3 + 1 = 12 bytes with a stored size of 3; the pad keeps the next chunk on an even offset.
// `id` has to be four characters, or the size field shifts.
inline B stueck(const std::string& id, const B& inhalt) {
  B r = verbinde({text(id), le(inhalt.size(), 4), inhalt});
  if (inhalt.size() % 2) r.push_back(0);
  return r;
}
inline B liste(const std::string& typ, std::initializer_list<B> teile) {
  B inhalt = text(typ);
  for (const auto& t : teile) an(inhalt, t);
  return stueck("LIST", inhalt);
}

// `art` needs at least four characters, since the loop reads exactly four. Fields not set below
// stay zero.
inline B strh(const std::string& art, std::uint32_t skala, std::uint32_t rate, std::uint32_t start = 0,
              std::uint32_t laenge = 0, std::uint32_t abtastgroesse = 0) {
  B h(56, 0);
  for (int i = 0; i < 4; ++i)
    h[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(art[static_cast<std::size_t>(i)]);
  auto setze = [&h](std::size_t o, std::uint32_t w) {
    for (std::size_t i = 0; i < 4; ++i) h[o + i] = static_cast<std::uint8_t>(w >> (8 * i));
  };
  setze(20, skala);
  setze(24, rate);
  setze(28, start);
  setze(32, laenge);
  setze(44, abtastgroesse);
  return stueck("strh", h);
}

// The parts add up to the 40 announced in the first field only if `fourcc` has four characters. A
// negative height goes through the unsigned cast and is stored as two's complement.
inline B bih(std::int32_t breite, std::int32_t hoehe, const std::string& fourcc) {
  return stueck("strf", verbinde({le(40, 4), le(static_cast<std::uint32_t>(breite), 4),
                                  le(static_cast<std::uint32_t>(hoehe), 4), le(1, 2), le(24, 2), text(fourcc),
                                  B(20, 0)}));
}

// Bytes per second are derived as rate * block, so 48000 and 4 give 192000. The final zero is the
// extra-data size, which makes the body 18 bytes.
inline B wfx(std::uint16_t tag, std::uint16_t kanaele, std::uint32_t rate, std::uint16_t block,
             std::uint16_t bits = 16) {
  return stueck("strf", verbinde({le(tag, 2), le(kanaele, 2), le(rate, 4), le(rate * block, 4), le(block, 2),
                                  le(bits, 2), le(0, 2)}));
}

inline B hdrl(std::initializer_list<B> strls) {
  B inhalt = text("hdrl");
  an(inhalt, stueck("avih", B(56, 0)));
  for (const auto& s : strls) an(inhalt, s);
  return stueck("LIST", inhalt);
}

struct Chunk {
  std::string id;
  B daten;
  std::uint8_t flags = 0x10;
};

// Base of the idx1 offsets: the `movi` type field, the start of the file, or no idx1 at all.
enum class Index { relativ, absolut, keiner };

// RIFF AVI { hdrl, movi { chunks }, idx1 }; `positionen` receives each chunk header's file offset.
inline B avi(const B& kopf, const std::vector<Chunk>& chunks, Index index = Index::relativ,
             std::vector<std::uint64_t>* positionen = nullptr) {
  B movi = text("movi");
  std::vector<std::uint64_t> relativ;
  for (const auto& c : chunks) {
    // Taken before the chunk is appended, so it points at the chunk's header. The first is 4, just
    // past the `movi` type.
    relativ.push_back(movi.size());
    an(movi, stueck(c.id, c.daten));
  }
  // File offset of the `movi` type: 12 bytes of RIFF header and form type, then `kopf`, then 8
  // bytes of LIST header. A 100-byte `kopf` gives 120, so the first chunk header sits at 124.
  const std::uint64_t moviTyp = 12 + kopf.size() + 8;
  B inhalt = verbinde({text("AVI "), kopf, stueck("LIST", movi)});
  if (index != Index::keiner) {
    B idx;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const std::uint64_t o = index == Index::relativ ? relativ[i] : moviTyp + relativ[i];
      an(idx,
         verbinde({text(chunks[i].id), le(chunks[i].flags, 4), le(o, 4), le(chunks[i].daten.size(), 4)}));
    }
    an(inhalt, stueck("idx1", idx));
  }
  // Filled with file offsets whichever index form was chosen, even without an idx1; earlier
  // contents are dropped.
  if (positionen) {
    positionen->clear();
    for (auto r : relativ) positionen->push_back(moviTyp + r);
  }
  return stueck("RIFF", inhalt);
}

// A reader's file opened from built bytes (Datei: AVIDatei, ASFDatei, MPEGPSDatei).
template <class Datei>
Datei oeffneAus(const B& d) {
  SpeicherQuelle q{Bytes(B(d))};
  return Datei::lies(q);
}

// The reader's error text for built bytes, or "" when they open.
template <class Datei>
std::string fehlerBeimOeffnen(const B& d) {
  // Only EBML::Fehler becomes text; another exception type passes through to the caller.
  try {
    oeffneAus<Datei>(d);
  } catch (const EBML::Fehler& f) {
    return f.what();
  }
  return "";
}

}  // namespace mavo::remux::test::riff
