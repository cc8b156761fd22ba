// The window log's lines: the numbers, the class names, the whole line, and when the log is asked for.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MavoServerApp/Fensterprotokoll.hpp"

namespace mavo::app {
namespace {

// Checks the text functions behind the window log against tables and hand-filled Fensterangaben,
// so no live window is needed. Decimal formatting and class names are tested alone first, then
// within whole lines and headings, and last the switch that asks for the log.
TEST(Fensterprotokoll, ZahlenMitMindestensEinerNachkommastelle) {
  const std::vector<std::pair<double, std::string>> faelle{
      {0, "0.0"},     {1100, "1100.0"}, {760, "760.0"}, {-50, "-50.0"}, {12.5, "12.5"},
      {0.25, "0.25"}, {2, "2.0"},       {10, "10.0"},   {-0.5, "-0.5"}, {1e6, "1000000.0"},
  };
  for (const auto& [wert, text] : faelle) EXPECT_EQ(dezimal(wert), text) << wert;
}

TEST(Fensterprotokoll, KlassennameOhneQmlZusatz) {
  // Only a _QMLTYPE_ or _QML_ ending with its number is cut, and a namespace in front is dropped.
  // "Qml" inside a name, as in QQuickWindowQmlImpl, stays.
  const std::vector<std::pair<std::string, std::string>> faelle{
      {"Fenster_QMLTYPE_3", "Fenster"},
      {"QQuickApplicationWindow_QML_12", "QQuickApplicationWindow"},
      {"QQuickWindowQmlImpl", "QQuickWindowQmlImpl"},
      {"QWidgetWindow", "QWidgetWindow"},
      {"mavo::app::Fenster", "Fenster"},
  };
  for (const auto& [roh, name] : faelle) EXPECT_EQ(klassenname(roh), name) << roh;
}

TEST(Fensterprotokoll, ZeileUndUeberschrift) {
  // Position and size take the decimal form while Ebene and Nummer stay whole: the same 0 is "0.0"
  // for x and "0" for Ebene.
  Fensterangaben f{.klasse = "Fenster",
                   .x = 0,
                   .y = 0,
                   .breite = 1100,
                   .hoehe = 760,
                   .ebene = 0,
                   .nummer = 4194316,
                   .schirm = "screen",
                   .kannMain = true,
                   .sichtbar = true};
  EXPECT_EQ(protokollzeile(f),
            "Fenster: Fenster (0.0, 0.0, 1100.0, 760.0) Ebene 0 Nummer 4194316 Schirm screen kannMain true "
            "sichtbar true\n");
  // A fraction is kept, and a missing screen is written as "keiner".
  f = {.klasse = "QWidgetWindow",
       .x = 1074,
       .y = 916.5,
       .breite = 206,
       .hoehe = 92,
       .ebene = 101,
       .nummer = 7,
       .schirm = std::nullopt,
       .kannMain = false,
       .sichtbar = false};
  EXPECT_EQ(
      protokollzeile(f),
      "Fenster: QWidgetWindow (1074.0, 916.5, 206.0, 92.0) Ebene 101 Nummer 7 Schirm keiner kannMain false "
      "sichtbar false\n");
  EXPECT_EQ(ueberschrift(2), "nach 2.0 s:\n");
  EXPECT_EQ(ueberschrift(10), "nach 10.0 s:\n");
}

TEST(Fensterprotokoll, GewuenschtSobaldDieVariableDaIstAuchLeer) {
  // The lookup answers for protokollVariable alone, so the process environment stays untouched.
  const auto mit = [](std::optional<std::string> wert) {
    return [wert](const std::string& name) -> std::optional<std::string> {
      if (name == protokollVariable) return wert;
      return std::nullopt;
    };
  };
  EXPECT_TRUE(protokollGewuenscht(mit(std::string())));
  // Presence decides, not content: even "0" asks for the log.
  EXPECT_TRUE(protokollGewuenscht(mit(std::string("0"))));
  EXPECT_FALSE(protokollGewuenscht(mit(std::nullopt)));
}

}  // namespace
}  // namespace mavo::app
