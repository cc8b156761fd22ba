// Requests to the library service on this computer: plain HTTP to 127.0.0.1, port 7847, each on a
// connection of its own and without redirects. Blocking; the model calls them on its worker pool.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Settings.hpp"

namespace mavo::einrichtung {

inline constexpr int dienstPort = 7847;

struct Dienstantwort {
  int status = 0;
  std::string koerper;
};

// Sends `methode` to `ziel` (the path with its query, already percent-encoded, beginning with "/") within
// `frist` for the whole call; the body is sent as is, without a content type. None when the request failed
// on the way (refused, time-out, cancelled, no HTTP answer).
std::optional<Dienstantwort> frage(std::string_view methode, const std::string& ziel,
                                   std::chrono::milliseconds frist,
                                   std::optional<std::string> koerper = std::nullopt,
                                   std::stop_token halt = {});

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

// Whether connections to 127.0.0.1:7847 reach only listeners of user `uid`, and one is there: read from
// the kernel's TCP tables (IPv4, and IPv6 sockets that take IPv4 too).
bool lauscherGehoert(uid_t uid, const std::filesystem::path& tcp = "/proc/net/tcp",
                     const std::filesystem::path& tcp6 = "/proc/net/tcp6");

}  // namespace mavo::einrichtung
