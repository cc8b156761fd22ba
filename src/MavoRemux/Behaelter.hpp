// The one entry point for opening a media file: the container reader is chosen by the file's extension.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux::Behaelter {

// Opens the source with the reader for the lower-cased extension (given without its dot): AVI for "avi" and
// "divx", ASF for "wmv", "asf" and "wma", MPEG program stream for "mpg", "mpeg", "vob" and "m2p", Matroska
// for anything else. Throws the reader's EBML::Fehler or the source's own error.
std::shared_ptr<const Medienbehaelter> oeffne(const Datenquelle& quelle, std::string_view endung);

// Extensions whose files are repackaged to HLS rather than handed to the player unchanged.
const std::set<std::string>& umpackbar();

}  // namespace mavo::remux::Behaelter
