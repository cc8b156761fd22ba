// TVmaze: the answer records, the record of a show (with background image and cast), summaries, match
// candidates, shows and episodes by identifier, and artwork.
#include "MavoErfassung/TVmazeProvider.hpp"

#include "MavoErfassung/Regex.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"

namespace mavo::erfassung {

using model::Json;
using model::pflicht;
using model::wahlweise;

namespace {

// Original first; a text that is no valid address gives none (the other one is not tried then).
template <class Bild>
std::optional<std::string> bildadresse(const std::optional<Bild>& bild) {
  // A template because the images of shows and of episodes are separate types that share the
  // fields medium and original.
  if (!bild) return std::nullopt;
  // Both branches are lvalues of the same type, so text refers into bild and nothing is copied
  // until the return.
  const auto& text = bild->original ? bild->original : bild->medium;
  if (!text || !anbieter::istAbsoluteUrl(*text)) return std::nullopt;
  return text;
}

// A network without a name does not end the search: the web channel comes next. Its name may be
// missing as well, and then the result is empty.
std::optional<std::string> netzname(const TVmazeProvider::TVmazeShow& show) {
  if (show.network && show.network->name) return show.network->name;
  if (show.webChannel) return show.webChannel->name;
  return std::nullopt;
}

// One pass from left to right that builds a new string. Inserted text is not searched again, so
// replacing "&amp;" by "&" ends even though the replacement is a piece of the pattern. The pattern
// must not be empty, since the position would then never advance.
void ersetze(std::string& text, std::string_view alt, std::string_view neu) {
  std::string r;
  r.reserve(text.size());
  std::size_t von = 0;
  for (auto pos = text.find(alt); pos != std::string::npos; pos = text.find(alt, von)) {
    r.append(text, von, pos - von);
    r.append(neu);
    // Continue behind the match. For "a&amp;b" the match is at 1 and five characters long, so the
    // search goes on at 6 and the closing append adds "b".
    von = pos + alt.size();
  }
  r.append(text, von);
  text = std::move(r);
}

}  // namespace

// ---- Answer records --------------------------------------------------------------------------------------

TVmazeProvider::TVmazeShow::Image TVmazeProvider::TVmazeShow::Image::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  // The order follows the declaration, medium before original. Both have the same type, so a swap
  // would compile and quietly prefer the small picture.
  return {wahlweise<std::string>(o, "medium"), wahlweise<std::string>(o, "original")};
}

TVmazeProvider::TVmazeShow::Rating TVmazeProvider::TVmazeShow::Rating::ausJson(const Json& j) {
  return {wahlweise<double>(model::objekt(j), "average")};
}

TVmazeProvider::TVmazeShow::Named TVmazeProvider::TVmazeShow::Named::ausJson(const Json& j) {
  return {wahlweise<std::string>(model::objekt(j), "name")};
}

// Only id and name are read with pflicht into plain fields. Everything else goes through wahlweise
// into optionals, which the code below tests before use.
TVmazeProvider::TVmazeShow TVmazeProvider::TVmazeShow::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  TVmazeShow s;
  s.id = pflicht<std::int64_t>(o, "id");
  s.name = pflicht<std::string>(o, "name");
  s.summary = wahlweise<std::string>(o, "summary");
  s.premiered = wahlweise<std::string>(o, "premiered");
  s.ended = wahlweise<std::string>(o, "ended");
  s.image = wahlweise<Image>(o, "image");
  s.genres = wahlweise<std::vector<std::string>>(o, "genres");
  s.language = wahlweise<std::string>(o, "language");
  s.status = wahlweise<std::string>(o, "status");
  s.runtime = wahlweise<std::int64_t>(o, "runtime");
  s.averageRuntime = wahlweise<std::int64_t>(o, "averageRuntime");
  s.rating = wahlweise<Rating>(o, "rating");
  s.network = wahlweise<Named>(o, "network");
  s.webChannel = wahlweise<Named>(o, "webChannel");
  s.weight = wahlweise<std::int64_t>(o, "weight");
  return s;
}

// The show is wrapped in an outer object. Nothing else of that object is read; the order of the
// hits survives through the list they arrive in.
TVmazeProvider::TVmazeSearchResult TVmazeProvider::TVmazeSearchResult::ausJson(const Json& j) {
  return {pflicht<TVmazeShow>(model::objekt(j), "show")};
}

TVmazeProvider::TVmazeImage::Resolutions::Entry TVmazeProvider::TVmazeImage::Resolutions::Entry::ausJson(
    const Json& j) {
  return {wahlweise<std::string>(model::objekt(j), "url")};
}

// Of the sizes offered only the original is read, and it is a required entry; the address inside
// it may still be missing.
TVmazeProvider::TVmazeImage::Resolutions TVmazeProvider::TVmazeImage::Resolutions::ausJson(const Json& j) {
  return {pflicht<Entry>(model::objekt(j), "original")};
}

TVmazeProvider::TVmazeImage TVmazeProvider::TVmazeImage::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  TVmazeImage b;
  b.type = wahlweise<std::string>(o, "type");
  b.main = wahlweise<bool>(o, "main");
  b.resolutions = pflicht<Resolutions>(o, "resolutions");
  return b;
}

TVmazeProvider::TVmazeCast::Named TVmazeProvider::TVmazeCast::Named::ausJson(const Json& j) {
  return {wahlweise<std::string>(model::objekt(j), "name")};
}

// Both halves are optional, so an incomplete entry can be decoded; besetzung decides what to do
// with it.
TVmazeProvider::TVmazeCast TVmazeProvider::TVmazeCast::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  return {wahlweise<Named>(o, "person"), wahlweise<Named>(o, "character")};
}

TVmazeProvider::TVmazeEpisode::Rating TVmazeProvider::TVmazeEpisode::Rating::ausJson(const Json& j) {
  return {wahlweise<double>(model::objekt(j), "average")};
}

TVmazeProvider::TVmazeEpisode::Image TVmazeProvider::TVmazeEpisode::Image::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  return {wahlweise<std::string>(o, "medium"), wahlweise<std::string>(o, "original")};
}

// No field is required, not even season and number. An entry without them thus reaches episodes,
// which leaves it out and keeps the others.
TVmazeProvider::TVmazeEpisode TVmazeProvider::TVmazeEpisode::ausJson(const Json& j) {
  const auto& o = model::objekt(j);
  TVmazeEpisode e;
  e.season = wahlweise<std::int64_t>(o, "season");
  e.number = wahlweise<std::int64_t>(o, "number");
  e.name = wahlweise<std::string>(o, "name");
  e.summary = wahlweise<std::string>(o, "summary");
  e.airdate = wahlweise<std::string>(o, "airdate");
  e.runtime = wahlweise<std::int64_t>(o, "runtime");
  e.rating = wahlweise<Rating>(o, "rating");
  e.image = wahlweise<Image>(o, "image");
  return e;
}

// ---- The provider ----------------------------------------------------------------------------------------

TVmazeProvider::TVmazeProvider(plattform::HttpClient& session, TVmazeEinstellungen einstellungen)
    : session_(&session), einstellungen_(std::move(einstellungen)) {}

// Built once on the first call, which C++ makes thread-safe for local statics, and handed out by
// reference afterwards. fetchImage spells out the same User-Agent, so a change has to be made in
// both places.
const ProviderRequest::Kopf& TVmazeProvider::kopf() {
  static const ProviderRequest::Kopf k{{"User-Agent", "MavoPro/0.2"}};
  return k;
}

// Takes the path alone; the search callers append their query string to the result.
std::string TVmazeProvider::adresse(const std::string& pfad) const {
  return anbieter::verbinde(einstellungen_.api, pfad);
}

std::string TVmazeProvider::stripHTML(const std::string& text) {
  // Needs at least one character between the brackets and a closing one, so "<>" or a lone "<"
  // stays in the text. Static, so the pattern is built once.
  static const anbieter::Muster tag("<[^>]+>");
  std::string r = tag.ersetzeAlle(text);
  ersetze(r, "&amp;", "&");
  ersetze(r, "&quot;", "\"");
  ersetze(r, "&#39;", "'");
  ersetze(r, "&nbsp;", " ");
  // Trimming comes last so that a space made from &nbsp; at either end goes too.
  // "<p>Krimi&nbsp;</p>" becomes "Krimi".
  return model::text::getrimmt(r);
}

// Turns a decoded show into the common record and sends two more requests, for the images and for
// the cast. Both helpers turn failures into empty values, so the result may be incomplete; the
// callers therefore check for a stop afterwards.
SeriesMetadata TVmazeProvider::angaben(const TVmazeShow& show, std::stop_token halt) const {
  SeriesMetadata m;
  m.providerID = std::to_string(show.id);
  m.provider = name();
  m.name = show.name;
  if (show.summary) m.overview = stripHTML(*show.summary);
  m.premiered = anbieter::jahr(show.premiered);
  m.posterURL = bildadresse(show.image);
  // One after the other, as the service's rate limit prefers.
  m.backdropURL = hintergrund(show.id, halt);
  m.genres = show.genres.value_or(std::vector<std::string>{});
  m.status = show.status;
  m.network = netzname(show);
  m.ended = anbieter::jahr(show.ended);
  // The rating object can be there while its average is missing, so the average is passed on as an
  // optional.
  if (show.rating) m.rating = show.rating->average;
  // The average wins where the service gives both; with neither, the runtime stays empty.
  m.runtime = show.averageRuntime ? show.averageRuntime : show.runtime;
  m.cast = besetzung(show.id, halt);
  return m;
}

std::optional<std::string> TVmazeProvider::hintergrund(std::int64_t showID, std::stop_token halt) const {
  std::optional<std::vector<TVmazeImage>> bilder;
  try {
    bilder = ProviderRequest::hole<std::vector<TVmazeImage>>(
        adresse("/shows/" + std::to_string(showID) + "/images"), *session_, 15, kopf(), halt,
        einstellungen_.warten);
  } catch (const std::exception&) {
    // A missing background must not cost the whole record, so every standard exception ends here,
    // whatever its cause.
    return std::nullopt;
  }
  if (!bilder) return std::nullopt;
  // Points into bilder, which stays unchanged until the function returns.
  const TVmazeImage* gewaehlt = nullptr;
  for (const auto& b : *bilder) {
    // An image without a type compares unequal to the text and is skipped too.
    if (b.type != "background") continue;
    // The first background is kept as a fallback, and a later one marked main replaces it and ends
    // the search. From a main poster, background A and main background B the choice is B; without
    // B it is A.
    if (!gewaehlt) gewaehlt = &b;
    // An absent flag compares unequal to true and so counts as not main.
    if (b.main == true) {
      gewaehlt = &b;
      break;
    }
  }
  if (!gewaehlt) return std::nullopt;
  // Only the chosen image is looked at: if its address is missing or invalid, no other background
  // is tried.
  const auto& url = gewaehlt->resolutions.original.url;
  if (!url || !anbieter::istAbsoluteUrl(*url)) return std::nullopt;
  return url;
}

std::vector<std::string> TVmazeProvider::besetzung(std::int64_t showID, std::stop_token halt) const {
  std::optional<std::vector<TVmazeCast>> rollen;
  try {
    rollen =
        ProviderRequest::hole<std::vector<TVmazeCast>>(adresse("/shows/" + std::to_string(showID) + "/cast"),
                                                       *session_, 15, kopf(), halt, einstellungen_.warten);
  } catch (const std::exception&) {
    // As with the background, a failed request costs the cast list and not the record.
    return {};
  }
  std::vector<std::string> zeilen;
  if (!rollen) return zeilen;
  // An entry without a person still uses up one of the twelve places.
  for (std::size_t i = 0; i < rollen->size() && i < 12; ++i) {
    const auto& r = (*rollen)[i];
    // Without a person's name there is nothing to show, so the entry is dropped even if it names a
    // character.
    if (!r.person || !r.person->name) continue;
    std::string zeile = *r.person->name;
    // The empty name is tested as well, since the line would otherwise end in a dangling " als ".
    // With both names it reads "Anna als Berta", without a character just "Anna".
    if (r.character && r.character->name && !r.character->name->empty())
      zeile += " als " + *r.character->name;
    zeilen.push_back(std::move(zeile));
  }
  return zeilen;
}

std::vector<model::MatchCandidate> TVmazeProvider::candidates(const std::string& query,
                                                              std::stop_token halt) const {
  std::optional<std::vector<TVmazeSearchResult>> treffer;
  try {
    treffer = ProviderRequest::hole<std::vector<TVmazeSearchResult>>(
        adresse("/search/shows") + "?q=" + plattform::prozentkodiert(query), *session_, 15, kopf(), halt,
        einstellungen_.warten);
  } catch (const std::exception&) {
    // A cancelled search also ends here, so an empty list does not tell the caller why there are
    // no hits.
    return {};
  }
  std::vector<model::MatchCandidate> r;
  if (!treffer) return r;
  // At most twelve hits, in the order the service ranked them.
  for (std::size_t i = 0; i < treffer->size() && i < 12; ++i) {
    const auto& show = (*treffer)[i].show;
    std::vector<std::string> teile;
    if (auto netz = netzname(show)) teile.push_back(*netz);
    if (show.language) teile.push_back(*show.language);
    // The first two genres share one part, so Drama, Crime and Comedy give "Drama, Crime".
    if (show.genres && !show.genres->empty()) {
      std::string g = (*show.genres)[0];
      if (show.genres->size() > 1) g += ", " + (*show.genres)[1];
      teile.push_back(std::move(g));
    }
    std::optional<std::string> detail;
    // The separator goes in only from the second part on, for example "German · Drama, Crime".
    // With no parts at all the detail stays empty rather than becoming an empty text.
    for (const auto& t : teile) detail = detail ? *detail + " \u00B7 " + t : t;
    r.push_back({std::to_string(show.id), show.name, anbieter::jahr(show.premiered), detail, name()});
  }
  return r;
}

std::optional<SeriesMetadata> TVmazeProvider::metadata(const std::string& providerID,
                                                       std::stop_token halt) const {
  auto id = anbieter::dezimalID(providerID);
  // A text that gives no decimal identifier ends here, before any request is sent.
  if (!id) return std::nullopt;
  // Request and decoding are not wrapped in a try block, so their exceptions reach the caller,
  // unlike in candidates.
  auto koerper = ProviderRequest::hole(adresse("/shows/" + std::to_string(*id)), *session_, 15, kopf(), halt,
                                       einstellungen_.warten);
  if (!koerper) return std::nullopt;
  auto show = ProviderRequest::decodiere<TVmazeShow>(*koerper);
  auto m = angaben(show, halt);
  // Images and cast swallow their failures; a cancelled call must not pass for a complete record.
  plattform::pruefeAbbruch(halt);
  return m;
}

// Failures of the request pass to the caller as exceptions. An empty list thus stands for an
// unusable identifier, an empty answer or a show without numbered episodes.
std::vector<EpisodeMetadata> TVmazeProvider::episodes(const std::string& providerID,
                                                      std::stop_token halt) const {
  auto id = anbieter::dezimalID(providerID);
  if (!id) return {};
  auto folgen = ProviderRequest::hole<std::vector<TVmazeEpisode>>(
      adresse("/shows/" + std::to_string(*id) + "/episodes"), *session_, 20, kopf(), halt,
      einstellungen_.warten);
  std::vector<EpisodeMetadata> r;
  if (!folgen) return r;
  for (const auto& f : *folgen) {
    // Both numbers are needed to place an episode. A special with season 2 and no number is left
    // out.
    if (!f.season || !f.number) continue;
    EpisodeMetadata e;
    e.season = *f.season;
    e.number = *f.number;
    e.name = f.name;
    if (f.summary) e.overview = stripHTML(*f.summary);
    e.airdate = f.airdate;
    e.runtime = f.runtime;
    if (f.rating) e.rating = f.rating->average;
    // Same choice as for the poster: the original first, the medium one only where the original is
    // absent.
    e.stillURL = bildadresse(f.image);
    r.push_back(std::move(e));
  }
  return r;
}

std::string TVmazeProvider::fetchImage(const std::string& url, std::stop_token halt) const {
  // The rules for artwork come from the settings, and the stop token is moved on because it is not
  // needed here any more.
  return anbieter::holeBild(*session_, url, {{"User-Agent", "MavoPro/0.2"}}, einstellungen_.bilder,
                            std::move(halt));
}

}  // namespace mavo::erfassung
