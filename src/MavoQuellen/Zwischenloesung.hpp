// Stand-ins for rules of the container readers and the packager that are not in this tree yet:
// Behaelter::umpackbar and Behaelter::oeffne (opening by extension), HLSUmpacker::bildAbspielbar,
// HLSUmpacker::bildname, HLSUmpacker::abspielbar and Untertitel::endungen. Each function here becomes a
// plain call of its namesake once those land, and this file goes.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "MavoModel/Streams.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::quellen::zwischen {

// Behaelter::umpackbar: "mkv", "avi", "divx", "wmv", "asf", "mpg", "mpeg", compared exactly.
const std::set<std::string>& umpackbar();

// Behaelter::oeffne. Only the Matroska reader exists so far, so an AVI, ASF or program-stream file fails to
// open here and its check gives `ungeprueft`. Throws the reader's error or the source's own.
std::shared_ptr<const remux::Medienbehaelter> oeffne(const remux::Datenquelle& quelle,
                                                     std::string_view endung);

// HLSUmpacker::bildAbspielbar: H.264 and HEVC with their decoder configuration (not inside Video for
// Windows), and the codecs that are converted to H.264; not AV1, VP9 or anything unknown.
bool bildAbspielbar(const remux::Spur& spur);
// HLSUmpacker::bildname: the codec id without "V_", or the fourcc of a Video-for-Windows track ("VFW"
// without).
std::string bildname(const remux::Spur& spur);
// HLSUmpacker::abspielbar: every audio codec but `other`.
const std::set<model::AudioCodec>& abspielbar();

// Untertitel::endungen: "srt", "ass", "ssa", "vtt".
const std::set<std::string>& untertitelEndungen();

}  // namespace mavo::quellen::zwischen
