// What the audio and video converters share on top of FFmpeg: its error texts, its process-wide log level,
// owning handles for its objects, the size limits of tracks that are converted, and the error of work stopped
// because nobody waits for it any more.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace mavo::remux::wandlung {

// FFmpeg's text for a result code (av_strerror), invalid UTF-8 replaced.
std::string ffmpegText(int code);

// Errors only; debugging output when MAVO_TONDEBUG is set (any value). Process-wide.
void stelleProtokollEin();

struct KontextFreigabe {
  void operator()(AVCodecContext* k) const;
};
struct BildFreigabe {
  void operator()(AVFrame* b) const;
};
struct PaketFreigabe {
  void operator()(AVPacket* p) const;
};
struct WandlerFreigabe {
  void operator()(SwrContext* w) const;
};
using Kontext = std::unique_ptr<AVCodecContext, KontextFreigabe>;
using Bild = std::unique_ptr<AVFrame, BildFreigabe>;
using Paket = std::unique_ptr<AVPacket, PaketFreigabe>;
using Wandler = std::unique_ptr<SwrContext, WandlerFreigabe>;

// Sizes from a container are checked before anything is allocated for them.
inline constexpr std::int64_t kMaxKanaele = 32;
inline constexpr std::int64_t kMaxKante = 16384;
bool tonPasst(double abtastrate, std::int64_t kanaele);
bool bildPasst(std::int64_t breite, std::int64_t hoehe);

// Work stopped before its end because every request for it has gone.
class Abgebrochen : public std::runtime_error {
 public:
  Abgebrochen() : std::runtime_error("Abgebrochen") {}
};
// Throws Abgebrochen once `halt` is triggered: between the steps of a conversion.
inline void pruefeAbbruch(const std::stop_token& halt) {
  if (halt.stop_requested()) throw Abgebrochen();
}

// The rate rounded half away from zero; nothing when it is not finite or not 1 … INT32_MAX.
std::optional<std::int32_t> ganzeRate(double abtastrate);

}  // namespace mavo::remux::wandlung
