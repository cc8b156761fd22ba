// ASS and SSA subtitles as WebVTT: the script reader, the evaluation of one dialogue text with its override
// tags into cue text and cue settings, and the WebVTT writer. Pure text work; nothing is thrown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mavo::model::ASSWebVTT {

// One WebVTT cue; times in nanoseconds.
struct Zeile {
  std::uint64_t start = 0;
  std::uint64_t ende = 0;
  std::string text;                          // cue text in WebVTT syntax
  std::optional<std::string> einstellungen;  // cue settings such as "line:5% align:start"

  bool operator==(const Zeile&) const = default;
};

// What the conversion uses of an ASS style.
struct Stil {
  std::int64_t ausrichtung = 2;      // numeric-keypad numbering (ASS)
  std::optional<std::string> farbe;  // primary colour as RRGGBB

  bool operator==(const Stil&) const = default;
};

// One converted dialogue text.
struct Gelesen {
  std::string text;
  std::optional<std::string> einstellungen;

  bool operator==(const Gelesen&) const = default;
};

// ---- Script reader and writer ----------------------------------------------------------------------------

// Reads a whole ASS or SSA script into cues ordered by start (stable for equal starts).
std::vector<Zeile> zeilen(std::string_view aus);

// A complete WebVTT document; `zeitbezug` adds the HLS timestamp mapping of cue time 0 to stream time 0.
std::string webVTT(const std::vector<Zeile>& zeilen, bool zeitbezug);

// "HH:MM:SS.mmm"; hours are not wrapped.
std::string zeit(std::uint64_t ns);

// Steps of the reader.
std::vector<std::string> felder(std::string_view liste);
std::optional<std::string> wert(std::string_view feld, const std::vector<std::string>& in,
                                const std::vector<std::string>& format);
std::optional<std::uint64_t> zeitwert(std::string_view zeit);  // H:MM:SS.cc or M:SS.cc

// ---- One dialogue text -----------------------------------------------------------------------------------

Gelesen auswerten(std::string_view text, const Stil& stil, std::optional<double> hoehe,
                  std::optional<double> breite);

// SSA alignment (1-3 bottom, +4 top, +8 middle) to ASS numbering; anything unknown gives 2.
std::int64_t ausSSA(std::int64_t ssa);

// An ASS colour (&HAABBGGRR and the like) as RRGGBB; absent with fewer than six hexadecimal digits.
std::optional<std::string> farbwert(std::string_view farbe);

// The nearest WebVTT default colour class of RRGGBB; absent for white and for unreadable input.
std::optional<std::string> farbklasse(const std::optional<std::string>& farbe);

// The commands of one override block (its inside, without braces).
std::vector<std::string> anweisungen(std::string_view block);

// One line of cue text made safe: allowed tags kept (lower-cased), others dropped, the rest escaped so that
// the line stays valid WebVTT.
std::string geschuetzt(std::string_view zeile);

// Cue settings from alignment and an optional \pos position (x, y) against the script size.
std::optional<std::string> einstellungen(std::int64_t ausrichtung,
                                         const std::optional<std::pair<double, double>>& stelle,
                                         std::optional<double> hoehe, std::optional<double> breite);

}  // namespace mavo::model::ASSWebVTT
