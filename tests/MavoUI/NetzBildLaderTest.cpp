// Fetching and decoding network pictures: against the stand-in service, the size cap, the decoder's
// allocation limit, decoding at the displayed size, the budget all loads share, bodies without a length,
// and the deadline of a slow body.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "MavoUI/NetzBildLader.hpp"
#include "MavoUI/Testbilder.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"
#include "support/Serverfaden.hpp"
#include "support/Warten.hpp"

namespace mavo::ui {
namespace {

using namespace std::chrono_literals;
using test::Bibliotheksdienst;
using test::bisGilt;
using test::Skriptregel;
using Teil = NetzBildBudget::Teil;
constexpr std::size_t mebibyte = std::size_t{1} << 20;

Skriptregel bildregel(const std::string& pfad, std::string koerper) {
  Skriptregel r;
  r.methode = "GET";
  r.pfad = pfad;
  r.status = 200;
  r.koerper = std::move(koerper);
  return r;
}

TEST(NetzBildLader, Dekodiergroesse) {
  struct Fall {
    QSize bild, ziel;
    Bildflaeche::Modus modus;
    QSize ergebnis;
  } const faelle[] = {
      {{300, 450}, {150, 225}, Bildflaeche::Fuellen, {150, 225}},
      {{1000, 1000}, {150, 225}, Bildflaeche::Fuellen, {225, 225}},    // covers the frame
      {{1000, 1000}, {150, 225}, Bildflaeche::Einpassen, {150, 150}},  // fits into it
      {{100, 100}, {150, 225}, Bildflaeche::Fuellen, {100, 100}},      // never scaled up
      {{1600, 900}, {}, Bildflaeche::Fuellen, {1600, 900}},            // no frame: own size
  };
  for (const auto& f : faelle) EXPECT_EQ(NetzBildLader::dekodiergroesse(f.bild, f.ziel, f.modus), f.ergebnis);
}

TEST(NetzBildLader, DekodiertBeiAnzeigegroesse) {
  const auto bytes = test::pngBytes(300, 450, Qt::green);
  const auto bild =
      NetzBildLader::dekodiere(QByteArray::fromStdString(bytes), {150, 225}, Bildflaeche::Fuellen);
  ASSERT_TRUE(bild);
  EXPECT_EQ(bild->bild.size(), QSize(150, 225));
  EXPECT_EQ(bild->eigen, QSize(300, 450));
  EXPECT_EQ(bild->bild.sizeInBytes(), 150 * 225 * 4);
}

TEST(NetzBildLader, KeinBildKeinErgebnis) {
  EXPECT_FALSE(NetzBildLader::dekodiere("kein Bild", {10, 10}, Bildflaeche::Fuellen));
  EXPECT_FALSE(NetzBildLader::dekodiere(QByteArray(), {10, 10}, Bildflaeche::Fuellen));
}

quint32 crc32(const char* daten, int laenge) {
  quint32 crc = 0xffffffffu;
  for (int i = 0; i < laenge; ++i) {
    crc ^= static_cast<quint8>(daten[i]);
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A valid PNG whose header claims 40000 × 40000 pixels (6.4 GB decoded): past the reader's allocation limit.
QByteArray riesenkopf() {
  QByteArray png = QByteArray::fromStdString(test::pngBytes(1, 1, Qt::red));
  // IHDR: type at byte 12, width and height (big-endian) at 16 and 20, its CRC over type and data at 29.
  qToBigEndian<quint32>(40000, png.data() + 16);
  qToBigEndian<quint32>(40000, png.data() + 20);
  qToBigEndian<quint32>(crc32(png.constData() + 12, 17), png.data() + 29);
  return png;
}

TEST(NetzBildLader, UeberDerZuteilungsgrenzeScheitert) {
  QBuffer puffer;
  puffer.setData(riesenkopf());
  QImageReader leser(&puffer);
  ASSERT_EQ(leser.size(), QSize(40000, 40000));  // the header reads: the limit is what refuses it
  EXPECT_FALSE(NetzBildLader::dekodiere(riesenkopf(), {150, 225}, Bildflaeche::Fuellen));
}

TEST(NetzBildLader, GegenDenErsatzdienst) {
  Bibliotheksdienst dienst;
  dienst.skripte(bildregel("/artwork/da", test::pngBytes(40, 60, Qt::blue)));
  // 16 MiB exactly is accepted; one byte more is not.
  std::string grenze = test::pngBytes(4, 4, Qt::blue);
  grenze.resize(NetzBildLader::hoechstgroesse, '\0');
  dienst.skripte(bildregel("/artwork/grenze", grenze));
  std::string zuviel = grenze + '\0';
  dienst.skripte(bildregel("/artwork/zuviel", zuviel));
  dienst.skripte(bildregel("/artwork/riese", riesenkopf().toStdString()));

  const auto lade = [&](const std::string& pfad) {
    return NetzBildLader::lade(dienst.basis() + pfad, {20, 30}, Bildflaeche::Fuellen, {});
  };
  const auto da = lade("/artwork/da");
  ASSERT_TRUE(da);
  EXPECT_EQ(da->bild.size(), QSize(20, 30));
  EXPECT_EQ(da->bild.pixelColor(5, 5), QColor(Qt::blue));
  EXPECT_FALSE(lade("/artwork/fehlt"));  // 404
  EXPECT_TRUE(lade("/artwork/grenze"));  // trailing bytes after the PNG's end do not matter
  EXPECT_FALSE(lade("/artwork/zuviel"));
  EXPECT_FALSE(lade("/artwork/riese"));
  EXPECT_FALSE(NetzBildLader::lade("file:///etc/passwd", {20, 30}, Bildflaeche::Fuellen, {}));
}

// Forty pictures of 16 MiB - 1 each (a 2400 × 1600 PNG, 15 MB decoded, padded to the size), loaded on 40
// threads at once and each let go once it has come, as the window shows it: every one arrives, and neither
// the bodies nor the decoding ever held more than their share. A chunked body of the same size, not a
// picture, counts the whole cap while it comes in, and nothing for decoding.
TEST(NetzBildLader, VierzigGrosseBilderImBudget) {
  std::string bild = test::pngBytes(2400, 1600, QColor(200, 40, 140));
  ASSERT_LT(bild.size(), NetzBildLader::hoechstgroesse);
  bild.resize(NetzBildLader::hoechstgroesse - 1, '\0');
  // Served from a file as it is read: the stand-in itself takes no 16 MiB copies per request.
  const auto datei = mavo::test::frischerOrdner("vierzig-bilder") / "bild.png";
  mavo::test::schreibeDatei(datei, bild);
  Bibliotheksdienst dienst;
  Skriptregel bilder;
  bilder.pfad = "/artwork/bild/*";
  bilder.datei = datei;
  dienst.skripte(bilder);
  Skriptregel flut;
  flut.pfad = "/artwork/flut/*";
  flut.flut = static_cast<std::int64_t>(NetzBildLader::hoechstgroesse - 1);
  dienst.skripte(flut);

  struct Fall {
    const char* pfad;
    bool bilder;
  } const faelle[] = {{"/artwork/bild/", true}, {"/artwork/flut/", false}};
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.pfad);
    NetzBildBudget budget(32 * mebibyte, 32 * mebibyte);
    std::atomic<int> angekommen{0}, richtig{0};
    {
      std::vector<std::jthread> faeden;
      for (int i = 0; i < 40; ++i)
        faeden.emplace_back([&, i] {
          const auto e = NetzBildLader::lade(dienst.basis() + fall.pfad + std::to_string(i), {300, 450},
                                             Bildflaeche::Fuellen, {}, budget);
          if (!e) return;
          ++angekommen;
          if (e->bild.size() == QSize(675, 450) && e->bild.pixelColor(300, 200) == QColor(200, 40, 140))
            ++richtig;
        });
    }
    EXPECT_EQ(angekommen, fall.bilder ? 40 : 0);
    EXPECT_EQ(richtig, angekommen);
    EXPECT_LE(budget.spitze(Teil::koerper), 32 * mebibyte);
    EXPECT_GE(budget.spitze(Teil::koerper), NetzBildLader::hoechstgroesse - 1);
    EXPECT_LE(budget.spitze(Teil::bild), fall.bilder ? 32 * mebibyte : 0u);
    EXPECT_EQ(budget.belegt(Teil::koerper), 0u);
    EXPECT_EQ(budget.belegt(Teil::bild), 0u);
  }
}

// A decoded picture that is not shown yet keeps its bytes: the next decode that does not fit beside it waits
// until it is shown (here: let go), and a load stopped while it waits for room for its body ends at once.
TEST(NetzBildLader, WartetAufPlatzImBudget) {
  Bibliotheksdienst dienst;
  dienst.skripte(bildregel("/artwork/*", test::pngBytes(400, 400, Qt::blue)));
  const auto adresse = dienst.basis() + "/artwork/a";
  // Room for one decoded picture of 400 × 400 (640,000 bytes), not for a second one beside it.
  NetzBildBudget budget(mebibyte, mebibyte);

  auto erstes = NetzBildLader::lade(adresse, {400, 400}, Bildflaeche::Fuellen, {}, budget);
  ASSERT_TRUE(erstes);
  EXPECT_EQ(budget.belegt(Teil::bild), 400u * 400u * 4u);
  std::atomic<bool> fertig{false};
  std::optional<NetzBildLader::Dekodiert> zweites;
  std::stop_source halt;
  std::jthread faden([&] {
    zweites = NetzBildLader::lade(adresse, {400, 400}, Bildflaeche::Fuellen, halt.get_token(), budget);
    fertig = true;
  });
  ASSERT_TRUE(bisGilt([&] { return budget.wartend(Teil::bild) == 1; }));
  EXPECT_FALSE(fertig);
  erstes.reset();
  ASSERT_TRUE(bisGilt([&] { return fertig.load(); }));
  faden.join();
  ASSERT_TRUE(zweites);
  EXPECT_EQ(zweites->bild.pixelColor(10, 10), QColor(Qt::blue));
  zweites.reset();

  // The whole body share held elsewhere: the load waits for room, holding nothing, until stopped.
  auto belegt = budget.nimm(Teil::koerper, mebibyte, {});
  fertig = false;
  std::stop_source halt2;
  std::optional<NetzBildLader::Dekodiert> drittes;
  std::jthread faden2([&] {
    drittes = NetzBildLader::lade(adresse, {400, 400}, Bildflaeche::Fuellen, halt2.get_token(), budget);
    fertig = true;
  });
  ASSERT_TRUE(bisGilt([&] { return budget.wartend(Teil::koerper) == 1; }));
  EXPECT_FALSE(fertig);
  halt2.request_stop();
  ASSERT_TRUE(bisGilt([&] { return fertig.load(); }));
  EXPECT_FALSE(drittes);
  EXPECT_EQ(budget.belegt(Teil::koerper), mebibyte);
  EXPECT_EQ(budget.wartend(Teil::koerper), 0u);
}

// An HTTP server on 127.0.0.1 that sends pictures in pieces, without a length, and counts requests.
class Stueckserver {
 public:
  Stueckserver() {
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++anfragen;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    faden_ = test::starteServer(server_);
  }
  ~Stueckserver() {
    beenden_ = true;
    server_.stop();
    faden_.join();
  }
  std::string url(const std::string& pfad) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pfad;
  }

  // `bytes` in pieces of `stueck`, each after `pause`; the answer never ends while `endlos`.
  void biete(const std::string& pfad, std::string bytes, std::size_t stueck,
             std::chrono::milliseconds pause = 0ms, bool endlos = false) {
    server_.Get(pfad, [=, this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [=, this](std::size_t von, httplib::DataSink& senke) {
        for (auto bis = std::chrono::steady_clock::now() + pause; std::chrono::steady_clock::now() < bis;) {
          if (beenden_ || !senke.is_writable()) return false;
          std::this_thread::sleep_for(1ms);
        }
        if (von >= bytes.size() && !endlos) {
          senke.done();
          return true;
        }
        const std::size_t n = endlos ? stueck : std::min(stueck, bytes.size() - von);
        return senke.write(endlos ? bytes.data() : bytes.data() + von, n);
      });
    });
  }

  std::atomic<int> anfragen{0};

 private:
  httplib::Server server_;
  std::atomic<bool> beenden_{false};
  int port_ = 0;
  std::thread faden_;
};

// A body without a length takes room in steps as it comes, not the whole cap at once; where a step finds no
// room, the load lets go of what it holds, waits for room, and asks again. A body with a length waits the
// same way, holding nothing.
TEST(NetzBildLader, KoerperOhneLaengeNimmtRaumInSchritten) {
  std::string bild = test::pngBytes(300, 200, Qt::blue);
  const auto gepolstert = [&](std::size_t n) {
    std::string b = bild;
    b.resize(n, '\0');
    return b;
  };
  Stueckserver server;
  server.biete("/drei", gepolstert(3 * mebibyte), 64 * 1024);
  server.biete("/dreieinhalb", gepolstert(7 * mebibyte / 2), 64 * 1024);
  Bibliotheksdienst dienst;
  dienst.skripte(bildregel("/artwork/mitlaenge", gepolstert(3 * mebibyte)));

  struct Fall {
    const char* name;
    std::string adresse;
    std::size_t grenze, fremd;  // of the body share, and held by another load
    bool wartet;                // must wait for the other to let go
    int anfragen;               // at the server without a length
    std::size_t hoechstens;     // the most the body share held
  } const faelle[] = {
      // 1, 2 and then 4 MiB: never the 16 MiB cap.
      {"ohne Länge, Platz genug", server.url("/drei"), 32 * mebibyte, 0, false, 1, 4 * mebibyte},
      // 1 and 2 MiB fit beside the other's 5, 4 do not: the cap, alone, once the other is gone.
      {"ohne Länge, zu eng", server.url("/dreieinhalb"), 8 * mebibyte, 5 * mebibyte, true, 2,
       NetzBildLader::hoechstgroesse},
      {"mit Länge, zu eng", dienst.basis() + "/artwork/mitlaenge", 8 * mebibyte, 6 * mebibyte, true, 0,
       8 * mebibyte},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    server.anfragen = 0;
    NetzBildBudget budget(f.grenze, 32 * mebibyte);
    auto fremd = budget.nimm(Teil::koerper, f.fremd, {});
    std::atomic<bool> fertig{false};
    std::optional<NetzBildLader::Dekodiert> ergebnis;
    std::jthread faden([&] {
      ergebnis = NetzBildLader::lade(f.adresse, {300, 200}, Bildflaeche::Fuellen, {}, budget);
      fertig = true;
    });
    if (f.wartet) {
      // Waiting, it holds no bytes of the share.
      ASSERT_TRUE(bisGilt([&] { return budget.wartend(Teil::koerper) == 1; }));
      EXPECT_EQ(budget.belegt(Teil::koerper), f.fremd);
      EXPECT_FALSE(fertig);
      fremd.reset();
    }
    ASSERT_TRUE(bisGilt([&] { return fertig.load(); }));
    faden.join();
    ASSERT_TRUE(ergebnis);
    EXPECT_EQ(ergebnis->bild.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(server.anfragen, f.anfragen);
    EXPECT_LE(budget.spitze(Teil::koerper), f.hoechstens);
    ergebnis.reset();
    fremd.reset();
    EXPECT_EQ(budget.belegt(Teil::koerper), 0u);
  }
  // The body with a length was asked for twice: once to learn its length, once with room for it.
  EXPECT_EQ(dienst.anfragen("/artwork/mitlaenge").size(), 2u);
}

// A body that comes a byte at a time and never ends is given up at the deadline, and its room goes back.
TEST(NetzBildLader, LangsamerKoerperEndetMitDerFrist) {
  Stueckserver server;
  server.biete("/tropfen", "x", 1, 20ms, true);
  NetzBildBudget budget(32 * mebibyte, 32 * mebibyte);
  std::atomic<bool> fertig{false};
  std::optional<NetzBildLader::Dekodiert> ergebnis;
  std::jthread faden([&] {
    ergebnis = NetzBildLader::lade(server.url("/tropfen"), {300, 200}, Bildflaeche::Fuellen, {}, budget, 1s);
    fertig = true;
  });
  ASSERT_TRUE(bisGilt([&] { return fertig.load(); }));
  EXPECT_FALSE(ergebnis);
  EXPECT_GT(budget.spitze(Teil::koerper), 0u);
  EXPECT_EQ(budget.belegt(Teil::koerper), 0u);
  EXPECT_EQ(server.anfragen, 1);
}

}  // namespace
}  // namespace mavo::ui
