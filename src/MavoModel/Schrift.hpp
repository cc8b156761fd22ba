// The writing system of a character, and whether a text can be in a language judged by the script most of
// its letters are written in.
#pragma once

#include <set>
#include <string_view>

#include "MavoModel/Json.hpp"

namespace mavo::model {

enum class Schrift {
  lateinisch,
  kyrillisch,
  griechisch,
  hebraeisch,
  arabisch,
  devanagari,
  gujarati,
  thai,
  birmanisch,
  hangul,
  kana,
  han,
  unbekannt,
};

// Raw values are the case names (rawValue / ausRawValue); the enumeration is not written to JSON.
template <>
struct Faelle<Schrift> {
  using E = Schrift;
  static constexpr std::array<std::pair<E, std::string_view>, 13> faelle{{{E::lateinisch, "lateinisch"},
                                                                          {E::kyrillisch, "kyrillisch"},
                                                                          {E::griechisch, "griechisch"},
                                                                          {E::hebraeisch, "hebraeisch"},
                                                                          {E::arabisch, "arabisch"},
                                                                          {E::devanagari, "devanagari"},
                                                                          {E::gujarati, "gujarati"},
                                                                          {E::thai, "thai"},
                                                                          {E::birmanisch, "birmanisch"},
                                                                          {E::hangul, "hangul"},
                                                                          {E::kana, "kana"},
                                                                          {E::han, "han"},
                                                                          {E::unbekannt, "unbekannt"}}};
};

// The script of one character (a grapheme cluster, UTF-8), judged by its first code point.
Schrift schrift(std::string_view zeichen);

// The scripts a language (code such as "sr-Latn") is written in; Latin for anything unknown.
std::set<Schrift> schriften(std::string_view fuer);

// True when the text's dominant script among its letters is Latin or one the language is written in.
bool passt(std::string_view text, std::string_view zu);

}  // namespace mavo::model
