// Generated items and the answers of the stand-in library service.
#include "support/Bibliotheksdienst/Bestand.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "MavoModel/BoxSet.hpp"
#include "MavoModel/DeleteReport.hpp"
#include "MavoModel/Details.hpp"
#include "MavoModel/Endpoints.hpp"
#include "MavoModel/Genres.hpp"
#include "MavoModel/NetzUntertitel.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Subtitles.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::test {

namespace {

using model::Json;

constexpr std::array<const char*, 5> serien{"Nordlicht", "Hafenwache", "Die Kanzlei", "Bergdoktor Süd",
                                            "Tatort Küste"};
constexpr std::array<const char*, 4> genres{"Drama", "Komödie", "Krimi", "Dokumentation"};

bool istFilm(std::int64_t i) {
  return i % 3 != 2;
}
const char* regie(std::int64_t i) {
  return i % 5 == 0 ? "Anna Berg" : i % 5 == 1 ? "Jonas Weber" : nullptr;
}

Antwort json(const Json& j, int status = 200) {
  return {status, model::alsText(j, {model::Datumsform::iso8601}), "application/json"};
}
Antwort text(std::string t, int status = 200) {
  return {status, std::move(t), "text/plain; charset=utf-8"};
}
Antwort leer() {
  return {204, "", "text/plain"};
}
Antwort nichtGefunden() {
  return text("nicht gefunden", 404);
}

std::optional<std::string> wert(const Abfrage& a, const std::string& name) {
  auto it = a.find(name);
  if (it == a.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> zahl(const Abfrage& a, const std::string& name) {
  auto w = wert(a, name);
  if (!w) return std::nullopt;
  return model::text::ganzzahl(*w);
}

double jetzt1970() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

model::MediaItem erzeuge(std::int64_t i) {
  using namespace model;
  const Date basis = dateAusSekunden2001(725846400.0);  // 2024-01-01
  MediaItem it;
  it.id = MediaID(text::sha256Hex("stand-in-item-" + std::to_string(i)));
  MediaStreams s;
  s.video.push_back(VideoTrack{0, VideoCodec::h264, 1920, 1080, 25.0, DynamicRange::sdr, std::nullopt});
  s.duration = 1800.0 + static_cast<double>(i % 600);
  if (istFilm(i)) {
    const auto jahr = 1950 + i % 75;
    it.kind = MediaKind::movie();
    it.relativePath = "Filme/Film " + std::to_string(i) + " (" + std::to_string(jahr) + ").mp4";
    it.metadata.title = "Film " + std::to_string(i);
    it.metadata.year = jahr;
    s.container = ContainerFormat::mp4;
    s.audio.push_back(AudioTrack{1, AudioCodec::aac, 2, "de", std::nullopt});
  } else {
    const std::string serie = serien[static_cast<std::size_t>(i % 5)];
    const auto staffel = 1 + (i / 15) % 4;
    const auto folge = 1 + (i / 60);
    it.kind = MediaKind::episode(serie, staffel, folge);
    it.relativePath = "Serien/" + serie + "/Staffel " + std::to_string(staffel) + "/Folge " +
                      std::to_string(folge) + ".mkv";
    it.metadata.title = serie;
    s.container = ContainerFormat::mkv;
    s.audio.push_back(AudioTrack{1, AudioCodec::ac3, 6, "de", std::nullopt});
    s.audio.push_back(AudioTrack{2, AudioCodec::aac, 2, "en", std::nullopt});
    s.subtitles.push_back(SubtitleTrack{3, SubtitleFormat::srt, "de", std::nullopt, false});
  }
  it.metadata.source = MetadataSource::filename;
  it.streams = std::move(s);
  it.volumeName = "Filme";
  it.fileSize = 1'000'000'000 + i;
  it.modifiedAt = basis + std::chrono::seconds(i);
  it.addedAt = basis + std::chrono::seconds(i);
  return it;
}

std::string q(const std::string& text) {
  return Json(text).dump();
}

// The JSON of a generated item, written by hand: the general encoder is far too slow for large libraries
// in unoptimised builds. The tests read the pages back with the model's decoder, which keeps the two equal.
std::string itemText(const model::MediaItem& it) {
  using model::rawValue;
  std::string s = "{\"id\":" + q(it.id.rawValue) + ",\"kind\":";
  if (it.kind.isEpisode()) {
    const auto& e = *it.kind.episodeInfo;
    s += "{\"episode\":{\"series\":" + q(e.series) + ",\"season\":" + std::to_string(e.season) +
         ",\"episode\":" + std::to_string(e.episode) + "}}";
  } else {
    s += "{\"movie\":{}}";
  }
  s += ",\"volumeName\":" + q(it.volumeName) + ",\"relativePath\":" + q(it.relativePath) +
       ",\"fileSize\":" + std::to_string(it.fileSize) + ",\"modifiedAt\":" + q(model::iso8601(it.modifiedAt));
  if (it.streams) {
    const auto& st = *it.streams;
    s += ",\"streams\":{\"container\":" + q(std::string(rawValue(st.container))) + ",\"video\":[";
    for (std::size_t i = 0; i < st.video.size(); ++i) {
      const auto& v = st.video[i];
      s += std::string(i ? "," : "") + "{\"index\":" + std::to_string(v.index) +
           ",\"codec\":" + q(std::string(rawValue(v.codec))) + ",\"width\":" + std::to_string(v.width) +
           ",\"height\":" + std::to_string(v.height) +
           (v.frameRate ? ",\"frameRate\":" + Json(*v.frameRate).dump() : "") +
           ",\"dynamicRange\":" + q(std::string(rawValue(v.dynamicRange))) + "}";
    }
    s += "],\"audio\":[";
    for (std::size_t i = 0; i < st.audio.size(); ++i) {
      const auto& a = st.audio[i];
      s += std::string(i ? "," : "") + "{\"index\":" + std::to_string(a.index) +
           ",\"codec\":" + q(std::string(rawValue(a.codec))) + ",\"channels\":" + std::to_string(a.channels) +
           (a.language ? ",\"language\":" + q(*a.language) : "") + "}";
    }
    s += "],\"subtitles\":[";
    for (std::size_t i = 0; i < st.subtitles.size(); ++i) {
      const auto& u = st.subtitles[i];
      s += std::string(i ? "," : "") + "{\"index\":" + std::to_string(u.index) +
           ",\"format\":" + q(std::string(rawValue(u.format))) +
           (u.language ? ",\"language\":" + q(*u.language) : "") +
           ",\"isForced\":" + (u.isForced ? "true" : "false") + "}";
    }
    s += "]";
    if (st.duration) s += ",\"duration\":" + Json(*st.duration).dump();
    s += "}";
  }
  const auto& m = it.metadata;
  s += ",\"metadata\":{";
  if (m.title) s += "\"title\":" + q(*m.title) + ",";
  if (m.year) s += "\"year\":" + std::to_string(*m.year) + ",";
  s += "\"source\":" + q(std::string(rawValue(m.source))) +
       ",\"isLocked\":" + (m.isLocked ? "true" : "false") + "},\"parts\":" + std::to_string(it.parts);
  if (it.addedAt) s += ",\"addedAt\":" + q(model::iso8601(*it.addedAt));
  return s + "}";
}

}  // namespace

Bestand::Bestand(model::LibraryID id, std::string name, std::int64_t anzahl)
    : id_(id), name_(std::move(name)), instanz_(model::Uuid::zufaellig()) {
  anzahl = std::max<std::int64_t>(anzahl, 0);
  items_.reserve(static_cast<std::size_t>(anzahl));
  itemTexte_.reserve(static_cast<std::size_t>(anzahl));
  for (std::int64_t i = 0; i < anzahl; ++i) {
    items_.push_back(erzeuge(i));
    itemTexte_.push_back(itemText(items_.back()));
    index_.emplace(items_.back().id.rawValue, items_.size() - 1);
  }
  merkeSerienSchluessel();
  fakten();
  settings_.folders = {{"Filme", "movies", true, 0}, {"Serien", "series", false, 0}};
  for (const auto& it : items_) (it.kind.isEpisode() ? settings_.folders[1] : settings_.folders[0]).items++;
  settings_.metadataLanguage = "de-DE";
  settings_.tmdbTokenLocation = "schluesselbund";
  settings_.fundorte = std::vector<model::FundortSetting>{};
  settings_.hasOpenSubtitlesKey = false;
  settings_.hasSubDLKey = false;
}

// The series key of every item (empty for films), made once per series name: facts, genres and box sets are
// asked for on every connect, and making a key is slow enough to hold up a library of 50,000 items.
void Bestand::merkeSerienSchluessel() {
  std::map<std::string, std::string> je;
  serienSchluessel_.reserve(items_.size());
  for (const auto& it : items_) {
    if (!it.kind.isEpisode()) {
      serienSchluessel_.emplace_back();
      continue;
    }
    const auto& name = it.kind.episodeInfo->series;
    auto gefunden = je.find(name);
    if (gefunden == je.end()) gefunden = je.emplace(name, model::SeriesKey::make(name)).first;
    serienSchluessel_.push_back(gefunden->second);
  }
}

std::vector<model::MediaItem> Bestand::items() const {
  std::lock_guard lock(sperre_);
  return items_;
}

void Bestand::begrenzeSeiten(std::int64_t hoechstens) {
  std::lock_guard lock(sperre_);
  seitengrenze_ = std::clamp<std::int64_t>(hoechstens, 1, 5000);
}

bool Bestand::hat(const std::string& id) const {
  std::lock_guard lock(sperre_);
  return sichtbar(id);
}

bool Bestand::sichtbar(const std::string& id) const {
  return index_.count(id) > 0 && versteckt_.count(id) == 0;
}

const model::MediaItem* Bestand::item(const std::string& id) const {
  auto it = index_.find(id);
  if (it == index_.end() || versteckt_.count(id)) return nullptr;
  return &items_[it->second];
}

Antwort Bestand::hallo() const {
  model::ServiceAnnouncement a{id_, name_, instanz_, true, "1.0"};
  return json(a.alsJson());
}

Antwort Bestand::uebersicht() const {
  Json j = Json::object();
  j["libraryID"] = id_.description();
  j["displayName"] = name_;
  j["volumes"] = Json::array({"Filme"});
  j["isComplete"] = true;
  j["itemCount"] = static_cast<std::int64_t>(items_.size() - versteckt_.size());
  j["revision"] = "r" + std::to_string(revision_);
  return json(j);
}

Antwort Bestand::seite(const Abfrage& abfrage) const {
  const auto offset = std::max<std::int64_t>(zahl(abfrage, "offset").value_or(0), 0);
  const auto limit = std::clamp<std::int64_t>(zahl(abfrage, "limit").value_or(1000), 0, seitengrenze_);
  // Written by hand from the prepared item texts: pages of large libraries must come fast.
  std::string aus = "{\"items\":[";
  std::int64_t i = offset, n = 0;
  const auto gesamt = static_cast<std::int64_t>(items_.size());
  for (; i < gesamt && n < limit; ++i) {
    if (versteckt_.count(items_[static_cast<std::size_t>(i)].id.rawValue)) continue;
    if (n++) aus += ',';
    aus += itemTexte_[static_cast<std::size_t>(i)];
  }
  aus += "]";
  if (i < gesamt) aus += ",\"nextOffset\":" + std::to_string(i);
  aus += "}";
  return {200, std::move(aus), "application/json"};
}

Antwort Bestand::fortschrittMelden(const std::string& id, const Abfrage& abfrage) {
  auto pos = zahl(abfrage, "position");
  auto dauer = zahl(abfrage, "duration");
  if (!pos || !dauer) return text("position und duration fehlen", 400);
  if (!item(id)) return nichtGefunden();
  model::PlaybackProgress p{model::MediaID(id), static_cast<double>(*pos), static_cast<double>(*dauer),
                            std::chrono::system_clock::now(), wert(abfrage, "device").value_or("")};
  fortschritt_[id] = p;
  zuletzt_[id] = jetzt1970();
  return leer();
}

Antwort Bestand::weiterSehen() const {
  Json liste = Json::array();
  for (const auto& [id, p] : fortschritt_) {
    const auto* it = item(id);
    if (!it || p.isFinished() || gesehen_.count(id)) continue;
    model::ContinueEntry e{*it, p.position, p.duration};
    liste.push_back(model::alsJsonWert(e, model::Datumsform::iso8601));
  }
  return json(liste);
}

Antwort Bestand::einstellungen() const {
  return json(settings_.alsJson());
}

Antwort Bestand::schluessel(const std::string& welcher, const std::string& koerper) {
  auto k = model::text::getrimmt(koerper);
  if (k.empty() || k.find(' ') != std::string::npos) return text("ungueltig", 400);
  if (k == "abgelehnt" || k == "falsch") return text("abgelehnt", 400);
  if (welcher == "tmdb" && k.size() == 32) return text("apiSchluessel", 400);
  if (welcher == "tmdb") settings_.hasTMDbToken = true;
  if (welcher == "opensubtitles") settings_.hasOpenSubtitlesKey = true;
  if (welcher == "subdl") settings_.hasSubDLKey = true;
  return text("abgelegt");
}

Antwort Bestand::fundortAufnehmen(const Abfrage& abfrage) {
  auto pfad = wert(abfrage, "pfad").value_or("");
  if (pfad.empty() || pfad.front() != '/') return text("Der Ordner ist nicht lesbar.", 409);
  for (const auto& f : *settings_.fundorte)
    if (f.pfad == pfad) return text("Der Ordner ist schon aufgenommen.", 409);
  auto name = pfad.substr(pfad.find_last_of('/') + 1);
  if (name.empty()) name = pfad;
  settings_.fundorte->push_back({name, pfad, true, 0});
  ++revision_;
  return json(Json{{"name", name}});
}

Antwort Bestand::netzUntertitel(const std::string& methode, const std::string& id,
                                const Abfrage& abfrage) const {
  if (!item(id)) return nichtGefunden();
  if (!settings_.hasOpenSubtitlesKey.value_or(false) && !settings_.hasSubDLKey.value_or(false))
    return text("kein Schluessel", 424);
  if (methode == "GET") {
    Json liste = Json::array();
    std::string sprachen = wert(abfrage, "sprachen").value_or("");
    std::size_t anfang = 0, nr = 0;
    while (anfang <= sprachen.size()) {
      auto ende = std::min(sprachen.find(',', anfang), sprachen.size());
      auto sprache = sprachen.substr(anfang, ende - anfang);
      anfang = ende + 1;
      if (sprache.empty()) continue;
      model::NetzUntertitel n{
          "os-" + std::to_string(++nr), sprache, "Untertitel " + sprache, 100, false, false,
          std::string("opensubtitles"), true};
      liste.push_back(n.alsJson());
    }
    return json(liste);
  }
  auto kennung = wert(abfrage, "kennung");
  if (!kennung) return text("kennung fehlt", 400);
  return text("WEBVTT\n\n00:00:01.000 --> 00:00:03.000\nUntertitel " + *kennung + "\n", 200);
}

Antwort Bestand::einladung(const std::string& methode, const Abfrage& abfrage) {
  auto host = wert(abfrage, "host");
  auto port = zahl(abfrage, "port");
  if (!host || !port) return text("host und port fehlen", 400);
  if (methode == "POST") {
    auto code = std::to_string(100000 + einladungen_.size() * 7919 % 900000);
    model::Invitation e(code, id_.description(), name_, *host, std::chrono::system_clock::now(),
                        model::Invitation::State::offen, std::nullopt);
    einladungen_.insert_or_assign(code, e);
    return json(model::alsJsonWert(e, model::Datumsform::iso8601));
  }
  auto it = einladungen_.find(wert(abfrage, "code").value_or(""));
  if (it == einladungen_.end()) return nichtGefunden();
  return json(model::alsJsonWert(it->second, model::Datumsform::iso8601));
}

// The stored facts, made again only after a change: a library of 50,000 items has 33,000 film facts, and
// every connect asks for them while the other requests wait for this lock.
Antwort Bestand::fakten() {
  if (faktenRevision_ == revision_ && !faktenText_.empty()) return {200, faktenText_, "application/json"};
  model::StoredFacts f;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto& it = items_[i];
    if (versteckt_.count(it.id.rawValue)) continue;
    if (it.kind.isEpisode())
      f.series.emplace(serienSchluessel_[i],
                       model::TitleFacts{it.kind.episodeInfo->series, std::nullopt, 7.5, 45});
    else
      f.movies.emplace(it.id.rawValue, model::TitleFacts{it.metadata.title.value_or(""), it.metadata.year,
                                                         6.0 + static_cast<double>(i % 40) / 10.0, 100});
  }
  faktenText_ = json(f.alsJson()).koerper;
  faktenRevision_ = revision_;
  return {200, faktenText_, "application/json"};
}

Antwort Bestand::beantworte(const std::string& m, const std::vector<std::string>& s, const Abfrage& a,
                            const std::string& koerper) {
  std::lock_guard lock(sperre_);
  const auto n = s.size();
  if (n == 0 || s[0] != "api") return nichtGefunden();
  const std::string was = n > 1 ? s[1] : "";
  const std::string id = n > 2 ? s[2] : "";

  if (m == "GET" && n == 2 && was == "hello") return hallo();
  if (m == "GET" && n == 2 && was == "library") return uebersicht();
  if (m == "GET" && n == 2 && was == "items") return seite(a);
  if (was == "item" && n == 3) {
    const auto* it = item(id);
    if (!it) return nichtGefunden();
    if (m == "GET") return {200, itemTexte_[index_.at(id)], "application/json"};
    if (m == "DELETE") {
      versteckt_.insert(id);
      ++revision_;
      return leer();
    }
  }
  if (m == "POST" && was == "item" && n == 4 && s[3] == "hide") {
    if (!item(id)) return nichtGefunden();
    versteckt_.insert(id);
    ++revision_;
    return leer();
  }
  if (m == "POST" && was == "items" && n == 3 && (id == "hide" || id == "delete")) {
    std::vector<std::string> ids;
    try {
      ids = model::ausJsonText<std::vector<std::string>>(koerper);
    } catch (const std::exception&) {
      return text("keine Liste von Kennungen", 400);
    }
    model::DeleteReport bericht;
    for (const auto& i : ids) {
      if (sichtbar(i)) {
        versteckt_.insert(i);
        ++bericht.deleted;
      } else if (!index_.count(i)) {
        ++bericht.failed;
      }
    }
    ++revision_;
    return id == "hide" ? leer() : json(bericht.alsJson());
  }
  if (was == "progress" && n == 3) {
    if (m == "POST") return fortschrittMelden(id, a);
    if (m == "GET") {
      auto it = fortschritt_.find(id);
      if (it == fortschritt_.end()) return nichtGefunden();
      return json(model::alsJsonWert(it->second, model::Datumsform::iso8601));
    }
    if (m == "DELETE") {
      fortschritt_.erase(id);
      return leer();
    }
  }
  if (m == "GET" && n == 2 && was == "progress") {
    Json j = Json::object();
    for (const auto& [i, p] : fortschritt_)
      if (p.duration > 0) j[i] = std::min(1.0, p.position / p.duration);
    for (const auto& [i, f] : gesehen_) j[i] = f;
    return json(j);
  }
  if (m == "GET" && n == 2 && was == "progress-dates") {
    Json j = Json::object();
    for (const auto& [i, t] : zuletzt_) j[i] = t;
    return json(j);
  }
  if (m == "POST" && n == 2 && was == "watched") {
    auto v = wert(a, "value");
    if (v != "1" && v != "0") return text("value fehlt", 400);
    std::vector<std::string> ids;
    try {
      ids = model::ausJsonText<std::vector<std::string>>(koerper);
    } catch (const std::exception&) {
      return text("keine Liste von Kennungen", 400);
    }
    for (const auto& i : ids) {
      if (*v == "1") {
        gesehen_[i] = 1.0;
        zuletzt_[i] = jetzt1970();
      } else {
        gesehen_.erase(i);
        fortschritt_.erase(i);
      }
    }
    return leer();
  }
  if (n == 2 && was == "continue") {
    if (m == "GET") return weiterSehen();
    if (m == "DELETE") {
      std::int64_t entfernt = 0;
      for (auto it = fortschritt_.begin(); it != fortschritt_.end();) {
        if (!it->second.isFinished()) {
          it = fortschritt_.erase(it);
          ++entfernt;
        } else {
          ++it;
        }
      }
      return text(std::to_string(entfernt));
    }
  }
  if (m == "GET" && was == "series" && n == 3) {
    for (const auto* name : serien) {
      if (model::SeriesKey::make(name) != id) continue;
      model::SeriesDetails d;
      d.key = id;
      d.name = name;
      d.genres = {"Krimi"};
      d.network = "Sender Eins";
      for (const auto& it : items_)
        if (it.kind.isEpisode() && it.kind.episodeInfo->series == name && !versteckt_.count(it.id.rawValue))
          d.episodes.push_back({it.kind.episodeInfo->season, it.kind.episodeInfo->episode, std::nullopt,
                                std::nullopt, std::nullopt, 45, std::nullopt, false});
      return json(d.alsJson());
    }
    return nichtGefunden();
  }
  if (m == "GET" && was == "movie" && n == 4 && s[3] == "details") {
    const auto* it = item(id);
    if (!it || it->kind.isEpisode()) return nichtGefunden();
    model::MovieDetails d;
    d.mediaID = id;
    d.title = it->metadata.title.value_or("");
    d.year = it->metadata.year;
    d.overview = "Sprache " + wert(a, "sprache").value_or("");
    const auto nr = static_cast<std::int64_t>(index_.at(id));
    d.genres = {genres[static_cast<std::size_t>(nr % 4)]};
    if (const char* r = regie(nr)) d.director = r;
    return json(d.alsJson());
  }
  if (m == "GET" && was == "match" && n == 3 && (id == "series" || id == "movie")) {
    Json liste = Json::array();
    auto q = wert(a, "q").value_or("");
    for (int i = 1; i <= 3; ++i)
      liste.push_back(model::MatchCandidate{std::to_string(1000 + i), q + " " + std::to_string(i), 2000 + i,
                                            std::nullopt, id == "series" ? "tvmaze" : "tmdb"}
                          .alsJson());
    return json(liste);
  }
  if (m == "POST" && was == "match" && n == 4 && (id == "series" || id == "movie")) {
    if (!wert(a, "providerID")) return text("providerID fehlt", 400);
    ++revision_;
    return leer();
  }
  if (m == "GET" && was == "subtitles" && n == 3) {
    const auto* it = item(id);
    if (!it) return nichtGefunden();
    Json liste = Json::array();
    if (it->streams)
      for (const auto& t : it->streams->subtitles)
        liste.push_back(model::SubtitleOption{"s" + std::to_string(t.index), t.language, std::nullopt,
                                              t.isForced, t.format, false, std::nullopt}
                            .alsJson());
    return json(liste);
  }
  if (m == "GET" && n == 2 && was == "facts") return fakten();
  if (m == "GET" && n == 2 && (was == "genres" || was == "genre" || was == "boxsets" || was == "boxset")) {
    std::map<std::string, model::GenreMembers> gruppen;
    std::map<std::pair<model::BoxSet::Kind, std::string>, model::BoxSetMembers> kaesten;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const auto& it = items_[i];
      if (versteckt_.count(it.id.rawValue)) continue;
      const auto nr = static_cast<std::int64_t>(i);
      if (it.kind.isEpisode()) {
        const auto& key = serienSchluessel_[i];
        auto& g = gruppen["Krimi"].series;
        if (std::find(g.begin(), g.end(), key) == g.end()) g.push_back(key);
        auto& k = kaesten[{model::BoxSet::Kind::network, "Sender Eins"}].series;
        if (std::find(k.begin(), k.end(), key) == k.end()) k.push_back(key);
      } else {
        gruppen[genres[static_cast<std::size_t>(nr % 4)]].movies.push_back(it.id.rawValue);
        if (const char* r = regie(nr))
          kaesten[{model::BoxSet::Kind::director, r}].movies.push_back(it.id.rawValue);
        if (nr % 10 == 3)
          kaesten[{model::BoxSet::Kind::collection, "Die Reihe"}].movies.push_back(it.id.rawValue);
      }
    }
    if (was == "genres") {
      Json liste = Json::array();
      for (const auto& [name, g] : gruppen)
        liste.push_back(
            model::GenreSummary{name, static_cast<std::int64_t>(g.series.size() + g.movies.size())}
                .alsJson());
      return json(liste);
    }
    if (was == "genre") {
      auto it = gruppen.find(wert(a, "name").value_or(""));
      return json(it == gruppen.end() ? model::GenreMembers{}.alsJson() : it->second.alsJson());
    }
    if (was == "boxsets") {
      Json liste = Json::array();
      for (const auto& [schluessel, k] : kaesten)
        liste.push_back(model::BoxSet{schluessel.first, schluessel.second,
                                      static_cast<std::int64_t>(k.series.size() + k.movies.size())}
                            .alsJson());
      return json(liste);
    }
    auto art = model::ausRawValue<model::BoxSet::Kind>(wert(a, "kind").value_or(""));
    if (!art) return text("kind fehlt", 400);
    auto it = kaesten.find({*art, wert(a, "name").value_or("")});
    return json(it == kaesten.end() ? model::BoxSetMembers{}.alsJson() : it->second.alsJson());
  }
  if (m == "GET" && was == "intro" && n == 3) {
    const auto* it = item(id);
    if (!it || !it->kind.isEpisode()) return nichtGefunden();
    return json(model::IntroFenster{30.0, 95.0}.alsJson());
  }
  if (was == "settings" && n == 2 && m == "GET") return einstellungen();
  if (was == "settings" && n == 3 && m == "POST") {
    if (id == "folder") {
      auto name = wert(a, "name");
      auto rolle = wert(a, "role");
      if (!name || !rolle) return text("name und role fehlen", 400);
      for (auto& f : settings_.folders)
        if (f.name == *name) {
          f.role = *rolle;
          f.isSet = true;
          return leer();
        }
      return nichtGefunden();
    }
    if (id == "language") {
      auto v = wert(a, "value");
      if (!v || v->empty()) return text("value fehlt", 400);
      settings_.metadataLanguage = *v;
      return leer();
    }
    if (id == "tmdb-travel") {
      auto v = wert(a, "value");
      if (v != "1" && v != "0") return text("value fehlt", 400);
      settings_.tmdbTravelCopy = *v == "1";
      return leer();
    }
    if (id == "tmdb" || id == "opensubtitles" || id == "subdl") return schluessel(id, koerper);
  }
  if (n == 2 && was == "invite" && (m == "POST" || m == "GET")) return einladung(m, a);
  if (m == "GET" && n == 2 && was == "freigaben") {
    Json liste = Json::array();
    liste.push_back(model::FreigabeInfo{"Filme", "/srv/filme", false}.alsJson());
    liste.push_back(model::FreigabeInfo{"Archiv", "/mnt/nas/archiv", true}.alsJson());
    return json(liste);
  }
  if (n == 2 && was == "fundort") {
    if (m == "POST") return fundortAufnehmen(a);
    if (m == "DELETE") {
      auto name = wert(a, "name").value_or("");
      auto& liste = *settings_.fundorte;
      auto it = std::find_if(liste.begin(), liste.end(), [&](const auto& f) { return f.name == name; });
      if (it == liste.end()) return nichtGefunden();
      liste.erase(it);
      ++revision_;
      return leer();
    }
  }
  if (was == "netzuntertitel" && n == 3 && (m == "GET" || m == "POST")) return netzUntertitel(m, id, a);
  return nichtGefunden();
}

}  // namespace mavo::test
