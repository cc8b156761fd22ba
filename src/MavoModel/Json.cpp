// JSON convention helpers: strict scalar reads, date forms and decoding-error texts.
#include "MavoModel/Json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <unordered_map>

#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::model {

namespace {
thread_local Datumsform aktuelle = Datumsform::sekunden2001;

const char* typName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "a dictionary";
    default: return "a number";
  }
}

bool ziffern(std::string_view s, std::size_t von, std::size_t n, int& wert) {
  if (von + n > s.size()) return false;
  wert = 0;
  for (std::size_t i = von; i < von + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    wert = wert * 10 + (s[i] - '0');
  }
  return true;
}
}  // namespace

DecodingError DecodingError::mitVorsatz(const std::string& schritt) const {
  std::string neu = schritt;
  if (!pfad_.empty()) neu += (pfad_.front() == '[' ? "" : ".") + pfad_;
  return DecodingError(art_, neu, what());
}

void typFehler(const char* erwartet, const Json& gefunden) {
  throw DecodingError(DecodingError::Art::typeMismatch, "",
                      std::string("Expected to decode ") + erwartet + " but found " + typName(gefunden) +
                          " instead.");
}

void datenFehler(const std::string& beschreibung) {
  throw DecodingError(DecodingError::Art::dataCorrupted, "", beschreibung);
}

Datumsform aktuelleDatumsform() { return aktuelle; }
DatumsformWahl::DatumsformWahl(Datumsform form) : vorher_(aktuelle) { aktuelle = form; }
DatumsformWahl::~DatumsformWahl() { aktuelle = vorher_; }

Date dateAusSekunden2001(double sekunden) {
  using namespace std::chrono;
  // Nanosecond ticks cover about ±292 years around 1970; clamp instead of overflowing.
  double ns = (sekunden + static_cast<double>(sekunden1970Bis2001)) * 1e9;
  return Date(duration_cast<Date::duration>(nanoseconds(ganzzahlBegrenzt<std::int64_t>(ns))));
}

double sekunden2001(Date datum) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(datum.time_since_epoch()).count();
  std::int64_t seit2001 = 0;
  // Near the lower end of the range the integer difference overflows; there precision no longer matters.
  if (__builtin_sub_overflow(ns, sekunden1970Bis2001 * 1'000'000'000LL, &seit2001))
    return static_cast<double>(ns) / 1e9 - static_cast<double>(sekunden1970Bis2001);
  return static_cast<double>(seit2001) / 1e9;
}

double sekundenZwischen(Date von, Date bis) {
  Date::rep ticks = 0;
  if (__builtin_sub_overflow(bis.time_since_epoch().count(), von.time_since_epoch().count(), &ticks))
    return bis > von ? HUGE_VAL : -HUGE_VAL;
  return std::chrono::duration<double>(Date::duration(ticks)).count();
}

std::string iso8601(Date datum) {
  using namespace std::chrono;
  auto s = floor<seconds>(datum).time_since_epoch().count();
  std::time_t t = static_cast<std::time_t>(s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return puffer;
}

std::optional<Date> ausIso8601(std::string_view s) {
  // yyyy-mm-ddThh:mm:ss then Z or ±hh:mm
  int jahr, monat, tag, stunde, minute, sekunde;
  if (s.size() < 20) return std::nullopt;
  if (!ziffern(s, 0, 4, jahr) || s[4] != '-' || !ziffern(s, 5, 2, monat) || s[7] != '-' ||
      !ziffern(s, 8, 2, tag) || (s[10] != 'T' && s[10] != 't') || !ziffern(s, 11, 2, stunde) || s[13] != ':' ||
      !ziffern(s, 14, 2, minute) || s[16] != ':' || !ziffern(s, 17, 2, sekunde))
    return std::nullopt;
  long versatz = 0;
  auto rest = s.substr(19);
  if (rest == "Z" || rest == "z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    int h, m;
    if (!ziffern(rest, 1, 2, h) || !ziffern(rest, 4, 2, m) || h > 23 || m > 59) return std::nullopt;
    versatz = (h * 60L + m) * 60L * (rest[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  if (monat < 1 || monat > 12 || stunde > 23 || minute > 59 || sekunde > 60) return std::nullopt;
  using namespace std::chrono;
  year_month_day ymd{year(jahr), month(static_cast<unsigned>(monat)), day(static_cast<unsigned>(tag))};
  if (!ymd.ok()) return std::nullopt;
  auto t = sys_days(ymd) + hours(stunde) + minutes(minute) + seconds(sekunde) - seconds(versatz);
  // The clock's ticks cover about 1677 to 2262; converting a date outside would overflow.
  constexpr auto grenze = duration_cast<seconds>(Date::duration::max());
  if (t.time_since_epoch() >= grenze || t.time_since_epoch() <= -grenze) return std::nullopt;
  return time_point_cast<Date::duration>(t);
}

namespace detail {

std::int64_t ganzzahl(const Json& j) {
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_unsigned()) {
    auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) datenFehler("Number " + std::to_string(u) + " does not fit in Int.");
    return static_cast<std::int64_t>(u);
  }
  if (j.is_number_float()) {
    double d = j.get<double>();
    auto i = ganzzahlAus<std::int64_t>(d);
    if (!i || static_cast<double>(*i) != d) datenFehler("Number " + j.dump() + " does not fit in Int.");
    return *i;
  }
  typFehler("Int", j);
}

double kommazahl(const Json& j) {
  if (!j.is_number()) typFehler("Double", j);
  return j.get<double>();
}

Date datum(const Json& j) {
  if (aktuelle == Datumsform::iso8601) {
    if (!j.is_string()) typFehler("String", j);
    if (auto d = ausIso8601(j.get_ref<const std::string&>())) return *d;
    datenFehler("Expected date string to be ISO8601-formatted.");
  }
  return dateAusSekunden2001(kommazahl(j));
}

void platzFuerEinen(Json& obj) {
  if (!obj.is_object()) return;
  auto& objekt = obj.get_ref<Json::object_t&>();
  if (objekt.size() < objekt.capacity()) return;
  Json::object_t groesser;
  groesser.reserve(std::max<std::size_t>(8, objekt.capacity() * 2));
  for (auto& [k, v] : objekt) groesser.emplace_back(k, std::move(v));
  objekt.swap(groesser);
}

Json datumsWert(Date d) {
  if (aktuelle == Datumsform::iso8601) return Json(iso8601(d));
  return Json(sekunden2001(d));
}

}  // namespace detail

const Json& objekt(const Json& j) {
  if (!j.is_object()) typFehler("Dictionary", j);
  return j;
}

std::string einzigerFall(const Json& obj, std::initializer_list<std::string_view> faelle) {
  objekt(obj);
  std::string gefunden;
  int anzahl = 0;
  for (auto f : faelle) {
    if (obj.contains(f)) {
      ++anzahl;
      gefunden = std::string(f);
    }
  }
  if (anzahl != 1)
    throw DecodingError(DecodingError::Art::typeMismatch, "", "Invalid number of keys found, expected one.");
  return gefunden;
}

const Json& nutzlast(const Json& obj, std::string_view fall) {
  const Json& n = obj.at(fall);
  if (!n.is_object()) {
    try {
      typFehler("Dictionary", n);
    } catch (const DecodingError& e) {
      throw e.mitVorsatz(std::string(fall));
    }
  }
  return n;
}

std::string alsText(const Json& j, Schreibweise weise) {
  int einzug = weise.huebsch ? 2 : -1;
  if (weise.sortiert) return nlohmann::json(j).dump(einzug);
  return j.dump(einzug);
}

namespace {

// Builds the insertion-ordered DOM as nlohmann's own parser does, but without its two costs for large
// objects: the ordered object is a plain list that its own insertion searches whole (a map of 30,000 keys,
// the facts of a large library, took seconds), and whose growth copies every value deeply (its keys are
// const, so its entries cannot move). An object's entries are gathered in a list of movable pairs instead and
// put in place once, at its end. A repeated key still replaces the earlier value in its place, as nlohmann's
// parser does; large objects find repeats through an index. Optionally the elements of one top-level array
// are handed out as each is complete instead of being kept.
class Aufbau {
 public:
  using Element = std::function<void(Json&&, std::size_t)>;

  Aufbau() = default;
  Aufbau(std::string_view stromSchluessel, const Element& element)
      : stromSchluessel_(stromSchluessel), element_(&element) {}

  Json wurzel;

  bool null() { return fuegeEin(Json(nullptr)); }
  bool boolean(bool b) { return fuegeEin(Json(b)); }
  bool number_integer(Json::number_integer_t n) { return fuegeEin(Json(n)); }
  bool number_unsigned(Json::number_unsigned_t n) { return fuegeEin(Json(n)); }
  bool number_float(Json::number_float_t n, const Json::string_t&) { return fuegeEin(Json(n)); }
  bool string(Json::string_t& s) { return fuegeEin(Json(std::move(s))); }
  bool binary(Json::binary_t& b) { return fuegeEin(Json::binary(std::move(b))); }
  bool start_object(std::size_t) { return beginne(Json::object()); }
  bool start_array(std::size_t) { return beginne(Json::array()); }
  bool end_object() {
    auto& ebene = stapel_.back();
    auto& objekt = ebene.behaelter->get_ref<Json::object_t&>();
    objekt.reserve(ebene.eintraege.size());
    for (auto& [k, v] : ebene.eintraege) objekt.emplace_back(std::move(k), std::move(v));
    return beende();
  }
  bool end_array() { return beende(); }
  bool key(Json::string_t& k) {
    stapel_.back().schluessel = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // Above this many keys an object keeps an index of its keys while it is built.
  static constexpr std::size_t linearBis = 32;

  struct Ebene {
    Json* behaelter;
    Json::string_t schluessel;
    std::vector<std::pair<std::string, Json>> eintraege;  // objects only
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };

  Json* platz(Json&& wert) {
    if (stapel_.empty()) {
      wurzel = std::move(wert);
      return &wurzel;
    }
    auto& ebene = stapel_.back();
    if (ebene.behaelter->is_array()) {
      auto& liste = ebene.behaelter->get_ref<Json::array_t&>();
      liste.push_back(std::move(wert));
      return &liste.back();
    }
    auto& eintraege = ebene.eintraege;
    std::optional<std::size_t> frueher;
    if (ebene.index) {
      auto [it, neu] = ebene.index->try_emplace(ebene.schluessel, eintraege.size());
      if (!neu) frueher = it->second;
    } else {
      for (std::size_t i = 0; i < eintraege.size(); ++i)
        if (eintraege[i].first == ebene.schluessel) frueher = i;
      if (!frueher && eintraege.size() >= linearBis) {
        ebene.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t i = 0; i < eintraege.size(); ++i) ebene.index->emplace(eintraege[i].first, i);
        ebene.index->emplace(ebene.schluessel, eintraege.size());
      }
    }
    if (frueher) {
      auto& alt = eintraege[*frueher].second;
      alt = std::move(wert);
      return &alt;
    }
    eintraege.emplace_back(std::move(ebene.schluessel), std::move(wert));
    return &eintraege.back().second;
  }
  bool fuegeEin(Json&& wert) {
    platz(std::move(wert));
    gibAus();
    return true;
  }
  bool beginne(Json&& behaelter) {
    const bool strom = element_ && behaelter.is_array() && stapel_.size() == 1 &&
                       stapel_.back().behaelter->is_object() && stapel_.back().schluessel == stromSchluessel_;
    auto* neu = platz(std::move(behaelter));
    stapel_.push_back({neu, {}, {}, nullptr});
    if (strom) {
      strom_ = neu;
      stromIndex_ = 0;
    }
    return true;
  }
  bool beende() {
    stapel_.pop_back();
    gibAus();
    return true;
  }
  // An element of the streamed array is complete: out with it.
  void gibAus() {
    if (!strom_ || stapel_.empty() || stapel_.back().behaelter != strom_) return;
    auto& liste = strom_->get_ref<Json::array_t&>();
    Json element = std::move(liste.back());
    liste.pop_back();
    (*element_)(std::move(element), stromIndex_++);
  }

  // Values inside an open level's list stay put while deeper levels are open: nothing is appended to a level
  // until the level above it has ended, and moving a level moves its list's storage along.
  std::vector<Ebene> stapel_;
  std::string_view stromSchluessel_;
  const Element* element_ = nullptr;
  Json* strom_ = nullptr;
  std::size_t stromIndex_ = 0;
};

// Arrays and objects nested deeper than any record of ours: such a text is refused before it is parsed, so
// that no reader, copy or printer of the value has to walk it.
constexpr std::size_t hoechsteTiefe = 512;

Json baue(std::string_view text, Aufbau& aufbau) {
  if (plattform::jsonTiefe(text, hoechsteTiefe + 1) > hoechsteTiefe)
    datenFehler("The given data was not valid JSON.");
  try {
    // A number beyond the range of a double ("1e999") is a parse error like any other.
    if (!Json::sax_parse(text.begin(), text.end(), &aufbau)) datenFehler("The given data was not valid JSON.");
  } catch (const nlohmann::json::exception&) {
    datenFehler("The given data was not valid JSON.");
  }
  return std::move(aufbau.wurzel);
}

}  // namespace

Json parse(std::string_view text) {
  Aufbau aufbau;
  return baue(text, aufbau);
}

Json parseStrom(std::string_view text, std::string_view schluessel,
                const std::function<void(Json&&, std::size_t)>& element) {
  Aufbau aufbau(schluessel, element);
  return baue(text, aufbau);
}

}  // namespace mavo::model
