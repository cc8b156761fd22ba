// Requests to the library service on this computer: plain HTTP to 127.0.0.1, port 7847, each on a
// connection of its own and without redirects, and each only to a listener of this user. Blocking; the
// model calls them on its worker pool.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Settings.hpp"
#include "MavoPlattform/Lauscher.hpp"

namespace mavo::einrichtung {

inline constexpr int dienstPort = 7847;
// The longest answer of the service read: its overview, settings, shares and the replies to changes are a
// few kilobytes; a longer one counts as no answer and is never parsed.
inline constexpr std::size_t dienstAntwortGrenze = std::size_t{1} << 20;

struct Dienstantwort {
  int status = 0;
  std::string koerper;
};

// What became of a request: the service's answer, or none; and when none, whether the request stayed
// unsent because a program of another user listens on the port.
struct Dienstergebnis {
  std::optional<Dienstantwort> antwort;
  bool fremderLauscher = false;

  explicit operator bool() const noexcept { return antwort.has_value(); }
  const Dienstantwort& operator*() const { return *antwort; }
  const Dienstantwort* operator->() const { return &*antwort; }
};

// Sends `methode` to `ziel` (the path with its query, already percent-encoded, beginning with "/") within
// `frist` for the whole call; the body is sent as is, without a content type. Sent only when the listener
// on the port belongs to this process's user (lauscher); no answer when the request failed on the way
// (no listener, refused, time-out, cancelled, no HTTP answer, an answer longer than dienstAntwortGrenze) or
// stayed unsent.
Dienstergebnis frage(std::string_view methode, const std::string& ziel, std::chrono::milliseconds frist,
                     std::optional<std::string> koerper = std::nullopt, std::stop_token halt = {});

// The reply of GET /api/library as far as the setup reads it; both keys required.
struct Uebersicht {
  std::int64_t itemCount = 0;
  std::vector<std::string> volumes;
};
std::optional<Uebersicht> alsUebersicht(const Dienstantwort& antwort);

// The reply of GET /api/settings as far as the setup reads it; every key optional.
struct NurGebrauchtes {
  std::optional<std::vector<model::FundortSetting>> fundorte;
  std::optional<std::vector<model::FolderSetting>> folders;
  std::optional<bool> hasTMDbToken;
  std::optional<bool> hasOpenSubtitlesKey;
  std::optional<bool> hasSubDLKey;
};
std::optional<NurGebrauchtes> alsEinstellungen(const Dienstantwort& antwort);
std::optional<std::vector<model::FreigabeInfo>> alsFreigaben(const Dienstantwort& antwort);

// Who takes connections to 127.0.0.1:7847 (see plattform::Lauscher).
using Lauscher = plattform::Lauscher;

// Who takes connections to 127.0.0.1:7847, seen from user `uid`: the kernel's own answer, in which an
// IPv6-only socket takes no IPv4 connection (plattform::lauscher).
Lauscher lauscher(uid_t uid);
// The same from TCP tables in their /proc form alone (plattform::lauscherNachTabellen).
Lauscher lauscher(uid_t uid, const std::filesystem::path& tcp, const std::filesystem::path& tcp6);

}  // namespace mavo::einrichtung
