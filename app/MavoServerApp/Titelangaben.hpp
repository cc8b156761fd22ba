// What the title detail derives from an item and its loaded details: the title, the series line, the fact
// capsules, the minutes left after the resume position, the route a file takes to the player, the track
// lines, the watched state, and where the file lies for the file manager. Plain functions, no Qt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/Details.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::app {

std::string titel(const model::MediaItem& item, const std::optional<model::MovieDetails>& film);
// None for a film; "Name · S1E5" for an episode.
std::optional<std::string> serienzeile(const model::MediaItem& item,
                                       const std::optional<model::SeriesDetails>& serie);
std::vector<std::string> kapseln(const model::MediaItem& item,
                                 const std::optional<model::MovieDetails>& film);
// Whole minutes left after the position (at least 1 while the known duration lies beyond it), else 0. The
// item's own duration counts; `ersatzdauer` (what a player reported) only for an item without one.
long long restminuten(const model::MediaItem& item, double fortsetzenAb,
                      std::optional<double> ersatzdauer = std::nullopt);
// "unverändert", "umgepackt", "Ton DTS → AAC", "vollständig gewandelt".
std::string weg(const model::MediaStreams& streams);
// "Ton · AAC · 2 Kanäle" (with " · " and the language's name when known: "Deutsch" for "de" or "ger"),
// one per audio track.
std::vector<std::string> tonzeilen(const model::MediaStreams& streams);
// At least 0.97 counts as watched.
bool gesehen(std::optional<double> anteil);

// Where the file manager may look: the roots under which volumes are mounted, each followed by the volume's
// name ("/media/<user>", "/run/media/<user>", "/mnt").
std::vector<std::filesystem::path> einhaengeorte();
// The file of the item, on its own volume when it exists there, else on the library's first volume; none
// for a volume name or relative path that could lead elsewhere, no mount point of that name, or a path
// whose real location leaves the mount point.
std::optional<std::filesystem::path> fundort(const model::MediaItem& item,
                                             const std::optional<std::string>& ersteVolume,
                                             const std::vector<std::filesystem::path>& wurzeln);

}  // namespace mavo::app
