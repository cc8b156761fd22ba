// ffmpeg-made fixtures of the packager tests.
#include "UmpackerHilfen.hpp"

#include "BehaelterFixturen.hpp"

namespace mavo::remux::test {

using fixturen::mit;
using fixturen::quellen;
using mavo::test::medienDatei;

namespace {

// Puts a text input for ffmpeg under "medien" in the work folder and returns its path, which the
// callers pass on as an -i argument.
std::filesystem::path textdatei(const std::string& name, const std::string& inhalt) {
  auto pfad = mavo::test::arbeitsordner() / "medien" / name;
  // The existence test has to come first: it short-circuits, so liesDatei is not called for a path
  // that is absent. A file whose content already matches is left untouched and keeps its
  // modification time, while an edited string here replaces the old file on the next call.
  if (!std::filesystem::exists(pfad) || mavo::test::liesDatei(pfad) != inhalt)
    mavo::test::schreibeDatei(pfad, inhalt);
  return pfad;
}

// Video arguments shared by the short H.264 fixtures. Their sources run at 25 frames per second,
// so -g 25 puts key frames at most one second apart.
const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25"};

}  // namespace

// Four cues starting at 1, 8, 14 and 21 s, with a bare ampersand, an italic tag and a two-line
// text among them. The same file is input 2 of mkvH264Ac3MitUntertiteln, so a change here changes
// that fixture's "deu" track as well.
std::filesystem::path srtDeutsch() {
  return textdatei("umpacker-deu.srt",
                   "1\n00:00:01,000 --> 00:00:02,500\nHallo & <i>Welt</i>\n\n"
                   "2\n00:00:08,000 --> 00:00:09,000\nZweite Zeile\nmit Umbruch\n\n"
                   "3\n00:00:14,000 --> 00:00:15,500\nDritte\n\n"
                   "4\n00:00:21,000 --> 00:00:22,000\nVierte\n");
}

// Inputs count from 0 in the order of their -i: picture, tone, German SRT, English SRT, ASS. The
// explicit -map entries are needed because ffmpeg by itself picks just one stream per type. Their
// order also fixes the subtitle indexes, so s:0 in the codec, metadata and disposition options is
// input 2; reordering the maps means renumbering those options.
std::filesystem::path mkvH264Ac3MitUntertiteln() {
  // The cues at 3 and 16 s overlap none in the other two subtitle tracks, so a start time alone
  // tells which track a cue came from.
  auto eng =
      textdatei("umpacker-eng.srt",
                "1\n00:00:03,000 --> 00:00:04,000\nHello\n\n2\n00:00:16,000 --> 00:00:17,000\nWorld\n");
  // Text is the last of the ten fields in the Events format, so only the first nine commas
  // separate fields and the one before "mit Komma" belongs to the text.
  auto ass = textdatei(
      "umpacker.ass",
      "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n[V4+ Styles]\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, Alignment\nStyle: Default,Arial,20,"
      "&H00FFFFFF,2\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
      "Effect, Text\nDialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,{\\i1}Schräg{\\i0}, mit Komma\n");
  // 25 s at 25 frames per second are 625 frames, fewer than keyint=1000, and scenecut=0 stops
  // extra key frames at picture changes. That leaves the forced times, with uneven gaps of 2, 2,
  // 3, 6 and 7 s. The first German cue, 1 to 2.5 s, therefore spans the key frame at 2 s.
  return medienDatei("umpacker-h264-ac3-ut.mkv", {"-f",
                                                  "lavfi",
                                                  "-i",
                                                  "testsrc2=size=160x120:rate=25:duration=25",
                                                  "-f",
                                                  "lavfi",
                                                  "-i",
                                                  "sine=frequency=440:sample_rate=48000:duration=25",
                                                  "-i",
                                                  srtDeutsch().string(),
                                                  "-i",
                                                  eng.string(),
                                                  "-i",
                                                  ass.string(),
                                                  "-map",
                                                  "0:v",
                                                  "-map",
                                                  "1:a",
                                                  "-map",
                                                  "2",
                                                  "-map",
                                                  "3",
                                                  "-map",
                                                  "4",
                                                  "-c:v",
                                                  "libx264",
                                                  "-preset",
                                                  "ultrafast",
                                                  "-x264-params",
                                                  "keyint=1000:min-keyint=1000:scenecut=0",
                                                  "-force_key_frames",
                                                  "0,2,4,7,13,20",
                                                  "-c:a",
                                                  "ac3",
                                                  "-b:a",
                                                  "96k",
                                                  "-c:s:0",
                                                  "srt",
                                                  "-c:s:1",
                                                  "srt",
                                                  "-c:s:2",
                                                  "ass",
                                                  "-metadata:s:s:0",
                                                  "language=deu",
                                                  "-metadata:s:s:0",
                                                  "title=Forced",
                                                  "-disposition:s:0",
                                                  "forced",
                                                  "-metadata:s:s:1",
                                                  "language=eng"});
}

std::filesystem::path mkvH264Aac() {
  return medienDatei("umpacker-h264-aac.mkv",
                     mit(quellen("testsrc2=size=160x120:rate=25", 8, 8, 48000), mit(h264, {"-c:a", "aac"})));
}

// Both tracks encode the same tone, so they differ in position and flag. The first track's
// disposition is cleared explicitly, which keeps "default" on the second alone and makes choosing
// by flag distinguishable from choosing by order.
std::filesystem::path mkvZweiAac() {
  return medienDatei("umpacker-zwei-aac.mkv",
                     mit(quellen("testsrc2=size=160x120:rate=25", 2, 2, 48000),
                         mit(h264, {"-map", "0:v", "-map", "1:a", "-map", "1:a", "-c:a", "aac",
                                    "-disposition:a:0", "0", "-disposition:a:1", "default"})));
}

std::filesystem::path mkvVorbis() {
  return medienDatei("umpacker-vorbis.mkv", mit(quellen("testsrc2=size=160x120:rate=25", 2, 2, 48000),
                                                mit(h264, {"-c:a", "libvorbis"})));
}

// Maps the one tone twice and encodes it per output index: Vorbis as the first audio track, AC-3
// as the second.
std::filesystem::path mkvVorbisAc3() {
  return medienDatei(
      "umpacker-vorbis-ac3.mkv",
      mit(quellen("testsrc2=size=160x120:rate=25", 2, 2, 48000),
          mit(h264, {"-map", "0:v", "-map", "1:a", "-map", "1:a", "-c:a:0", "libvorbis", "-c:a:1", "ac3"})));
}

// The -vtag option sets the four-character code that the AVI stores for the video stream.
std::filesystem::path aviH264() {
  return medienDatei("umpacker-h264.avi", mit(quellen("testsrc2=size=160x120:rate=25", 2, 2, 44100),
                                              mit(h264, {"-vtag", "H264", "-c:a", "libmp3lame"})));
}

// Shares the fixture from BehaelterFixturen, so changes made there reach these tests too.
std::filesystem::path aviMpeg4Mp3() {
  return fixturen::aviXvidMp3();
}

std::filesystem::path wmvWmv2Wma2() {
  return fixturen::wmvWmv2Wma2();
}

// The container is named as "asf" because a pipe offers no file extension from which ffmpeg could
// derive it.
std::filesystem::path wmvGestreamt() {
  return mavo::test::gestreamteMedienDatei("umpacker-wmv2-wma2-gestreamt.wmv", "asf",
                                           mit(quellen("testsrc2=size=320x240:rate=25", 3, 2.9),
                                               {"-c:v", "wmv2", "-g", "25", "-c:a", "wmav2", "-b:a", "64k"}));
}

// Two B-frames make decoding order differ from display order, and -g 12 at 25 frames per second
// gives a key frame at least every 0.48 s. The explicit vob format yields an MPEG-2 program
// stream; by the .mpg extension ffmpeg would choose its MPEG-1 system muxer.
std::filesystem::path mpgMpeg2Mp2() {
  return medienDatei("umpacker-mpeg2-mp2.mpg", mit(quellen("testsrc2=size=320x240:rate=25", 4, 3.9),
                                                   {"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-c:a",
                                                    "mp2", "-b:a", "128k", "-f", "vob"}));
}

}  // namespace mavo::remux::test
