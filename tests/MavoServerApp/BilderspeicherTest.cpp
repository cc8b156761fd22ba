// The program's peak memory while its home loads pictures of a library whose every picture is just under the
// 16 MiB a picture may have: the pictures come and are shown, and the program stays far below what 32
// workers holding one such picture each would need. Run under Xvfb in network namespaces of their own,
// against the stand-in service on 127.0.0.1:7847.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "MavoModel/Json.hpp"
#include "MavoUI/NetzBildLader.hpp"
#include "Umfeld.hpp"
#include "XSitzung.hpp"
#include "support/Hilfen.hpp"

namespace mavo::app {
namespace {

using namespace std::chrono_literals;
namespace test = einrichtung::test;
namespace fs = std::filesystem;
using app::test::Kind;
using app::test::pixelInFarbe;
using app::test::XSitzung;

// The program's own peak resident memory in KiB, while it runs.
long spitzeKiB(pid_t pid) {
  const auto text = mavo::test::liesDatei("/proc/" + std::to_string(pid) + "/status");
  const auto stelle = text.find("VmHWM:");
  return stelle == std::string::npos ? -1 : std::stol(text.substr(stelle + 6));
}

// A plain 2400 × 1600 PNG (15 MB decoded) with zero bytes after its end, 16 MiB - 1 in all.
std::string grossesBild(QRgb farbe) {
  QImage bild(2400, 1600, QImage::Format_RGB32);
  bild.fill(farbe);
  QByteArray bytes;
  QBuffer puffer(&bytes);
  puffer.open(QIODevice::WriteOnly);
  bild.save(&puffer, "PNG");
  std::string aus = bytes.toStdString();
  aus.resize(ui::NetzBildLader::hoechstgroesse - 1, '\0');
  return aus;
}

// Whether the picture stops changing (for a second) within `frist`.
bool wirdRuhig(const XSitzung& x, std::chrono::seconds frist) {
  QImage vorher = x.bildschirm();
  return XSitzung::warteBis(
      [&] {
        std::this_thread::sleep_for(1s);
        QImage jetzt = x.bildschirm();
        const bool gleich = jetzt == vorher;
        vorher = std::move(jetzt);
        return gleich;
      },
      frist);
}

TEST(Programm, GrosseBilderEinerBibliothekUnterVierhundertMegabyte) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("programm-grosse-bilder");
  heim.setzeProzess();
  ::unsetenv("MAVO_FENSTER_PROTOKOLL");
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  const QRgb farbe = qRgb(200, 40, 140);
  const auto bilddatei = heim.wurzel / "bild.png";
  mavo::test::schreibeDatei(bilddatei, grossesBild(farbe));

  // 40 titles, each of whose pictures (posters, backdrops, episode pictures) is that file.
  test::Regie regie(heim.wurzel / "dienst");
  regie.werte["anzahl"] = 40;
  regie.werte["volumes"] = {"Testplatte"};
  regie.werte["regeln"] =
      model::Json::array({{{"methode", "GET"}, {"pfad", "/artwork/*"}, {"datei", bilddatei.string()}}});
  regie.schreibe();
  test::Dienst dienst;
  XSitzung x;
  const auto fehler = heim.wurzel / "fehler.txt";
  // The program runs without the leak check (see ProgrammTest.cpp).
  Kind programm({app::test::programm.string()}, {x.umgebung(), "ASAN_OPTIONS=detect_leaks=0"}, fehler);
  ASSERT_TRUE(XSitzung::warteBis([&] { return x.hauptfenster().size() == 1; }, 60s))
      << mavo::test::liesDatei(fehler);

  const auto bildanfragen = [&] {
    std::size_t n = 0;
    for (const auto& e : regie.eintraege())
      if (e.value("pfad", std::string()).starts_with("/artwork/")) ++n;
    return n;
  };
  // The home's pictures come and show: a poster tile alone is some 30,000 pixels.
  EXPECT_TRUE(XSitzung::warteBis([&] { return pixelInFarbe(x.bildschirm(), farbe, 6) > 100'000; }, 60s))
      << bildanfragen() << " Bildanfragen; " << mavo::test::liesDatei(fehler);
  // Until every picture asked for has come: no new request and nothing changing on the screen; the peak
  // is read only then. The sanitizers' shadow memory and quarantine make the figure meaningless: there only
  // the pictures count.
  std::size_t anfragen = bildanfragen();
  if (!mavo::test::mitSanitizer()) {
    const bool ruhig = XSitzung::warteBis(
        [&] {
          const auto vorher = bildanfragen();
          if (!wirdRuhig(x, 20s)) return false;
          anfragen = bildanfragen();
          return anfragen == vorher;
        },
        120s);
    ASSERT_TRUE(ruhig) << "Die Startseite kommt nicht zur Ruhe: " << bildanfragen() << " Bildanfragen; "
                       << mavo::test::liesDatei(fehler);
  }
  const auto bild = x.bildschirm();
  bild.save(QString::fromStdString((heim.wurzel / "startseite.png").string()));
  const auto spitze = spitzeKiB(programm.pid());
  RecordProperty("spitzeKiB", std::to_string(spitze));
  RecordProperty("bildanfragen", std::to_string(anfragen));
  const auto messung = "Spitze des Programms: " + std::to_string(spitze) + " kB nach " +
                       std::to_string(anfragen) + " Bildanfragen zu je 16 MiB - 1\n";
  std::printf("%s", messung.c_str());
  mavo::test::schreibeDatei(heim.wurzel / "messung.txt", messung);
  EXPECT_GE(anfragen, mavo::test::mitSanitizer() ? 4u : 10u);
  EXPECT_GT(spitze, 0);
  if (!mavo::test::mitSanitizer()) EXPECT_LT(spitze, 400L * 1024);
  programm.beende();
  const auto text = mavo::test::liesDatei(fehler);
  EXPECT_EQ(text.find(".qml:"), std::string::npos) << text;
}

}  // namespace
}  // namespace mavo::app
