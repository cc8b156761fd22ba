// Fuzz target: what a library serves the player before mpv gets anything: a playlist (master or media) read
// for its variants, renditions, segments and addresses, an init segment with a segment's head read for its
// tracks, runs and first presentation, the same bytes as the head of an MPEG-TS segment, and as WebVTT
// segments joined. No crash, no exception, and no address off the playlist's origin in what the player would
// hand mpv.
// Laenge: 65536
// Sekunden: 20
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "MavoPlattform/HlsListe.hpp"
#include "MavoPlattform/Mp4Kopf.hpp"
#include "MavoPlattform/TsKopf.hpp"
#include "MavoPlattform/VttSammler.hpp"
#include "MavoPlattform/Zeitleiste.hpp"

using namespace mavo::plattform;

namespace {

const std::string listenUrl = "http://127.0.0.1:7847/hls/1/master.m3u8";
const std::string herkunft = "http://127.0.0.1:7847/";

void pruefe(const std::string& url) {
  if (!url.starts_with(herkunft)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const std::string_view text(reinterpret_cast<const char*>(daten), groesse);
  if (const auto haupt = hls::hauptliste(text, listenUrl)) {
    for (const auto& u : hls::untertitel(*haupt)) pruefe(u.uri);
    if (const auto* v = hls::waehleVariante(*haupt)) {
      pruefe(*v->url);
      for (const auto* r : hls::tonDerVariante(*haupt, *v)) pruefe(*r->url);
    }
  }
  if (const auto medien = hls::medienliste(text, listenUrl)) {
    if (!medien->init.empty()) pruefe(medien->init);
    for (const auto& s : medien->segmente) pruefe(s.url);
    medien->segmentBei(medien->beginn(medien->segmente.size() / 2));
    if (!hls::zeitleiste(*medien, 0.16).starts_with("edl://!mp4_dash")) std::abort();
  }
  static_cast<void>(hls::alleAdressenEigen(text, listenUrl));
  static_cast<void>(hls::istHauptliste(text));
  static_cast<void>(hls::mehrSegmenteAls(text, 3));

  // The same bytes as an init segment and a segment's head, split where the last byte says.
  const std::size_t teilung = groesse == 0 ? 0 : (daten[groesse - 1] * groesse) / 256;
  const auto init = text.substr(0, teilung), kopf = text.substr(teilung);
  if (const auto spuren = mp4::spuren(init)) static_cast<void>(mp4::laeufe(kopf, *spuren));
  static_cast<void>(mp4::laeufe(text));
  for (const auto* art : {"vide", "soun"}) {
    static_cast<void>(mp4::erstePraesentation(init, kopf, art));
    static_cast<void>(mp4::ersteDauer(init, kopf, art));
    static_cast<void>(mp4::verschiebung(init, art));
  }
  ts::Kopf ts;
  for (std::size_t n = teilung; !ts.genug(text.substr(0, n)) && n < groesse;
       n = std::min(groesse, n + 4096)) {
  }
  for (const auto* art : {"vide", "soun"}) {
    static_cast<void>(ts.erstePraesentation(art));
    static_cast<void>(ts.ersteDauer(art));
  }
  vtt::Sammler vtt(1.5);
  static_cast<void>(vtt.fuegeHinzu(text));
  static_cast<void>(vtt.fuegeHinzu(init));
  static_cast<void>(vtt.fuegeHinzu(kopf));
  return 0;
}
