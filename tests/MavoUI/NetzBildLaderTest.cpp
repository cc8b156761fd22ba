// Fetching and decoding network pictures: against the stand-in service, the size cap, the decoder's
// allocation limit, and decoding at the displayed size.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include "MavoUI/NetzBildLader.hpp"
#include "MavoUI/Testbilder.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

namespace mavo::ui {
namespace {

using test::Bibliotheksdienst;
using test::Skriptregel;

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

}  // namespace
}  // namespace mavo::ui
