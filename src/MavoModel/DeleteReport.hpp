// The service's answer to deleting items: how many went and how many did not.
#pragma once

#include <cstdint>

#include "MavoModel/Json.hpp"

namespace mavo::model {

struct DeleteReport {
  std::int64_t deleted = 0;
  std::int64_t failed = 0;

  bool operator==(const DeleteReport&) const = default;
  static DeleteReport ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model
