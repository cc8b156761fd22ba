// FFmpeg plumbing shared by the audio decoder and the two encoders.
#include "MavoRemux/Wandlung.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include "MavoModel/Text.hpp"

namespace mavo::remux::wandlung {

std::string ffmpegText(int code) {
  // Zero-filled, and av_strerror is told one byte less, so the text is terminated in any case.
  char puffer[128] = {};
  av_strerror(code, puffer, sizeof puffer - 1);
  // Round trip through code points: invalid bytes become U+FFFD.
  return model::text::utf8(model::text::codepunkte(std::string(puffer)));
}

void stelleProtokollEin() {
  av_log_set_level(std::getenv("MAVO_TONDEBUG") != nullptr ? AV_LOG_DEBUG : AV_LOG_ERROR);
}

// FFmpeg's free functions take the address of a pointer and null it. Here that clears only the
// parameter, which is enough because unique_ptr gives up its own copy.
void KontextFreigabe::operator()(AVCodecContext* k) const {
  avcodec_free_context(&k);
}
void BildFreigabe::operator()(AVFrame* b) const {
  av_frame_free(&b);
}
void PaketFreigabe::operator()(AVPacket* p) const {
  av_packet_free(&p);
}
void WandlerFreigabe::operator()(SwrContext* w) const {
  swr_free(&w);
}

std::optional<std::int32_t> ganzeRate(double abtastrate) {
  if (!std::isfinite(abtastrate)) return std::nullopt;
  const double r = std::round(abtastrate);  // halves away from zero
  // Checked before the cast, since converting a double outside the target's range is undefined.
  // 0.4 rounds to 0 and gives nothing, while 0.5 becomes 1.
  if (r < 1 || r > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(r);
}

// Judges the rounded rate, so 0.5 Hz still passes as 1; NaN and infinity fail in ganzeRate.
bool tonPasst(double abtastrate, std::int64_t kanaele) {
  return ganzeRate(abtastrate).has_value() && abtastrate > 0 && kanaele >= 1 && kanaele <= kMaxKanaele;
}

// Limits each edge separately, which also keeps the pixel count at or below 16384 × 16384 =
// 268435456, within 32 bits.
bool bildPasst(std::int64_t breite, std::int64_t hoehe) {
  return breite >= 1 && breite <= kMaxKante && hoehe >= 1 && hoehe <= kMaxKante;
}

}  // namespace mavo::remux::wandlung
