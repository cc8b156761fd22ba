// An invitation between two libraries, as the service reports it, with its expiry.
#pragma once

#include <optional>
#include <string>

#include "MavoModel/Json.hpp"

namespace mavo::model {

struct Invitation {
  enum class State { offen, angenommen, abgelehnt };

  std::string code;
  std::string libraryID;  // plain text, not checked
  std::string libraryName;
  std::string fromHost;
  Date createdAt;
  State state = State::offen;
  std::optional<std::string> sharedFolder;
  std::optional<std::string> mergedAs;  // only the service fills it in; it arrives by decoding

  // How long an open invitation is valid, in seconds.
  static constexpr double gueltigkeit = 1800.0;

  Invitation(std::string code, std::string libraryID, std::string libraryName, std::string fromHost,
             Date createdAt, State state, std::optional<std::string> sharedFolder);

  const std::string& id() const { return code; }
  // Open and created more than `gueltigkeit` seconds before `jetzt`; accepted or declined ones never expire.
  bool istAbgelaufen(Date jetzt) const;
  bool istAbgelaufen() const { return istAbgelaufen(std::chrono::system_clock::now()); }

  bool operator==(const Invitation&) const = default;
  static Invitation ausJson(const Json& j);
  Json alsJson() const;
};

template <>
struct Faelle<Invitation::State> {
  using E = Invitation::State;
  static constexpr std::array<std::pair<E, std::string_view>, 3> faelle{
      {{E::offen, "offen"}, {E::angenommen, "angenommen"}, {E::abgelehnt, "abgelehnt"}}};
};

}  // namespace mavo::model
