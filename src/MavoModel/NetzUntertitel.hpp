// What the player gets from the service beside the stream: hits of an online subtitle search and the span of
// an episode's intro.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "MavoModel/Json.hpp"

namespace mavo::model {

struct NetzUntertitel {
  std::string id;  // the provider's file id; sent back as "kennung" to load it
  std::optional<std::string> sprache;
  std::string name;
  std::int64_t ladungen = 0;
  bool fuerHoergeschaedigte = false;
  bool maschinell = false;
  std::optional<std::string> anbieter;
  std::optional<bool> passtGenau;

  bool operator==(const NetzUntertitel&) const = default;
  static NetzUntertitel ausJson(const Json& j);
  Json alsJson() const;
};

// Seconds from the start of the item.
struct IntroFenster {
  double start = 0;
  double ende = 0;

  bool operator==(const IntroFenster&) const = default;
  static IntroFenster ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model
