// A QR code of a 40-character address: QRBild::erzeuge (the code and its bitmap, one pixel per module)
// beside a bare QRcode_encodeString8bit at level M, the encoder alone. Goal: at most 1 ms and at most 1.5×
// the encoder.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <QImage>
#include <QString>

#include "MavoUI/QRBild.hpp"

namespace {

const char* const adresse = "https://tarnbek.de/mac/?quelle=einstieg1";

void Erzeuge(benchmark::State& state) {
  const QString text = QString::fromLatin1(adresse);
  for (auto _ : state) {
    QImage bild = mavo::ui::QRBild::erzeuge(text);
    benchmark::DoNotOptimize(bild);
    if (bild.isNull()) {
      state.SkipWithError("no code");
      break;
    }
  }
}

void Kodierer(benchmark::State& state) {
  for (auto _ : state) {
    QRcode* code = QRcode_encodeString8bit(adresse, 0, QR_ECLEVEL_M);
    benchmark::DoNotOptimize(code);
    if (!code) {
      state.SkipWithError("no code");
      break;
    }
    QRcode_free(code);
  }
}

}  // namespace

BENCHMARK(Erzeuge)->Unit(benchmark::kMicrosecond);
BENCHMARK(Kodierer)->Unit(benchmark::kMicrosecond);
