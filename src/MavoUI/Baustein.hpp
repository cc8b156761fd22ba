// `Baustein`: one acknowledged component, data service or film with its licence, as the acknowledgements
// list it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "MavoModel/Json.hpp"

namespace mavo::ui {

struct Baustein {
  // The licence; its raw value is the text shown for it.
  enum class Lizenz {
    lgpl21,
    mit,
    apache2,
    ccBySa,
    ccBy25,
    ccBy30,
    ccBy40,
    tmdb,
    gpl2,
    gpl3,
    lgpl3,
    curl,
    unicode,
    bsl1,
  };

  std::string name;                    // also the record's identity in lists
  std::optional<std::string> fassung;  // a version (a film's year); none when not shown
  Lizenz lizenz = Lizenz::lgpl21;
  std::string zweck;   // the localised purpose text
  std::string quelle;  // where it comes from, an absolute address
  std::optional<std::string> urheber;
  bool dynamisch = false;             // linked dynamically: the page carries the note about replacing it
  std::optional<std::string> zusatz;  // a line appended to a composed Creative Commons text

  bool operator==(const Baustein&) const = default;

  // The shown text of a licence ("LGPL 2.1"), and the licence a shown text names (none for any other).
  static std::string_view text(Lizenz lizenz);
  static std::optional<Lizenz> lizenzAus(std::string_view text);
};

}  // namespace mavo::ui

template <>
struct mavo::model::Faelle<mavo::ui::Baustein::Lizenz> {
  using L = mavo::ui::Baustein::Lizenz;
  static constexpr std::array<std::pair<L, std::string_view>, 14> faelle{{
      {L::lgpl21, "LGPL 2.1"},
      {L::mit, "MIT"},
      {L::apache2, "Apache 2.0"},
      {L::ccBySa, "CC BY-SA"},
      {L::ccBy25, "CC BY 2.5"},
      {L::ccBy30, "CC BY 3.0"},
      {L::ccBy40, "CC BY 4.0"},
      {L::tmdb, "TMDb"},
      {L::gpl2, "GPL 2"},
      {L::gpl3, "GPL 3"},
      {L::lgpl3, "LGPL 3"},
      {L::curl, "curl"},
      {L::unicode, "Unicode"},
      {L::bsl1, "BSL 1.0"},
  }};
};
