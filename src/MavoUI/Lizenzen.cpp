// The acknowledgement lists and the assembly of licence texts: composed ones (MIT, Creative Commons, the
// fixed service terms) and files of the module's resource folder or Debian's common licences.
#include "MavoUI/Lizenzen.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
}

#include <mutex>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Orte.hpp"
#include "MavoUI/Texte.hpp"

namespace mavo::ui {

namespace {

using L = Baustein::Lizenz;

// Builds the acknowledgement records and finds the full licence text for each. A record's licence
// decides the way: text composes MIT, Creative Commons and service terms in code, and sends the
// others through dateiname to ressource, which looks in the resource folder and then in Debian's.
// The FFmpeg record takes its version and licence from the linked libraries at run time. The only
// state kept here is the folder override, which ordnerSperre guards.
std::mutex ordnerSperre;
// Kept apart from the path because an override may itself be none: true with an empty
// gesetzterOrdner means no resource folder at all, false means look beside the program.
bool ordnerGesetzt = false;
std::optional<std::filesystem::path> gesetzterOrdner;

// The key is resolved when the record is built, so a record carries the finished wording and not
// the key.
std::string zweck(std::string_view schluessel) {
  return texte().text(schluessel);
}

Baustein baustein(std::string name, L lizenz, std::string_view zweckSchluessel, std::string quelle,
                  std::string urheber, bool dynamisch) {
  // Filled by position, so the order must follow the members of Baustein. The two nullopt leave
  // fassung and zusatz empty; a caller that knows a version sets it afterwards, as geraete does
  // for FFmpeg.
  return Baustein{std::move(name),   std::nullopt,       lizenz,    zweck(zweckSchluessel),
                  std::move(quelle), std::move(urheber), dynamisch, std::nullopt};
}

// A lone byte 0xFF comes back as the three bytes of U+FFFD and so differs from the input, while a
// file that really contains U+FFFD comes back unchanged and passes.
bool istUtf8(std::string_view bytes) {
  // Decoding turns every invalid sequence into U+FFFD, so only valid text survives the round trip.
  return model::text::utf8(model::text::codepunkte(bytes)) == bytes;
}

// A text file of the resource folder ("Lizenzen/<name>.txt", then "<name>.txt"), else Debian's common
// licence of that name. The first file present is the one read.
std::optional<std::string> ressource(std::string_view name) {
  // For "GPL-3" the order is Lizenzen/GPL-3.txt, then GPL-3.txt in the resource folder, then GPL-3
  // without an ending in Debian's folder. Without a resource folder only the last is tried.
  std::vector<std::filesystem::path> orte;
  const std::string datei = std::string(name) + ".txt";
  if (const auto ordner = Lizenzen::ressourcenordner()) {
    orte.push_back(*ordner / "Lizenzen" / datei);
    orte.push_back(*ordner / datei);
  }
  orte.push_back(std::filesystem::path(Lizenzen::debianLizenzen) / std::string(name));
  for (const auto& ort : orte) {
    std::error_code fehler;
    // The error_code overload reports a missing or unreachable path as false instead of throwing,
    // so the search goes on to the next place.
    if (!std::filesystem::is_regular_file(ort, fehler)) continue;
    auto inhalt = plattform::liesGanz(ort);
    // A file that is present but unreadable or not UTF-8 ends the search with none; later places
    // are not tried in its stead.
    if (!inhalt || !istUtf8(*inhalt)) return std::nullopt;
    return inhalt;
  }
  return std::nullopt;
}

// These names serve both as the stem of the .txt files and as the file name in Debian's folder, so
// changing one affects both lookups. The views point to string literals and stay valid.
std::optional<std::string_view> dateiname(L lizenz) {
  switch (lizenz) {
    case L::lgpl21:
      return "LGPL-2.1";
    case L::apache2:
      return "Apache-2.0";
    case L::gpl2:
      return "GPL-2";
    case L::gpl3:
      return "GPL-3";
    case L::lgpl3:
      return "LGPL-3";
    case L::curl:
      return "curl";
    case L::unicode:
      return "Unicode";
    case L::bsl1:
      return "BSL-1.0";
    default:
      return std::nullopt;
  }
}

std::string mitText(const std::optional<std::string>& urheber) {
  return "MIT License\n"
         "\n"
         "Copyright (c) " +
         urheber.value_or("") +
         "\n"
         "\n"
         "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
         "of this software and associated documentation files (the \"Software\"), to deal\n"
         "in the Software without restriction, including without limitation the rights\n"
         "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
         "copies of the Software, and to permit persons to whom the Software is\n"
         "furnished to do so, subject to the following conditions:\n"
         "\n"
         "The above copyright notice and this permission notice shall be included in all\n"
         "copies or substantial portions of the Software.\n"
         "\n"
         "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
         "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
         "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
         "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
         "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
         "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
         "SOFTWARE.";
}

// The version v goes into both the title and the address, so "3.0" gives "Attribution 3.0" and a
// link ending in "by/3.0/". A missing fassung or urheber becomes an empty string, and zusatz adds
// a last paragraph only when set.
std::string ccBy(const Baustein& b, std::string_view v) {
  std::string t = b.name + " © " + b.fassung.value_or("") + " " + b.urheber.value_or("");
  t += "\n\nCreative Commons Attribution ";
  t += v;
  t += "\nhttps://creativecommons.org/licenses/by/";
  t += v;
  t += "/\n\n" + b.quelle;
  if (b.zusatz) t += "\n\n" + *b.zusatz;
  return t;
}

}  // namespace

std::optional<std::string> Lizenzen::ffmpegFassung() {
  const char* fassung = av_version_info();
  if (fassung == nullptr || *fassung == '\0') return std::nullopt;
  return std::string(fassung);
}

std::string Lizenzen::ffmpegLizenztext() {
  const char* text = avcodec_license();
  return text ? std::string(text) : std::string();
}

Baustein::Lizenz Lizenzen::lizenzAusAvcodec(std::string_view text) {
  // The whole string is compared, because "LGPL version 3 or later" contains "GPL version 3 or
  // later" and a search for part of the text could take one for the other.
  if (text == "LGPL version 3 or later") return L::lgpl3;
  if (text == "GPL version 2 or later") return L::gpl2;
  if (text == "GPL version 3 or later") return L::gpl3;
  return L::lgpl21;
}

std::vector<Baustein> Lizenzen::vorfuehrung() {
  return {};
}

std::vector<Baustein> Lizenzen::geraete() {
  std::vector<Baustein> liste;
  // The licence follows the libavcodec that is linked, so a GPL build is listed, and its text
  // looked up, as GPL without a change here.
  auto ffmpeg =
      baustein("FFmpeg", lizenzAusAvcodec(ffmpegLizenztext()), "lizenzen.zweck.ffmpeg",
               "https://ffmpeg.org/download.html", "Die Entwicklerinnen und Entwickler von FFmpeg", true);
  ffmpeg.fassung = ffmpegFassung();
  liste.push_back(std::move(ffmpeg));
  liste.push_back(
      baustein("TVmaze", L::ccBySa, "lizenzen.zweck.tvmaze", "https://www.tvmaze.com/api", "TVmaze", false));
  liste.push_back(baustein("The Movie Database (TMDb)", L::tmdb, "lizenzen.zweck.tmdb",
                           "https://www.themoviedb.org/", "TMDb", false));
  // The temporary vector lives until the loop ends, so its records can be moved out.
  for (auto& film : vorfuehrung()) liste.push_back(std::move(film));
  return liste;
}

std::vector<Baustein> Lizenzen::mac() {
  // Starting from geraete keeps the shared records first and in one place; a record added there
  // appears in this list too.
  auto liste = geraete();
  liste.push_back(baustein("Qt", L::lgpl3, "lizenzen.zweck.qt", "https://www.qt.io/",
                           "The Qt Company Ltd. und weitere Mitwirkende", true));
  liste.push_back(baustein("libmpv", L::gpl3, "lizenzen.zweck.libmpv", "https://mpv.io/",
                           "Die Entwicklerinnen und Entwickler von mpv", false));
  liste.push_back(baustein("libglvnd", L::mit, "lizenzen.zweck.libglvnd",
                           "https://gitlab.freedesktop.org/glvnd/libglvnd", "2013 NVIDIA Corporation", false));
  liste.push_back(baustein("libcurl", L::curl, "lizenzen.zweck.libcurl", "https://curl.se/",
                           "Daniel Stenberg und weitere Mitwirkende", false));
  liste.push_back(
      baustein("ICU", L::unicode, "lizenzen.zweck.icu", "https://icu.unicode.org/", "Unicode, Inc.", false));
  liste.push_back(baustein("OpenSSL", L::apache2, "lizenzen.zweck.openssl", "https://www.openssl.org/",
                           "The OpenSSL Project Authors", false));
  liste.push_back(baustein("Avahi", L::lgpl21, "lizenzen.zweck.avahi", "https://avahi.org/",
                           "Lennart Poettering, Trent Lloyd und weitere Mitwirkende", true));
  liste.push_back(baustein("libsecret", L::lgpl21, "lizenzen.zweck.libsecret",
                           "https://gitlab.gnome.org/GNOME/libsecret", "Stef Walter und weitere Mitwirkende",
                           true));
  liste.push_back(baustein("GLib", L::lgpl21, "lizenzen.zweck.glib", "https://gitlab.gnome.org/GNOME/glib",
                           "Die Entwicklerinnen und Entwickler von GLib", true));
  liste.push_back(baustein("libqrencode", L::lgpl21, "lizenzen.zweck.libqrencode",
                           "https://fukuchi.org/works/qrencode/", "Kentaro Fukuchi", true));
  liste.push_back(baustein("nlohmann/json", L::mit, "lizenzen.zweck.json", "https://github.com/nlohmann/json",
                           "2013-2022 Niels Lohmann", false));
  liste.push_back(baustein("expat", L::mit, "lizenzen.zweck.expat", "https://libexpat.github.io/",
                           "1998-2000 Thai Open Source Software Center Ltd and Clark Cooper, "
                           "2001-2022 Expat maintainers",
                           false));
  liste.push_back(baustein("asio", L::bsl1, "lizenzen.zweck.asio", "https://think-async.com/Asio/",
                           "Christopher M. Kohlhoff", false));
  return liste;
}

std::optional<std::string> Lizenzen::text(const Baustein& b) {
  switch (b.lizenz) {
    case L::mit:
      return mitText(b.urheber);
    case L::ccBySa:
      return "Creative Commons Attribution-ShareAlike 4.0\n"
             "https://creativecommons.org/licenses/by-sa/4.0/\n"
             "\n"
             "Die Angaben zu Serien stammen von TVmaze und stehen unter dieser Lizenz.";
    case L::ccBy25:
      return ccBy(b, "2.5");
    case L::ccBy30:
      return ccBy(b, "3.0");
    case L::ccBy40:
      return ccBy(b, "4.0");
    case L::tmdb:
      return "https://www.themoviedb.org/api-terms-of-use\n"
             "\n"
             "This product uses the TMDb API but is not endorsed or certified by TMDb.";
    default:
      break;
  }
  // The result is dereferenced unchecked, so each licence that reaches this point needs a name in
  // dateiname. A new licence needs a case there or a composed text in the switch above.
  auto text = ressource(*dateiname(b.lizenz));
  if (!text) return std::nullopt;
  // FFmpeg's page says first which licence the linked build carries.
  if (b.name == "FFmpeg") return "libavcodec: " + ffmpegLizenztext() + "\n\n" + *text;
  return text;
}

std::optional<std::filesystem::path> Lizenzen::ressourcenordner() {
  {
    // The lock covers only the override, which is copied out while held; the block ends before the
    // program's own path is looked up, so that work does not hold up other callers.
    const std::lock_guard sperre(ordnerSperre);
    if (ordnerGesetzt) return gesetzterOrdner;
  }
  const auto programm = plattform::programmdatei();
  if (!programm) return std::nullopt;
  return plattform::beiliegenderOrdner(*programm, std::filesystem::path("share") / "mavo-pro" / "MavoUI");
}

void Lizenzen::setzeRessourcenordner(std::optional<std::filesystem::path> ordner) {
  const std::lock_guard sperre(ordnerSperre);
  // Set even when ordner is none, which is what switches off the lookup beside the program. The
  // override holds for the whole process until folgeProgramm clears it.
  ordnerGesetzt = true;
  gesetzterOrdner = std::move(ordner);
}

void Lizenzen::folgeProgramm() {
  const std::lock_guard sperre(ordnerSperre);
  ordnerGesetzt = false;
  gesetzterOrdner.reset();
}

}  // namespace mavo::ui
