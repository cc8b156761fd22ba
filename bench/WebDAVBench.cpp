// The WebDAV source: the walk over 20,000 files in 2,000 folders served by rclone (time; one PROPFIND per
// folder) beside `rclone lsjson -R` of the same share (time; its PROPFINDs counted once from --dump headers);
// reading one multistatus reply of 10,000 responses; and, run first while the process is small, the peak
// memory of reading 16 bytes from a server that ignores Range and sends 2 GiB. MAVO_WEBDAV_ORDNER=path keeps
// the tree between runs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../tests/MavoQuellen/RcloneDienst.hpp"
#include "../tests/MavoQuellen/RohServer.hpp"
#include "MavoPlattform/Prozess.hpp"
#include "MavoQuellen/WebDAVQuelle.hpp"

using namespace mavo;
namespace fs = std::filesystem;

namespace {

constexpr int ordnerzahl = 2000;
constexpr int dateienJeOrdner = 10;

// Peak resident memory of the process (it only grows) after reading 16 bytes of a 2 GiB answer that ignores
// Range; the server generates the body as it goes.
void BM_GanzeDateiStattBereich(benchmark::State& state) {
  constexpr std::uint64_t gesamt = std::uint64_t{2} << 30;
  quellen::test::RohServer server([](const quellen::test::RohAnfrage&, quellen::test::RohVerbindung& v) {
    if (!v.sende("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(gesamt) +
                 "\r\n\r\n"))
      return;
    std::string block(1 << 16, 'x');
    for (std::uint64_t pos = 0; pos < gesamt; pos += block.size())
      if (!v.sende(block)) return;
  });
  quellen::HTTPZugriff zugriff;
  for (auto _ : state) benchmark::DoNotOptimize(zugriff.lies(server.url("/gross.mkv"), {1000, 1016}));
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  state.counters["spitze_MiB"] = static_cast<double>(r.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_GanzeDateiStattBereich)->Unit(benchmark::kMillisecond)->Iterations(5);

fs::path baum() {
  static const fs::path wurzel = [] {
    const char* vorgabe = std::getenv("MAVO_WEBDAV_ORDNER");
    fs::path w = vorgabe ? fs::path(vorgabe) : fs::temp_directory_path() / "mavo-webdav-bench";
    const fs::path fertig = w / ".fertig";
    if (fs::exists(fertig)) return w;
    fs::remove_all(w);
    // 20 top folders of 100 folders each: 2,000 folders with files, 20,000 films.
    for (int i = 0; i < ordnerzahl; ++i) {
      fs::path ordner = w / ("Gruppe " + std::to_string(i / 100)) / ("Ordner " + std::to_string(i));
      fs::create_directories(ordner);
      for (int k = 0; k < dateienJeOrdner; ++k)
        std::ofstream(ordner / ("Film " + std::to_string(k) + ".mkv")) << "x";
    }
    std::ofstream(fertig) << "";
    return w;
  }();
  return wurzel;
}

quellen::test::RcloneDienst& dienst() {
  static quellen::test::RcloneDienst d(baum());
  return d;
}

void BM_WebDAVGang(benchmark::State& state) {
  auto& d = dienst();
  quellen::WebDAVQuelle quelle(d.url(), "", "u", "p", "");
  std::size_t funde = 0;
  for (auto _ : state) funde = quelle.filme().size();
  state.counters["funde"] = static_cast<double>(funde);
  // Every folder is listed once: the share folder, the 20 groups and the 2,000 folders.
  state.counters["anfragen"] = 1 + 20 + ordnerzahl;
}
BENCHMARK(BM_WebDAVGang)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RcloneLsjson(benchmark::State& state) {
  auto& d = dienst();
  const std::vector<std::string> grund{
      "lsjson",        "-R", "--files-only",  ":webdav:", "--webdav-url", d.url(),
      "--webdav-user", "u",  "--webdav-pass", "",         "--config",     "/dev/null"};
  auto argumente = grund;
  auto verdeckt = plattform::fuehreAus("/usr/bin/rclone", {"obscure", "p"});
  std::string kennwort = verdeckt.ausgabe.substr(0, verdeckt.ausgabe.find('\n'));
  argumente[9] = kennwort;
  std::size_t zeilen = 0;
  for (auto _ : state) {
    auto e = plattform::fuehreAus("/usr/bin/rclone", argumente);
    zeilen = static_cast<std::size_t>(std::count(e.ausgabe.begin(), e.ausgabe.end(), '\n'));
  }
  auto mitProtokoll = argumente;
  mitProtokoll.insert(mitProtokoll.end(), {"--dump", "headers"});
  auto e = plattform::fuehreAus("/usr/bin/rclone", mitProtokoll);
  std::size_t anfragen = 0;
  for (std::size_t pos = 0; (pos = e.ausgabe.find("PROPFIND /", pos)) != std::string::npos; ++pos) ++anfragen;
  state.counters["zeilen"] = static_cast<double>(zeilen);
  state.counters["anfragen"] = static_cast<double>(anfragen);
}
BENCHMARK(BM_RcloneLsjson)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MultistatusZehntausend(benchmark::State& state) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><D:multistatus xmlns:D=\"DAV:\">";
  for (int i = 0; i < 10000; ++i)
    xml += "<D:response><D:href>/dav/Filme/Film%20" + std::to_string(i) +
           ".mkv</D:href><D:propstat><D:prop><D:resourcetype></D:resourcetype><D:getcontentlength>" +
           std::to_string(1000000 + i) +
           "</D:getcontentlength><D:getlastmodified>Mon, 14 Dec 2026 09:04:08 GMT</D:getlastmodified>"
           "<D:displayname>Film " +
           std::to_string(i) +
           ".mkv</D:displayname></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
           "</D:response>";
  xml += "</D:multistatus>";
  std::size_t n = 0;
  for (auto _ : state) n = quellen::WebDAVQuelle::parse(xml, "http://h/dav", "Filme").size();
  state.counters["eintraege"] = static_cast<double>(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_MultistatusZehntausend)->Unit(benchmark::kMillisecond);

}  // namespace
