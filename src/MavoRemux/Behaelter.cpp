// Choosing the container reader by extension.
#include "MavoRemux/Behaelter.hpp"

#include "MavoModel/Text.hpp"
#include "MavoRemux/ASF.hpp"
#include "MavoRemux/AVI.hpp"
#include "MavoRemux/MPEGPS.hpp"
#include "MavoRemux/Matroska.hpp"

namespace mavo::remux::Behaelter {

// The extension alone picks the reader and the content is not probed here, so ".avi" with its dot
// matches no branch and goes to Matroska. An exception from lies leaves before any shared object
// exists.
std::shared_ptr<const Medienbehaelter> oeffne(const Datenquelle& quelle, std::string_view endung) {
  const std::string e = model::text::klein(endung);
  if (e == "avi" || e == "divx") return std::make_shared<const AVIDatei>(AVIDatei::lies(quelle));
  if (e == "wmv" || e == "asf" || e == "wma") return std::make_shared<const ASFDatei>(ASFDatei::lies(quelle));
  if (e == "mpg" || e == "mpeg" || e == "vob" || e == "m2p")
    return std::make_shared<const MPEGPSDatei>(MPEGPSDatei::lies(quelle));
  return std::make_shared<const MatroskaDatei>(MatroskaDatei::lies(quelle));
}

// Narrower than what oeffne accepts: "vob", "m2p" and "wma" open there but are absent here.
// Lookups are case-sensitive, so "MKV" is not found unless lowered first.
const std::set<std::string>& umpackbar() {
  // Built once, on the first call; being static, it outlives the call and the returned reference
  // stays valid.
  static const std::set<std::string> endungen{"mkv", "avi", "divx", "wmv", "asf", "mpg", "mpeg"};
  return endungen;
}

}  // namespace mavo::remux::Behaelter
