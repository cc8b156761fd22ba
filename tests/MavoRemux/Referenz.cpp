// Runs ffprobe and reads its JSON; reads a container's blocks the way the packager walks its segments.
#include "Referenz.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/Hilfen.hpp"

namespace mavo::remux::test {

Probe ffprobe(const std::filesystem::path& datei) {
  std::string ausgabe;
  // nofillin: later frames of a lace keep "no time" instead of an interpolated one.
  int rc = mavo::test::fuehreAus(
      {"ffprobe", "-v", "error", "-fflags", "+nofillin", "-show_entries",
       "stream=index,codec_type,codec_name,time_base:packet=stream_index,pts,size,flags:"
       "format=duration",
       "-of", "json", datei.string()},
      &ausgabe);
  // A non-zero exit throws before any parsing, so a failed run never passes for a file without
  // streams or packets.
  if (rc != 0) throw std::runtime_error("ffprobe scheiterte an " + datei.string());
  auto j = nlohmann::json::parse(ausgabe);
  Probe p;
  auto& basen = p.zeitbasen;
  for (const auto& s : j["streams"]) {
    p.arten.push_back(s.value("codec_type", ""));
    p.codecs.push_back(s.value("codec_name", ""));
    // The base comes as a fraction: "1/1000" splits at the slash into {1, 1000}.
    auto tb = s.value("time_base", "1/1000");
    auto strich = tb.find('/');
    basen.emplace_back(std::stoull(tb.substr(0, strich)), std::stoull(tb.substr(strich + 1)));
  }
  // Sized before the packets are read, since they are filed by stream index; a stream without
  // packets keeps an empty list.
  p.pakete.resize(p.arten.size());
  if (j.contains("format") && j["format"].contains("duration"))
    p.dauer = std::stod(j["format"]["duration"].get<std::string>());
  for (const auto& k : j["packets"]) {
    const auto i = k["stream_index"].get<std::size_t>();
    Paket pk;
    pk.groesse = std::stoull(k["size"].get<std::string>());
    if (k.contains("pts")) {
      pk.pts = k["pts"].get<std::int64_t>();
      // Multiplying before dividing keeps the fraction: pts 40 in 1/1000 gives 40,000,000 ns. The
      // product must fit 64 bits, so pts times numerator may reach about 1.8e10. A negative pts
      // leaves `zeit` empty.
      if (*pk.pts >= 0)
        pk.zeit = static_cast<std::uint64_t>(*pk.pts) * basen[i].first * 1000000000ull / basen[i].second;
    }
    pk.schluessel = k.value("flags", "").find('K') != std::string::npos;
    p.pakete[i].push_back(pk);
  }
  return p;
}

std::map<std::uint64_t, std::vector<MatroskaBlock>> alleBloecke(const Medienbehaelter& b,
                                                                const Datenquelle& q) {
  // The content start must be known, as it is dereferenced unchecked. Cue positions at or before
  // the last start are dropped, so the starts strictly ascend and repeated cues open no second
  // range.
  std::vector<std::uint64_t> starts{*b.inhaltAnfang};
  for (const auto& m : b.sprungmarken)
    if (m.clusterPosition > starts.back()) starts.push_back(m.clusterPosition);
  std::map<std::uint64_t, std::vector<MatroskaBlock>> r;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::optional<std::uint64_t> bis;
    // Each range ends where the next begins; the last keeps no end.
    if (i + 1 < starts.size()) bis = starts[i + 1];
    for (auto& blk : b.bloecke(q, starts[i], bis)) r[blk.spur].push_back(std::move(blk));
  }
  return r;
}

}  // namespace mavo::remux::test
