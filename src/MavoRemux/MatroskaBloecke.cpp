// Reading the blocks of a stretch of Clusters, and cutting one block into its laced frames.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "MavoRemux/Matroska.hpp"

namespace mavo::remux {

using namespace matroska;

namespace {

__extension__ typedef __int128 i128;  // wide enough for any product of two 64-bit values
constexpr std::uint64_t groessterWert = std::numeric_limits<std::uint64_t>::max();

// Times past 64 bits saturate; before zero they become zero.
std::uint64_t zeitBegrenzt(i128 t) {
  // The range is tested while the value is still 128 bits wide; narrowing first would wrap a
  // negative or oversized time into a plausible wrong one.
  if (t < 0) return 0;
  if (t > static_cast<i128>(groessterWert)) return groessterWert;
  return static_cast<std::uint64_t>(t);
}

}  // namespace

// Parses the block header, collects the size of every frame but the last, gives the last one what
// remains, and then cuts. All frames of a laced block carry the block's one time. A header that
// cannot be read or an unwanted track gives an empty list.
std::vector<MatroskaBlock> MatroskaDatei::zerlege(const Bytes& b, std::uint64_t clusterZeit,
                                                  std::uint64_t zeitskala, bool schluesselAusFlags,
                                                  const std::map<std::uint64_t, Bytes>& abzug,
                                                  const std::optional<Spurnummern>& nurSpuren,
                                                  std::uint64_t position) {
  std::vector<MatroskaBlock> r;
  auto spur = EBML::vint(b, 0, false);
  if (!spur) return r;
  if (nurSpuren && !nurSpuren->contains(spur->wert)) return r;
  // The track number has variable length, so every later header offset counts from L.
  const auto L = static_cast<std::size_t>(spur->laenge);
  const std::size_t n = b.size();
  // Two bytes of relative time and one of flags must follow the track number.
  if (n < L + 3) return r;
  // Big-endian and signed: the bytes FF F6 become -10, which at a zeitskala of 1000000 places the
  // block 10 ms before its cluster's time.
  const auto relativ = static_cast<std::int16_t>(static_cast<std::uint16_t>((b[L] << 8) | b[L + 1]));
  const std::uint8_t flags = b[L + 2];
  const std::uint64_t zeit =
      zeitBegrenzt(static_cast<i128>(clusterZeit) + static_cast<i128>(relativ) * zeitskala);
  // Only a SimpleBlock has its key flag here; for a Block the caller passes false and sets
  // schluesselbild itself.
  const bool schluessel = schluesselAusFlags && (flags & 0x80) != 0;
  Bytes praefix;
  if (auto it = abzug.find(spur->wert); it != abzug.end()) praefix = it->second;

  // Sizes of all frames but the last; signed because EBML lacing stores differences.
  std::vector<i128> groessen;
  std::size_t p = L + 3;
  // 0 means one frame without lacing, 1 Xiph, 2 fixed size, 3 EBML.
  const int lacing = (flags >> 1) & 3;
  if (lacing != 0) {
    if (n < L + 4) return r;
    // The byte stores the frame count less one, which is exactly the number of sizes to find: 2
    // means three frames, the third taking the rest.
    const std::size_t anzahl = b[L + 3];
    p = L + 4;
    if (lacing == 1) {
      for (std::size_t i = 0; i < anzahl; ++i) {
        i128 g = 0;
        // A Xiph size is a sum of bytes that ends with the first one below 255: 255, 255, 10 is
        // 520, and 255 itself is written 255, 0.
        while (p < n) {
          const std::uint8_t x = b[p++];
          g += x;
          if (x < 255) break;
        }
        groessen.push_back(g);
      }
    } else if (lacing == 2) {
      // Equal shares: 300 bytes with anzahl 2 give 100 per frame. A remainder from the division
      // falls to the last frame.
      const std::size_t q = (n - p) / (anzahl + 1);
      groessen.assign(anzahl, static_cast<i128>(q));
    } else if (anzahl > 0) {
      // The first size is stored as it is, each later one as a difference from the size before it.
      auto erste = EBML::vint(b, static_cast<std::int64_t>(p), false);
      if (!erste) return r;
      p += static_cast<std::size_t>(erste->laenge);
      i128 g = erste->wert;
      groessen.push_back(g);
      for (std::size_t i = 1; i < anzahl; ++i) {
        auto d = EBML::vint(b, static_cast<std::int64_t>(p), false);
        if (!d) return r;
        p += static_cast<std::size_t>(d->laenge);
        // Differences are stored with an offset that depends on their length. For one byte it is
        // 63, so a stored 60 means -3 and a size of 500 is followed by 497.
        const i128 mitte = (static_cast<i128>(1) << (7 * d->laenge - 1)) - 1;
        g += static_cast<i128>(d->wert) - mitte;
        groessen.push_back(g);
      }
    }
  }
  i128 rest = static_cast<i128>(n) - static_cast<i128>(p);
  for (auto g : groessen) rest -= g;
  // The sizes together claim more than the block holds, so nothing is cut. The sum alone does not
  // prove each size: 50 and -20 over 40 bytes leave 10, which is why the loop below tests every
  // frame again.
  if (rest < 0) return r;
  groessen.push_back(rest);

  r.reserve(groessen.size());
  for (auto g : groessen) {
    // A negative EBML-laced size or a frame past the end stops the cutting; the frames before it stay.
    if (g < 0 || g > static_cast<i128>(n - p)) break;
    const auto ende = p + static_cast<std::size_t>(g);
    Bytes rahmen = b.teil(p, ende);
    if (!praefix.empty()) {
      std::uint8_t* ziel = nullptr;
      // The stripped bytes and the frame have to be contiguous, so a frame with a prefix gets a
      // buffer of its own.
      Bytes mit = Bytes::neu(praefix.size() + rahmen.size(), ziel);
      std::memcpy(ziel, praefix.data(), praefix.size());
      // An empty frame may have no data pointer, and memcpy must not be given a null one even for
      // zero bytes.
      if (!rahmen.empty()) std::memcpy(ziel + praefix.size(), rahmen.data(), rahmen.size());
      rahmen = std::move(mit);
    }
    // The position is that of the frame's stored bytes in the file; a prefix put back in front
    // does not shift it.
    r.push_back({spur->wert, zeit, schluessel, std::move(rahmen), std::nullopt, position + p});
    p = ende;
  }
  return r;
}

// Walks the elements from `von`, which must be the start of one because a head is parsed right
// there. `bis` is tested only before an element is begun, so a block that starts ahead of it is
// read whole.
void MatroskaDatei::leseBloecke(const Datenquelle& quelle, std::uint64_t von,
                                std::optional<std::uint64_t> bis, const std::optional<Spurnummern>& nurSpuren,
                                const Blockziel& ziel) const {
  const std::uint64_t ende = bis ? std::min(segmentEnde(), *bis) : segmentEnde();
  if (von >= ende) return;
  // An empty set selects no track, while an absent one selects all; without this the file would be
  // read for nothing.
  if (nurSpuren && nurSpuren->empty()) return;

  std::map<std::uint64_t, Bytes> abzug;
  for (const auto& s : spuren) abzug.emplace(s.nummer, s.kopfabzug);  // the first of equal numbers wins

  Pufferleser leser(quelle, von, Pufferleser::standardStueck);
  auto anhaengen = [&ziel](std::vector<MatroskaBlock>&& neu) {
    for (auto& b : neu) ziel(std::move(b));
  };

  // Content of a block element; nothing when the source ends inside it (a cut file: the walk stops there).
  auto inhalt = [&leser](const EBML::Kopf& k) -> std::optional<Bytes> {
    // Callers must have ruled out an unknown length before this.
    const std::uint64_t laenge = *k.laenge;
    // The inner min keeps the unsigned subtraction from wrapping when the content would start past
    // the source's end. This test comes before the size limit, so an oversized length that runs
    // past the end counts as a cut file and does not throw.
    if (laenge > leser.groesse() - std::min(leser.groesse(), k.inhaltAb)) return std::nullopt;
    if (laenge > hoechsteElementgroesse) {
      throw EBML::Fehler("Element zu groß an Position " +
                         std::to_string(k.inhaltAb - static_cast<std::uint64_t>(k.kopflaenge)));
    }
    Bytes b = leser.lies(static_cast<std::int64_t>(laenge));
    if (b.size() < laenge) return std::nullopt;
    return b;
  };

  while (leser.position() < ende) {
    auto k = EBML::kopf(leser);
    if (!k) break;
    // Other elements between clusters are stepped over; one of unknown length has no end to step
    // to, so the walk stops.
    if (k->kennung != cluster) {
      if (!k->laenge) break;
      leser.ueberspringe(*k->laenge);
      continue;
    }
    // The length is capped before the addition so that the sum cannot wrap. A cluster of unknown
    // size runs until the next cluster head or `ende`.
    const std::uint64_t clusterEnde =
        k->laenge ? std::min(ende, k->inhaltAb + std::min(*k->laenge, groessterWert - k->inhaltAb)) : ende;
    // Block times are relative to this, so a timestamp affects only the blocks after it in the
    // same cluster.
    std::uint64_t clusterZeit = 0;
    while (leser.position() < clusterEnde) {
      auto e = EBML::kopf(leser);
      if (!e) break;
      // A cluster head among the children means that the current cluster is over. The reader goes
      // back to the start of that head so that the outer loop can read it again.
      if (e->kennung == cluster) {
        leser.springe(e->inhaltAb - static_cast<std::uint64_t>(e->kopflaenge));
        break;
      }
      if (!e->laenge) throw EBML::Fehler("Element unbekannter Länge im Cluster");
      switch (e->kennung) {
        case timestamp: {
          auto t = inhalt(*e);
          if (!t) return;
          clusterZeit = zeitBegrenzt(static_cast<i128>(EBML::ganzzahl(*t)) * zeitskala);
          break;
        }
        case simpleBlock: {
          auto b = inhalt(*e);
          if (!b) return;
          anhaengen(zerlege(*b, clusterZeit, zeitskala, true, abzug, nurSpuren, e->inhaltAb));
          break;
        }
        case blockGroup: {
          auto g = inhalt(*e);
          if (!g) return;
          std::optional<Bytes> block;
          std::uint64_t blockAb = e->inhaltAb;
          std::optional<std::uint64_t> dauer;
          bool referenz = false;
          for (const auto& kind : kinder(*g)) {
            if (kind.kennung == matroska::block) {
              block = kind.inhalt;
              // The pointer difference is the Block's offset inside the group, which holds only
              // while kind.inhalt points into the storage of `g`.
              blockAb = e->inhaltAb + static_cast<std::uint64_t>(kind.inhalt.data() - g->data());
            }
            if (kind.kennung == blockDuration) {
              dauer = zeitBegrenzt(static_cast<i128>(EBML::ganzzahl(kind.inhalt)) * zeitskala);
            }
            if (kind.kennung == referenceBlock) referenz = true;
          }
          // Leaves only the switch; the walk goes on with the cluster's next element.
          if (!block) break;
          auto rahmen = zerlege(*block, clusterZeit, zeitskala, false, abzug, nurSpuren, blockAb);
          for (auto& r : rahmen) {
            // A group marks a key frame by the absence of any ReferenceBlock. Children may come in
            // any order, so this is settled after all of them have been seen.
            r.schluesselbild = !referenz;
            r.dauer = dauer;
          }
          anhaengen(std::move(rahmen));
          break;
        }
        default:
          leser.ueberspringe(*e->laenge);
      }
    }
  }
  return;
}

// Looks for a cluster, reads heads up to the first block of the first video track, and accepts the
// cluster only if that block is a key frame. A key frame later in the cluster does not count,
// since reading from the cluster would give other video blocks first.
std::optional<Sprungmarke> MatroskaDatei::schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                                         std::uint64_t hoechstens) const {
  const auto bild = bildspuren();
  if (bild.empty()) return std::nullopt;
  const std::uint64_t nummer = bild.front().nummer;
  const std::uint64_t grenze = std::min(segmentEnde(), ab + std::min(hoechstens, groessterWert - ab));
  // Small chunks: a cluster's head and first block headers are all that is wanted of it.
  Pufferleser leser(quelle, ab, 4 * 1024);
  static constexpr std::uint8_t kennung[] = {0x1F, 0x43, 0xB6, 0x75};

  // A cluster at or after `p`: the element there, or the next place the cluster identifier occurs.
  auto findeCluster = [&](std::uint64_t p) -> std::optional<std::uint64_t> {
    leser.springe(p);
    const Bytes da = leser.schau(4);
    // Trying `p` itself first avoids a large read in the usual case of stepping from one cluster
    // to the next.
    if (da.size() == 4 && std::equal(da.begin(), da.end(), std::begin(kennung))) return p;
    while (p + 4 <= grenze) {
      leser.springe(p);
      const Bytes b = leser.schau(static_cast<std::int64_t>(std::min<std::uint64_t>(grenze - p, 64 * 1024)));
      if (b.size() < 4) return std::nullopt;
      const auto it = std::search(b.begin(), b.end(), std::begin(kennung), std::end(kennung));
      if (it != b.end()) return p + static_cast<std::uint64_t>(it - b.begin());
      // Three bytes are kept for the next read so that an identifier split between two reads is
      // found: after 65536 bytes the search moves on by 65533. With at least four bytes read it
      // advances every time.
      p += b.size() - 3;
    }
    return std::nullopt;
  };

  std::uint64_t p = ab;
  while (p < grenze) {
    const auto c = findeCluster(p);
    if (!c) return std::nullopt;
    leser.springe(*c);
    std::optional<EBML::Kopf> k;
    try {
      k = EBML::kopf(leser);
    } catch (const EBML::Fehler&) {
    }
    // The identifier's bytes can also occur inside a payload. Where no cluster head can be read,
    // the search resumes one byte further.
    if (!k || k->kennung != cluster) {
      p = *c + 1;
      continue;
    }
    const std::uint64_t clusterEnde =
        k->laenge ? std::min(grenze, k->inhaltAb + std::min(*k->laenge, groessterWert - k->inhaltAb))
                  : grenze;
    std::uint64_t clusterZeit = 0;
    // Empty means no such block seen yet, which keeps the loop going; false ends it just as true
    // does.
    std::optional<bool> erstesSchluessel;  // of the cluster's first video block
    std::uint64_t zeit = 0;
    try {
      while (!erstesSchluessel && leser.position() < clusterEnde) {
        auto e = EBML::kopf(leser);
        if (!e || e->kennung == cluster || !e->laenge) break;
        // Kept as an absolute offset because looking at block headers moves the reader.
        const std::uint64_t weiter = e->inhaltAb + std::min(*e->laenge, groessterWert - e->inhaltAb);
        // The block header: track number, relative time and flags.
        auto kopfVon = [&](std::uint64_t ab2, bool schluesselAusFlags, bool referenz) {
          leser.springe(ab2);
          // Twelve bytes cover the longest track number of 8 bytes plus time and flags, 11 in all.
          const Bytes h = leser.schau(12);
          const auto spur = EBML::vint(h, 0, false);
          // Blocks of other tracks leave erstesSchluessel empty, so the walk continues to the next
          // element.
          if (!spur || h.size() < static_cast<std::size_t>(spur->laenge) + 3 || spur->wert != nummer) return;
          const auto L = static_cast<std::size_t>(spur->laenge);
          const auto relativ = static_cast<std::int16_t>(static_cast<std::uint16_t>((h[L] << 8) | h[L + 1]));
          zeit = zeitBegrenzt(static_cast<i128>(clusterZeit) + static_cast<i128>(relativ) * zeitskala);
          erstesSchluessel = schluesselAusFlags ? (h[L + 2] & 0x80) != 0 : !referenz;
        };
        if (e->kennung == timestamp) {
          clusterZeit = zeitBegrenzt(static_cast<i128>(EBML::ganzzahl(leser.lies(static_cast<std::int64_t>(
                                         std::min<std::uint64_t>(*e->laenge, 8))))) *
                                     zeitskala);
        } else if (e->kennung == simpleBlock) {
          kopfVon(e->inhaltAb, true, false);
        } else if (e->kennung == blockGroup) {
          // The Block's header, and whether a ReferenceBlock follows it.
          std::optional<std::uint64_t> blockAb;
          bool referenz = false;
          while (leser.position() < weiter) {
            auto g = EBML::kopf(leser);
            if (!g || !g->laenge) break;
            if (g->kennung == matroska::block) blockAb = g->inhaltAb;
            if (g->kennung == referenceBlock) referenz = true;
            // A child claiming more than its group holds is cut at the group's end: 1000 bytes
            // claimed with 200 left moves 200. The inner min prevents a wrap when the child's head
            // already passes that end.
            leser.springe(g->inhaltAb + std::min(*g->laenge, weiter - std::min(weiter, g->inhaltAb)));
          }
          // Evaluated only after the whole group, because a ReferenceBlock may come after the
          // Block.
          if (blockAb) kopfVon(*blockAb, false, referenz);
        }
        leser.springe(weiter);
      }
    } catch (const EBML::Fehler&) {
    }
    // Pairs the frame's time with the cluster's position, since reading has to start at a cluster.
    if (erstesSchluessel && *erstesSchluessel) return Sprungmarke{zeit, *c};
    // Going at least one byte past *c guarantees progress. After a cluster of unknown size the
    // next one has to be searched for.
    p = k->laenge ? std::max(clusterEnde, *c + 1) : *c + 1;
  }
  return std::nullopt;
}

std::optional<Sprungmarke> MatroskaDatei::naechstesSchluesselbild(const Datenquelle& quelle,
                                                                  const Sprungmarke& nach,
                                                                  std::uint64_t hoechstens) const {
  // Past a cluster of known size straight to the next one; otherwise search from just after it.
  Pufferleser leser(quelle, nach.clusterPosition, 64);
  std::optional<EBML::Kopf> k;
  try {
    k = EBML::kopf(leser);
  } catch (const EBML::Fehler&) {
  }
  if (k && k->kennung == cluster && k->laenge)
    return schluesselbild(quelle, k->inhaltAb + std::min(*k->laenge, groessterWert - k->inhaltAb),
                          hoechstens);
  // Starting at nach.clusterPosition itself would find the same cluster again.
  return schluesselbild(quelle, nach.clusterPosition + 1, hoechstens);
}

// Judges by the first cluster alone; a missing, unreadable or unknown-sized one gives false.
bool MatroskaDatei::schrittweiseSuche(const Datenquelle& quelle) const {
  if (!inhaltAnfang) return false;
  Pufferleser leser(quelle, *inhaltAnfang, 64);
  try {
    const auto k = EBML::kopf(leser);
    return k && k->kennung == cluster && k->laenge.has_value();
  } catch (const EBML::Fehler&) {
    return false;
  }
}

// Takes the maximum over all blocks from `ab`, since the last one stored need not end last when
// tracks are interleaved or frames are out of display order.
std::optional<std::uint64_t> MatroskaDatei::ende(const Datenquelle& quelle, std::uint64_t ab) const {
  std::map<std::uint64_t, std::uint64_t> standard;  // default frame duration by track
  for (const auto& s : spuren)
    if (s.standarddauer) standard[s.nummer] = *s.standarddauer;
  // Small chunks: of each block only its head is wanted; payloads are stepped over.
  Pufferleser leser(quelle, ab, 4 * 1024);
  std::optional<std::uint64_t> ende;
  std::uint64_t clusterZeit = 0;
  // One block's head at `kopfAb`: its end from its time, its lacing and the duration given.
  auto block = [&](std::uint64_t kopfAb, std::optional<std::uint64_t> dauer) {
    leser.springe(kopfAb);
    const Bytes h = leser.schau(16);
    const auto spur = EBML::vint(h, 0, false);
    // One byte more than the header itself is required, so that the lacing count at h[L + 3] can
    // be read.
    if (!spur || h.size() < static_cast<std::size_t>(spur->laenge) + 4) return;
    const auto L = static_cast<std::size_t>(spur->laenge);
    const auto relativ = static_cast<std::int16_t>(static_cast<std::uint16_t>((h[L] << 8) | h[L + 1]));
    const std::uint64_t zeit =
        zeitBegrenzt(static_cast<i128>(clusterZeit) + static_cast<i128>(relativ) * zeitskala);
    const std::uint64_t rahmen = ((h[L + 2] >> 1) & 3) != 0 ? std::uint64_t{h[L + 3]} + 1 : 1;
    std::uint64_t laenge = 0;
    // A given duration stands for the whole block, while a track's default counts per frame: 8
    // laced frames of 24 ms add 192 ms. With neither, the block ends at its own time.
    if (dauer) {
      laenge = *dauer;
    } else if (auto it = standard.find(spur->wert); it != standard.end()) {
      laenge = zeitBegrenzt(static_cast<i128>(it->second) * rahmen);
    }
    ende = std::max(ende.value_or(0), zeitBegrenzt(static_cast<i128>(zeit) + laenge));
  };
  try {
    // One flat loop handles both levels: a cluster's head is merely passed, so its children turn
    // up here next to the top-level elements, and clusterZeit holds until the next timestamp.
    while (leser.position() < segmentEnde()) {
      auto e = EBML::kopf(leser);
      if (!e) break;
      // Into a cluster's children, whether its size is known or not.
      if (e->kennung == cluster) continue;
      if (!e->laenge) break;
      const std::uint64_t weiter = e->inhaltAb + std::min(*e->laenge, groessterWert - e->inhaltAb);
      if (e->kennung == timestamp) {
        clusterZeit = zeitBegrenzt(static_cast<i128>(EBML::ganzzahl(leser.lies(
                                       static_cast<std::int64_t>(std::min<std::uint64_t>(*e->laenge, 8))))) *
                                   zeitskala);
      } else if (e->kennung == simpleBlock) {
        block(e->inhaltAb, std::nullopt);
      } else if (e->kennung == blockGroup) {
        std::optional<std::uint64_t> blockAb, dauer;
        while (leser.position() < weiter) {
          auto g = EBML::kopf(leser);
          if (!g || !g->laenge) break;
          if (g->kennung == matroska::block) blockAb = g->inhaltAb;
          if (g->kennung == blockDuration)
            dauer = zeitBegrenzt(static_cast<i128>(EBML::ganzzahl(leser.lies(
                                     static_cast<std::int64_t>(std::min<std::uint64_t>(*g->laenge, 8))))) *
                                 zeitskala);
          leser.springe(g->inhaltAb + std::min(*g->laenge, weiter - std::min(weiter, g->inhaltAb)));
        }
        if (blockAb) block(*blockAb, dauer);
      }
      // Needed after every element, because block() and the partial reads leave the reader
      // somewhere inside it.
      leser.springe(weiter);
    }
  } catch (const EBML::Fehler&) {
    // A damaged or cut-off tail: the blocks read up to it tell the end.
  }
  return ende;
}

}  // namespace mavo::remux
