// Looking up a host name within a deadline and a stop. The system's lookup (getaddrinfo) cannot be stopped
// and waits as long as its resolver options say (up to minutes when a resolver takes the question and never
// answers): it runs on a thread of its own, and the caller leaves at its deadline or its stop, whatever the
// network does. A lookup that never answers keeps only that thread, until the system's resolver gives up;
// it holds nothing of the caller's and no thread of any pool. Such threads are few: a lookup waits for one
// of namenssuchenHoechstens places, within its deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "MavoPlattform/Lauscher.hpp"

namespace mavo::plattform {

// Lookups of the process whose thread runs, at most: a resolver that takes every question and answers none
// keeps each for minutes.
inline constexpr int namenssuchenHoechstens = 8;

// The TCP destinations `host` names at `port` (IPv4 and IPv6, in the order the system gives them): none when
// the name names nothing, std::nullopt when no answer came within `frist` (also when no place for the lookup
// came free within it). An IP literal is answered at once.
// Throws HttpFehler(abgebrochen) once `halt` is triggered.
std::optional<std::vector<Tcpziel>> sucheNamen(const std::string& host, std::uint16_t port,
                                               std::chrono::milliseconds frist, const std::stop_token& halt);

}  // namespace mavo::plattform
