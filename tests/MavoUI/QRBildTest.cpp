// The QR bitmap: libqrencode's symbol at level M, one pixel per module, black on white; no code past level
// M's capacity or for an empty text.
#include <gtest/gtest.h>
#include <qrencode.h>

#include <QImage>
#include <string>
#include <vector>

#include "MavoUI/QRBild.hpp"

namespace mavo::ui {
namespace {

// The encoder's own modules for a text without NUL, as a bitmap of the same form.
QImage vomKodierer(const std::string& text) {
  // Version 0 lets the library pick the smallest symbol that holds the text. The call reads up to
  // the first NUL, so a text with a NUL inside can't be compared this way.
  QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  // A failed encoding gives a null image, which would equal a null image from erzeuge; the caller
  // therefore checks isNull before it compares.
  if (!code) return {};
  QImage bild(code->width, code->width, QImage::Format_Grayscale8);
  // Only the lowest bit of a module byte is its colour, the higher ones tell the module's kind.
  // Rows go through scanLine because QImage pads them to four bytes: 25 modules take 28.
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      bild.scanLine(y)[x] = (code->data[y * code->width + x] & 1) ? 0 : 255;
  QRcode_free(code);
  return bild;
}

TEST(QRBild, WieDerKodierer) {
  // 2331 bytes just fill the largest symbol, version 40, at level M.
  for (const std::string& text :
       std::vector<std::string>{"https://tarnbek.de/mac/", "https://tarnbek.de/mac/?quelle=einstieg1",
                                "Grüße aus Köln", std::string(2331, 'a')}) {
    const auto bild = QRBild::erzeuge(text);
    ASSERT_FALSE(bild.isNull()) << text.size();
    EXPECT_EQ(bild, vomKodierer(text)) << text.size();
    EXPECT_EQ(bild.width(), bild.height());
    EXPECT_EQ((bild.width() - 17) % 4, 0);  // 17 + 4 × version: no quiet zone of its own
  }
  // The 23 bytes exceed the 14 of version 1 and fit the 26 of version 2: 17 + 4 × 2 = 25.
  EXPECT_EQ(QRBild::erzeuge(QStringLiteral("https://tarnbek.de/mac/")).width(), 25);
}

TEST(QRBild, GleicherTextGleichesBild) {
  const QString text = QStringLiteral("https://tarnbek.de/mac/");
  EXPECT_EQ(QRBild::erzeuge(text), QRBild::erzeuge(text));
  EXPECT_NE(QRBild::erzeuge(text), QRBild::erzeuge(QStringLiteral("https://tarnbek.de/en/mac/")));
}

TEST(QRBild, NurSchwarzUndWeiss) {
  const auto bild = QRBild::erzeuge(QStringLiteral("https://tarnbek.de/en/mac/"));
  int schwarz = 0;
  for (int y = 0; y < bild.height(); ++y)
    for (int x = 0; x < bild.width(); ++x) {
      const auto wert = bild.scanLine(y)[x];
      ASSERT_TRUE(wert == 0 || wert == 255);
      schwarz += wert == 0;
    }
  EXPECT_GT(schwarz, bild.width() * bild.height() / 4);
  EXPECT_EQ(bild.pixelColor(0, 0), QColor(Qt::black));  // a finder pattern's corner
}

TEST(QRBild, OhneCode) {
  // 2332 is one byte past the capacity that WieDerKodierer still encodes.
  for (const std::string& text : std::vector<std::string>{"", std::string(2332, 'a'), std::string(3000, 'x')})
    EXPECT_TRUE(QRBild::erzeuge(text).isNull()) << text.size();
}

TEST(QRBild, NulImText) {
  // The explicit length keeps the NUL and the b; from the literal alone the string would end after
  // a.
  const std::string mit("a\0b", 3);
  const auto bild = QRBild::erzeuge(mit);
  ASSERT_FALSE(bild.isNull());
  // Had the text been cut at the NUL, both images would be the code for a.
  EXPECT_NE(bild, QRBild::erzeuge(std::string("a")));
}

TEST(QRBild, Bildadresse) {
  QRQuelle* quelle = QRQuelle::create(nullptr, nullptr);
  const QString text = QStringLiteral("https://tarnbek.de/mac/?a=b&c=ü");
  const QString adresse = quelle->adresse(text);
  ASSERT_TRUE(adresse.startsWith(QStringLiteral("image://mavo-qr/")));
  QRBildLieferant lieferant;
  QSize groesse;
  // 16 is the length of the prefix checked above; the QML engine, too, hands a provider only what
  // follows it.
  const auto bild = lieferant.requestImage(adresse.mid(16), &groesse, {});
  EXPECT_EQ(bild, QRBild::erzeuge(text));
  EXPECT_EQ(groesse, QSize(quelle->module(text), quelle->module(text)));
  EXPECT_EQ(quelle->module(QString(3000, u'x')), 0);
  delete quelle;
}

}  // namespace
}  // namespace mavo::ui
