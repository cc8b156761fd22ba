// The failures of the library connection: another library answered, an unexpected status, no address
// answered, or the request was cancelled. The German text comes from the localisation catalogue.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "MavoModel/Identifiers.hpp"

namespace mavo::transport {

class TransportError : public std::runtime_error {
 public:
  enum class Fall { wrongLibrary, badResponse, noReachableAddress, cancelled };

  static TransportError wrongLibrary(const model::LibraryID& expected, const model::LibraryID& found);
  // An HTTP status outside 200 to 299, or -1 for an answer that is not HTTP.
  static TransportError badResponse(std::int64_t status);
  static TransportError noReachableAddress();
  static TransportError cancelled();

  Fall fall() const noexcept { return fall_; }
  // Only for badResponse.
  std::optional<std::int64_t> status() const noexcept { return status_; }
  // Only for wrongLibrary.
  const std::optional<model::LibraryID>& expected() const noexcept { return expected_; }
  const std::optional<model::LibraryID>& found() const noexcept { return found_; }

  // Same case and equal payloads.
  bool operator==(const TransportError& o) const {
    return fall_ == o.fall_ && status_ == o.status_ && expected_ == o.expected_ && found_ == o.found_;
  }

  // The German text of a case, looked up under its localisation key.
  static std::string beschreibung(Fall fall, std::optional<std::int64_t> status,
                                  const std::optional<model::LibraryID>& expected,
                                  const std::optional<model::LibraryID>& found);

 private:
  TransportError(Fall fall, std::optional<std::int64_t> status, std::optional<model::LibraryID> expected,
                 std::optional<model::LibraryID> found);

  Fall fall_;
  std::optional<std::int64_t> status_;
  std::optional<model::LibraryID> expected_;
  std::optional<model::LibraryID> found_;
};

}  // namespace mavo::transport
