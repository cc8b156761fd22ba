// DeleteReport JSON form.
#include "MavoModel/DeleteReport.hpp"

namespace mavo::model {

// Maps the two deletion counts to and from a JSON object; both directions use the same keys and
// must change together.
DeleteReport DeleteReport::ausJson(const Json& j) {
  objekt(j);
  DeleteReport r;
  r.deleted = pflicht<std::int64_t>(j, "deleted");
  r.failed = pflicht<std::int64_t>(j, "failed");
  return r;
}

Json DeleteReport::alsJson() const {
  Json j = Json::object();
  setze(j, "deleted", deleted);
  setze(j, "failed", failed);
  return j;
}

}  // namespace mavo::model
