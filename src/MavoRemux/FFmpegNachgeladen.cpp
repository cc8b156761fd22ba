// FFmpeg (libavcodec with its encoders, libavutil, libswresample), opened on the first conversion or when the
// acknowledgements name its version (see MavoPlattform/Nachladen.hpp). A function missing here fails at link
// time.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "MavoPlattform/Nachladen.hpp"

// Lists the FFmpeg functions to be loaded late, one row each: return type, name, parameters, and
// the same parameters as bare arguments. The list yields no code until a macro is passed as F,
// which the last line of the file arranges. The parentheses keep the commas of a parameter list
// inside one macro argument, and the names in both lists must agree. A variadic function such as
// av_log does not fit, since its extra arguments have no names. Inline helpers of the headers need
// no row, but what they call does: av_err2str ends in av_strerror. A `//` comment between the rows
// would swallow those after it.
#define MAVO_FFMPEG(F)                                                                                     \
  F(const char*, av_version_info, (void), ())                                                              \
  F(void, av_log_set_level, (int level), (level))                                                          \
  F(int, av_strerror, (int code, char* puffer, size_t groesse), (code, puffer, groesse))                  \
  F(void*, av_mallocz, (size_t groesse), (groesse))                                                        \
  F(int, av_reduce, (int* zaehler, int* nenner, int64_t z, int64_t n, int64_t max), (zaehler, nenner, z, n, max)) \
  F(int, av_opt_set, (void* obj, const char* name, const char* wert, int flags), (obj, name, wert, flags)) \
  F(int, av_channel_layout_check, (const AVChannelLayout* l), (l))                                         \
  F(int, av_channel_layout_copy, (AVChannelLayout * ziel, const AVChannelLayout* quelle), (ziel, quelle))  \
  F(void, av_channel_layout_default, (AVChannelLayout * l, int kanaele), (l, kanaele))                     \
  F(void, av_channel_layout_uninit, (AVChannelLayout * l), (l))                                            \
  F(AVFrame*, av_frame_alloc, (void), ())                                                                  \
  F(void, av_frame_free, (AVFrame * *bild), (bild))                                                        \
  F(int, av_frame_get_buffer, (AVFrame * bild, int ausrichtung), (bild, ausrichtung))                      \
  F(void, av_frame_move_ref, (AVFrame * ziel, AVFrame* quelle), (ziel, quelle))                            \
  F(int, av_frame_ref, (AVFrame * ziel, const AVFrame* quelle), (ziel, quelle))                            \
  F(void, av_frame_unref, (AVFrame * bild), (bild))                                                        \
  F(AVPacket*, av_packet_alloc, (void), ())                                                                \
  F(void, av_packet_free, (AVPacket * *paket), (paket))                                                    \
  F(void, av_packet_unref, (AVPacket * paket), (paket))                                                    \
  F(int, av_new_packet, (AVPacket * paket, int groesse), (paket, groesse))                                 \
  F(const char*, avcodec_license, (void), ())                                                              \
  F(const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))                                       \
  F(const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))                              \
  F(AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))                              \
  F(void, avcodec_free_context, (AVCodecContext * *k), (k))                                                \
  F(int, avcodec_open2, (AVCodecContext * k, const AVCodec* codec, AVDictionary** optionen), (k, codec, optionen)) \
  F(void, avcodec_flush_buffers, (AVCodecContext * k), (k))                                                \
  F(int, avcodec_send_packet, (AVCodecContext * k, const AVPacket* paket), (k, paket))                     \
  F(int, avcodec_receive_frame, (AVCodecContext * k, AVFrame* bild), (k, bild))                            \
  F(int, avcodec_send_frame, (AVCodecContext * k, const AVFrame* bild), (k, bild))                         \
  F(int, avcodec_receive_packet, (AVCodecContext * k, AVPacket* paket), (k, paket))                        \
  F(int, swr_alloc_set_opts2,                                                                               \
    (SwrContext * *w, AVChannelLayout* ausLayout, enum AVSampleFormat ausFormat, int ausRate,               \
     AVChannelLayout* einLayout, enum AVSampleFormat einFormat, int einRate, int logVersatz, void* log),   \
    (w, ausLayout, ausFormat, ausRate, einLayout, einFormat, einRate, logVersatz, log))                    \
  F(int, swr_init, (SwrContext * w), (w))                                                                  \
  F(void, swr_free, (SwrContext * *w), (w))                                                                \
  F(int, swr_get_out_samples, (SwrContext * w, int ein), (w, ein))                                         \
  F(int, swr_convert, (SwrContext * w, uint8_t** aus, int ausAnzahl, const uint8_t** ein, int einAnzahl),  \
    (w, aus, ausAnzahl, ein, einAnzahl))

// Hands over the list by name; without parentheses after it, it stays unexpanded until the
// receiving macro applies it. One list serves all three libraries, and a prefix does not tell
// which of them has a function: av_packet_alloc belongs to libavcodec, av_frame_alloc to
// libavutil. The names given here must fit the headers included above. FFmpeg may change struct
// layouts and enum values between major versions, and code compiled against one major version
// would misread the fields of AVFrame or AVCodecContext from another, even though every function
// is still found by its name.
MAVO_NACHLADEN(MAVO_FFMPEG, MAVO_KEINE, MAVO_SONAME_AVCODEC, MAVO_SONAME_AVUTIL, MAVO_SONAME_SWRESAMPLE)
