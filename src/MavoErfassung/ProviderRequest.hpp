// The one GET routine of the metadata providers (three tries, fixed waits, throttling, 404 as nothing) and
// the providers' error type.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "MavoModel/Json.hpp"
#include "MavoPlattform/Http.hpp"

namespace mavo::erfassung {

class MetadataError : public std::runtime_error {
 public:
  enum class Fall { imageUnavailable, dienstAntwortetNicht, keinBild };

  static MetadataError imageUnavailable(std::string url);
  // An HTTP status, -1 when the answer was not an HTTP answer, -2 when a body was not decodable.
  static MetadataError dienstAntwortetNicht(std::int64_t status);
  static MetadataError keinBild();

  Fall fall() const noexcept { return fall_; }
  const std::string& url() const noexcept { return url_; }
  std::int64_t status() const noexcept { return status_; }

  std::optional<std::string> errorDescription() const { return std::string(what()); }
  // Throttling and server trouble, as opposed to lasting refusals.
  bool istVoruebergehend() const noexcept;

 private:
  MetadataError(Fall fall, std::string text, std::string url, std::int64_t status);
  Fall fall_;
  std::string url_;
  std::int64_t status_ = 0;
};

// Waits the given time unless the token is triggered first; a cut-short wait returns normally.
using Warten = std::function<void(std::chrono::nanoseconds, std::stop_token)>;

// The real wait on the monotonic clock.
void schlafe(std::chrono::nanoseconds dauer, std::stop_token halt);

class ProviderRequest {
 public:
  ProviderRequest() = delete;

  using Kopf = std::map<std::string, std::string>;

  // The body for status 200, nothing for 404. Throws MetadataError, or plattform::HttpFehler for transport
  // failures (the third try's) and at once for a cancellation.
  static std::optional<std::string> hole(const std::string& url, plattform::HttpClient& session,
                                         double timeout, const Kopf& header, std::stop_token halt = {},
                                         const Warten& warten = schlafe);

  // The same, decoded into T; a body that is not JSON of T's shape throws dienstAntwortetNicht(-2).
  template <class T>
  static std::optional<T> hole(const std::string& url, plattform::HttpClient& session, double timeout,
                               const Kopf& header, std::stop_token halt = {},
                               const Warten& warten = schlafe) {
    auto koerper = hole(url, session, timeout, header, std::move(halt), warten);
    if (!koerper) return std::nullopt;
    return decodiere<T>(*koerper);
  }

  // Decodes a body as the decoding form does.
  template <class T>
  static T decodiere(const std::string& koerper) {
    try {
      return model::decodiere<T>(model::parse(koerper));
    } catch (const model::DecodingError&) {
      throw MetadataError::dienstAntwortetNicht(-2);
    } catch (const nlohmann::json::exception&) {
      throw MetadataError::dienstAntwortetNicht(-2);
    }
  }

  // The largest JSON body accepted; a bigger one fails the try like a transport failure.
  static constexpr std::size_t hoechstgroesse = std::size_t{32} << 20;
};

}  // namespace mavo::erfassung
