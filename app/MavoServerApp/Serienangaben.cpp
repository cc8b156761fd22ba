// The series page's texts and marks.
#include "MavoServerApp/Serienangaben.hpp"

#include <cmath>

#include "MavoClient/SeriesGrouping.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoServerApp/Titelangaben.hpp"

namespace mavo::app {

std::string serienname(const std::vector<model::MediaItem>& folgen,
                       const std::optional<model::SeriesDetails>& angaben, const std::string& schluessel) {
  if (angaben) return angaben->name;
  if (!folgen.empty() && folgen.front().kind.episodeInfo) return folgen.front().kind.episodeInfo->series;
  return schluessel;
}

std::string serienunterzeile(const std::vector<model::MediaItem>& folgen,
                             const std::optional<model::SeriesDetails>& angaben) {
  std::string aus;
  const auto teil = [&aus](const std::string& t) { aus += (aus.empty() ? "" : " · ") + t; };
  if (angaben && angaben->premiered) teil(std::to_string(*angaben->premiered));
  if (angaben && angaben->network && !angaben->network->empty()) teil(*angaben->network);
  teil(client::SeriesGrouping::episodeCountLabel(
      client::SeriesGrouping::folgenzahl(std::span<const model::MediaItem>(folgen))));
  return aus;
}

std::string staffelueberschrift(std::int64_t nummer) {
  if (nummer == 0) return client::SeriesGrouping::zusatzmaterialTitel();
  return texte().formatiert("Staffel %lld", {nummer});
}

std::string folgentitelzeile(const model::MediaItem& item) {
  const std::string nummer = item.kind.episodeInfo ? std::to_string(item.kind.episodeInfo->episode) : "";
  return nummer + ". " + item.metadata.title.value_or(item.fileName());
}

std::optional<std::string> laufzeitzeile(const model::MediaItem& item) {
  if (!item.streams || !item.streams->duration) return std::nullopt;
  const double d = *item.streams->duration;
  if (!(d > 0)) return std::nullopt;
  const double minuten = std::trunc(d / 60);
  // From 2^63 on the whole minutes have no signed 64-bit form.
  if (!std::isfinite(minuten) || minuten >= 9223372036854775808.0) return std::nullopt;
  return texte().formatiert("%lld min", {static_cast<std::int64_t>(minuten)});
}

Folgenmarken folgenmarken(std::optional<double> anteil) {
  if (!anteil) return {};
  return {*anteil > 0 && *anteil < 0.97 ? anteil : std::nullopt, gesehen(anteil)};
}

}  // namespace mavo::app
