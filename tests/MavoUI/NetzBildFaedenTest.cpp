// Network pictures beside the window thread and the worker pool: the window thread never waits for work
// that has not started, a decoded picture's share of the budget goes back when the window takes the
// picture over, and picture loads that a slow library holds take neither the threads the player needs nor
// its closing.
#include <gtest/gtest.h>

#include <QImage>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/NetzBildBudget.hpp"
#include "MavoUI/NetzBildLader.hpp"
#include "MavoUI/NetzBildSteuerung.hpp"
#include "MavoUI/Testbilder.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

using namespace std::chrono_literals;
using test::Bibliotheksdienst;
using test::Skriptregel;
using Teil = NetzBildBudget::Teil;
constexpr std::size_t mebibyte = std::size_t{1} << 20;

QByteArray png(int breite, int hoehe, const QColor& farbe) {
  return QByteArray::fromStdString(test::pngBytes(breite, hoehe, farbe));
}

Skriptregel bildregel(const std::string& pfad, std::string koerper) {
  Skriptregel r;
  r.methode = "GET";
  r.pfad = pfad;
  r.status = 200;
  r.koerper = std::move(koerper);
  return r;
}

Skriptregel haengt(const std::string& pfad) {
  Skriptregel r;
  r.pfad = pfad;
  r.haengen = true;
  return r;
}

// The process's own peak resident memory in KiB.
long spitzeKiB() {
  const auto text = mavo::test::liesDatei("/proc/self/status");
  const auto stelle = text.find("VmHWM:");
  return stelle == std::string::npos ? -1 : std::stol(text.substr(stelle + 6));
}

double sekunden(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A poster is decoded and not yet shown; a 4K backdrop, over the whole share, waits until it can decode
// alone; eight more posters wait behind it, and with them every thread of the pool. Work of the window's
// own queued behind them never gets a thread. The window thread, ending that work's bench, must not wait for
// it: the poster's share comes back only when the window thread shows the poster.
TEST(NetzBildFaeden, FensterWartetNieAufArbeitOhneFaden) {
  plattform::Warteschlange fenster;
  NetzBildBudget budget(32 * mebibyte, 32 * mebibyte);
  plattform::Arbeiterpool pool(8);
  plattform::Werkbank bank(fenster.ausfuehrer(), pool);
  const QByteArray plakat = png(600, 900, Qt::blue);
  const QByteArray hintergrund = png(3840, 2160, Qt::darkGreen);
  std::atomic<int> dekodiert = 0, gezeigt = 0;
  // As the interface loads a picture: decoded on the pool, shown on the window thread, where its share of
  // the budget goes back.
  const auto lade = [&](const QByteArray& bytes) {
    pool.gib([&, bytes] {
      auto bild = NetzBildLader::dekodiere(bytes, {}, Bildflaeche::Fuellen, budget);
      if (!bild) return;
      ++dekodiert;
      fenster.poste([&, bild = std::move(*bild)] { ++gezeigt; });
    });
  };
  lade(plakat);
  ASSERT_TRUE(mavo::test::bisGilt([&] { return dekodiert == 1; }));
  lade(hintergrund);
  ASSERT_TRUE(mavo::test::bisGilt([&] { return budget.wartend(Teil::bild) == 1; }));
  for (int i = 0; i < 8; ++i) lade(plakat);
  // The backdrop and seven posters hold the eight threads; the eighth poster waits for one.
  ASSERT_TRUE(mavo::test::bisGilt([&] { return budget.wartend(Teil::bild) == 8; }));
  std::atomic<bool> gelaufen = false;
  bank.imHintergrund([&] { gelaufen = true; });

  std::atomic<bool> beendet = false;
  std::jthread fensterfaden([&] {
    bank.beende();
    beendet = true;
  });
  if (!mavo::test::bisGilt([&] { return beendet.load(); })) {
    ADD_FAILURE() << "Das Fenster wartet auf eine Arbeit ohne Faden: Hintergrundarbeit gelaufen: " << gelaufen
                  << "; Bilder dekodiert: " << dekodiert << ", gezeigt: " << gezeigt;
    // Shown from here, the pictures free the threads, and the test can end.
    fenster.laufeBis([&] { return beendet.load(); }, mavo::test::geduld);
  }
  fensterfaden.join();
  // The window thread goes on showing pictures: all come, the backdrop alone.
  EXPECT_TRUE(fenster.laufeBis([&] { return gezeigt == 10; }, mavo::test::geduld));
  EXPECT_EQ(dekodiert, 10);
  EXPECT_GT(budget.spitze(Teil::bild), 32 * mebibyte);  // the backdrop went alone
  EXPECT_EQ(budget.belegt(Teil::bild), 0u);
  // The ended bench's work never runs, not even once a thread is free.
  std::atomic<bool> leer = false;
  pool.gib([&] { leer = true; });
  ASSERT_TRUE(mavo::test::bisGilt([&] { return leer.load(); }));
  EXPECT_FALSE(gelaufen);
}

// A decoded picture's bytes count until the window thread takes it over: then they go back, the picture
// shown; and as well when no one is left to take it.
TEST(NetzBildFaeden, AnteilGehtBeiDerUebergabeZurueck) {
  Bibliotheksdienst dienst;
  dienst.skripte(bildregel("/artwork/*", test::pngBytes(400, 600, Qt::blue)));
  auto& budget = NetzBildBudget::prozess();
  ASSERT_EQ(budget.belegt(Teil::bild), 0u);
  const std::size_t bytes = 400u * 600u * 4u;
  const auto steuerung = [&](const std::string& pfad) {
    auto s = std::make_unique<NetzBildSteuerung>();
    s->setzeZielgroesse({400, 600});
    s->setzeUrl(QUrl(QString::fromStdString(dienst.basis() + pfad)));
    s->componentComplete();
    return s;
  };
  {
    SCOPED_TRACE("übergeben");
    auto s = steuerung("/artwork/a");
    ASSERT_TRUE(mavo::test::bisGilt([&] { return budget.belegt(Teil::bild) == bytes; }));
    EXPECT_FALSE(s->hatBild());
    ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return s->hatBild(); }));
    EXPECT_EQ(budget.belegt(Teil::bild), 0u);
    EXPECT_EQ(s->bildgroesse(), QSize(400, 600));
  }
  {
    SCOPED_TRACE("niemand mehr da");
    auto s = steuerung("/artwork/b");
    ASSERT_TRUE(mavo::test::bisGilt([&] { return budget.belegt(Teil::bild) == bytes; }));
    s.reset();
    EXPECT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return budget.belegt(Teil::bild) == 0; }));
  }
}

// 40 pictures of a library that never sends them, beside another library's 4K backdrop (over the decoding
// share) and posters, all through the interface's loads on the process's pool. The slow library holds only
// its lane; the other's pictures come; the player's preparation asks for its playlist at once, and closing
// the player on the window thread returns while the pictures are still held.
TEST(NetzBildFaeden, LangsameBilderHaltenDenSpielerNichtAuf) {
  Bibliotheksdienst langsam;
  langsam.skripte(haengt("/artwork/*"));
  langsam.skripte(haengt("/hls/*"));
  Bibliotheksdienst schnell;
  schnell.skripte(bildregel("/artwork/gross", test::pngBytes(3840, 2160, Qt::darkGreen)));
  schnell.skripte(bildregel("/artwork/plakat/*", test::pngBytes(300, 450, Qt::blue)));

  std::vector<std::unique_ptr<NetzBildSteuerung>> langsame, schnelle;
  const auto zeige = [](const std::string& adresse, QSize ziel) {
    auto s = std::make_unique<NetzBildSteuerung>();
    s->setzeZielgroesse(ziel);
    s->setzeUrl(QUrl(QString::fromStdString(adresse)));
    s->componentComplete();
    return s;
  };
  for (int i = 0; i < 40; ++i)
    langsame.push_back(zeige(langsam.basis() + "/artwork/movie/" + std::to_string(i), {300, 450}));
  schnelle.push_back(zeige(schnell.basis() + "/artwork/gross", {1920, 1080}));
  for (int i = 0; i < 8; ++i)
    schnelle.push_back(zeige(schnell.basis() + "/artwork/plakat/" + std::to_string(i), {300, 450}));
  const auto gehalten = [&] { return langsam.anfragen("/artwork/").size(); };
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return gehalten() == NetzBildLader::jeHerkunft; }));
  const auto gekommen = [&] {
    std::size_t n = 0;
    for (const auto& s : schnelle) n += s->hatBild() ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return gekommen() == schnelle.size(); })) << gekommen();
  EXPECT_EQ(schnelle.front()->bildgroesse(), QSize(1920, 1080));
  EXPECT_GT(NetzBildBudget::prozess().spitze(Teil::bild), 32 * mebibyte);  // the backdrop, alone

  std::setlocale(LC_NUMERIC, "C");
  const auto vorLaden = std::chrono::steady_clock::now();
  auto spieler = std::make_unique<plattform::MpvSpieler>(hauptausfuehrer(),
                                                         plattform::MpvSpieler::Optionen{"null", "null", {}});
  spieler->lade(langsam.basis() + "/hls/1/master.m3u8", 0);
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return langsam.anfragen("/hls/").size() == 1; }));
  const auto vorbereitet = std::chrono::steady_clock::now() - vorLaden;
  const auto vorSchliessen = std::chrono::steady_clock::now();
  spieler.reset();
  const auto geschlossen = std::chrono::steady_clock::now() - vorSchliessen;
  // None of the held loads has ended meanwhile (they would only at their deadline), and no other began.
  EXPECT_EQ(gehalten(), NetzBildLader::jeHerkunft);

  const auto messung = "Vorbereitung nach " + std::to_string(sekunden(vorbereitet)) +
                       " s, geschlossen nach " + std::to_string(sekunden(geschlossen)) + " s, Spitze " +
                       std::to_string(spitzeKiB()) + " kB\n";
  std::printf("%s", messung.c_str());
  RecordProperty("vorbereitungSekunden", std::to_string(sekunden(vorbereitet)));
  RecordProperty("schliessenSekunden", std::to_string(sekunden(geschlossen)));
  RecordProperty("spitzeKiB", std::to_string(spitzeKiB()));
  // Their loads stop with them.
  langsame.clear();
  schnelle.clear();
}

}  // namespace
}  // namespace mavo::ui
