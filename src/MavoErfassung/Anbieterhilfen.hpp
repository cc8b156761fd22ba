// What both metadata providers share: years of date texts, decimal identifiers, absolute addresses, and the
// image download that only follows https (and plain http to one configured host).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "MavoPlattform/Http.hpp"

namespace mavo::erfassung::anbieter {

// The first four characters of a date text read as a signed decimal number ("2014-05-01" gives 2014).
std::optional<std::int64_t> jahr(const std::optional<std::string>& datum);

// Optional sign, then ASCII digits only.
std::optional<std::int64_t> dezimalID(std::string_view text);

// A text that reads as an absolute URL: a scheme, then only characters a URL may hold (percent escapes
// whole).
bool istAbsoluteUrl(std::string_view text);

// Base address and path joined with exactly one slash between them.
std::string verbinde(std::string_view basis, std::string_view pfad);

// Which image addresses may be fetched: image addresses come from a service's answers.
struct Bildregeln {
  // The one host that may be reached over plain http (a local test server); none by default.
  std::optional<std::string> httpHost;
  std::size_t hoechstgroesse = std::size_t{32} << 20;
};

// The scheme is https, or http to the configured host.
bool erlaubt(std::string_view url, const Bildregeln& regeln);

// One GET of an image address (time-out 30 s, no retries), redirects followed only where `erlaubt` says.
// Status 200 gives the body; any other status, a refused address or an oversized body throws
// MetadataError::imageUnavailable with the requested address; transport failures pass through.
std::string holeBild(plattform::HttpClient& session, const std::string& url,
                     const plattform::Kopfzeilen& kopf, const Bildregeln& regeln, std::stop_token halt);

}  // namespace mavo::erfassung::anbieter
