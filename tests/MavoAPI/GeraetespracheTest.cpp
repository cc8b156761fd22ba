// The device language code from the locale variables.
#include <gtest/gtest.h>

#include "MavoAPI/Geraetesprache.hpp"

namespace mavo::api {
namespace {

TEST(Geraetesprache, Kuerzel) {
  struct Fall {
    std::string sprache, erwartet;
  };
  for (const auto& f : std::vector<Fall>{{"de_DE.UTF-8", "de-DE"},
                                         {"en", "en"},
                                         {"fr-CA", "fr-CA"},
                                         {"zh-Hans-CN", "zh-CN"},
                                         {"es-419", "es"},
                                         {"pt_br", "pt-BR"}}) {
    auto umgebung = [&](const std::string& name) -> std::optional<std::string> {
      if (name == "LANGUAGE") return f.sprache;
      return std::nullopt;
    };
    EXPECT_EQ(Geraetesprache::kuerzel(umgebung), f.erwartet) << f.sprache;
  }
}

}  // namespace
}  // namespace mavo::api
