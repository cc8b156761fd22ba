// The flow layout's rule: line breaks, the strict edge test, the gap after every child, and the sizes it
// claims with and without a proposed width.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "MavoUI/FlussZeile.hpp"

namespace mavo::ui {
namespace {

struct Fall {
  const char* name;
  std::vector<Flussgroesse> kinder;
  std::optional<double> breite;
  std::vector<Flussort> orte;
  Flussgroesse groesse;
};

TEST(FlussZeile, MisstUndPlatziert) {
  const std::vector<Fall> faelle = {
      {"zwei Zeilen", {{50, 20}, {60, 24}, {70, 18}}, 130, {{0, 0}, {58, 0}, {0, 30}}, {130, 24 + 6 + 18}},
      {"ohne Breite eine Zeile",
       {{50, 20}, {60, 24}, {70, 18}},
       std::nullopt,
       {{0, 0}, {58, 0}, {126, 0}},
       {204, 24}},
      {"zu breit steht allein", {{300, 20}}, 130, {{0, 0}}, {130, 20}},
      {"zu breit nach einem", {{50, 10}, {300, 20}}, 130, {{0, 0}, {0, 16}}, {130, 36}},
      {"endet genau am Rand", {{50, 10}, {72, 10}}, 130, {{0, 0}, {58, 0}}, {130, 10}},
      {"einen Punkt zu weit", {{50, 10}, {73, 10}}, 130, {{0, 0}, {0, 16}}, {130, 26}},
      {"leer ohne Breite", {}, std::nullopt, {}, {0, 0}},
      {"leer mit Breite", {}, 130, {}, {130, 0}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto lage = fliesse(f.kinder, f.breite, 8, 6);
    EXPECT_EQ(lage.orte, f.orte);
    EXPECT_EQ(lage.groesse, f.groesse);
  }
}

}  // namespace
}  // namespace mavo::ui
