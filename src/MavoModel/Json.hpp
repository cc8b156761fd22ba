// The JSON conventions every record shares: keys are field names written in field order, optional fields only
// when present (missing or null reads as absent), unknown keys ignored, enumerations by case name, enumerations
// with payloads as one-key objects, and two date forms chosen by whoever encodes or decodes.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace mavo::model {

// Insertion-ordered so that records come out in field order.
using Json = nlohmann::ordered_json;

// A point in time; seconds since 2001-01-01 or ISO 8601 text on the wire.
using Date = std::chrono::system_clock::time_point;

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
inline constexpr std::int64_t sekunden1970Bis2001 = 978307200;

enum class Datumsform {
  sekunden2001,  // a number of seconds since 2001-01-01 00:00:00 UTC: the system's own files
  iso8601,       // internet date-time text, UTC, whole seconds: the library service's API
};

Date dateAusSekunden2001(double sekunden);
double sekunden2001(Date datum);
// Seconds from `von` to `bis` (negative when `bis` is earlier), exact for whole seconds because the ticks are
// subtracted first; ±infinity when the tick difference does not fit.
double sekundenZwischen(Date von, Date bis);
// "2026-12-13T09:41:30Z"; fractions of a second are dropped.
std::string iso8601(Date datum);
// Accepts whole seconds with "Z" or a numeric offset ("+02:00"); anything else (fractions too) gives nothing.
std::optional<Date> ausIso8601(std::string_view text);

// A decoding failure; what() is the description.
class DecodingError : public std::runtime_error {
 public:
  enum class Art { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
  DecodingError(Art art, std::string pfad, const std::string& beschreibung)
      : std::runtime_error(beschreibung), art_(art), pfad_(std::move(pfad)) {}
  Art art() const { return art_; }
  // Coding path such as "items[3].kind".
  const std::string& pfad() const { return pfad_; }
  DecodingError mitVorsatz(const std::string& schritt) const;

 private:
  Art art_;
  std::string pfad_;
};

[[noreturn]] void typFehler(const char* erwartet, const Json& gefunden);
[[noreturn]] void datenFehler(const std::string& beschreibung);

// The date form in force for the encode or decode that runs on this thread.
Datumsform aktuelleDatumsform();

class DatumsformWahl {
 public:
  explicit DatumsformWahl(Datumsform form);
  ~DatumsformWahl();
  DatumsformWahl(const DatumsformWahl&) = delete;
  DatumsformWahl& operator=(const DatumsformWahl&) = delete;

 private:
  Datumsform vorher_;
};

// ---- Enumerations written as their case name -------------------------------------------------------------

// Specialise with `static constexpr std::array<std::pair<E, std::string_view>, N> faelle` in declaration order.
template <class E>
struct Faelle;

template <class E>
concept TextAufzaehlung = std::is_enum_v<E> && requires { Faelle<E>::faelle; };

template <TextAufzaehlung E>
constexpr std::string_view rawValue(E wert) {
  for (const auto& [w, t] : Faelle<E>::faelle)
    if (w == wert) return t;
  return {};
}

template <TextAufzaehlung E>
constexpr std::optional<E> ausRawValue(std::string_view t) {
  for (const auto& [w, name] : Faelle<E>::faelle)
    if (name == t) return w;
  return std::nullopt;
}

template <TextAufzaehlung E>
constexpr auto alleFaelle() {
  std::array<E, Faelle<E>::faelle.size()> r{};
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = Faelle<E>::faelle[i].first;
  return r;
}

// ---- Decoding and encoding of single values --------------------------------------------------------------

template <class T>
struct IstOptional : std::false_type {};
template <class T>
struct IstOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IstVektor : std::false_type {};
template <class T, class A>
struct IstVektor<std::vector<T, A>> : std::true_type {};
template <class T>
struct IstTextMap : std::false_type {};
template <class T, class C, class A>
struct IstTextMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
T decodiere(const Json& j);
template <class T>
Json kodiere(const T& wert);

namespace detail {
std::int64_t ganzzahl(const Json& j);
double kommazahl(const Json& j);
Date datum(const Json& j);
Json datumsWert(Date d);
}  // namespace detail

template <class T>
T decodiere(const Json& j) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) typFehler("Bool", j);
    return j.get<bool>();
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, int>) {
    return static_cast<T>(detail::ganzzahl(j));
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(detail::kommazahl(j));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) typFehler("String", j);
    return j.get<std::string>();
  } else if constexpr (std::is_same_v<T, Date>) {
    return detail::datum(j);
  } else if constexpr (TextAufzaehlung<T>) {
    if (!j.is_string()) typFehler("String", j);
    const auto& s = j.get_ref<const std::string&>();
    if (auto w = ausRawValue<T>(s)) return *w;
    datenFehler("Cannot initialize enumeration from invalid String value " + s);
  } else if constexpr (IstOptional<T>::value) {
    if (j.is_null()) return std::nullopt;
    return decodiere<typename T::value_type>(j);
  } else if constexpr (IstVektor<T>::value) {
    if (!j.is_array()) typFehler("Array", j);
    T r;
    r.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        r.push_back(decodiere<typename T::value_type>(j[i]));
      } catch (const DecodingError& e) {
        throw e.mitVorsatz("[" + std::to_string(i) + "]");
      }
    }
    return r;
  } else if constexpr (IstTextMap<T>::value) {
    if (!j.is_object()) typFehler("Dictionary", j);
    T r;
    for (auto it = j.begin(); it != j.end(); ++it) {
      try {
        r.emplace(it.key(), decodiere<typename T::mapped_type>(it.value()));
      } catch (const DecodingError& e) {
        throw e.mitVorsatz(it.key());
      }
    }
    return r;
  } else {
    // A record: `static T ausJson(const Json&)` beside the type.
    return T::ausJson(j);
  }
}

template <class T>
Json kodiere(const T& wert) {
  if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return Json(wert);
  } else if constexpr (std::is_same_v<T, Date>) {
    return detail::datumsWert(wert);
  } else if constexpr (TextAufzaehlung<T>) {
    return Json(std::string(rawValue(wert)));
  } else if constexpr (IstOptional<T>::value) {
    return wert ? kodiere(*wert) : Json(nullptr);
  } else if constexpr (IstVektor<T>::value) {
    Json r = Json::array();
    for (const auto& e : wert) r.push_back(kodiere(e));
    return r;
  } else if constexpr (IstTextMap<T>::value) {
    Json r = Json::object();
    // The keys are unique already: appended without the ordered object's search of all earlier keys.
    auto& objekt = r.get_ref<Json::object_t&>();
    objekt.reserve(wert.size());
    for (const auto& [k, v] : wert) objekt.emplace_back(k, kodiere(v));
    return r;
  } else {
    // A record: `Json alsJson() const`.
    return wert.alsJson();
  }
}

// ---- Keyed access inside a record ------------------------------------------------------------------------

// Checks that `j` is an object; every record's reader starts with it.
const Json& objekt(const Json& j);

// A required key: missing fails with keyNotFound, null with valueNotFound.
template <class T>
T pflicht(const Json& obj, std::string_view schluessel) {
  auto it = obj.find(schluessel);
  if (it == obj.end())
    throw DecodingError(DecodingError::Art::keyNotFound, std::string(schluessel),
                        "No value associated with key \"" + std::string(schluessel) + "\".");
  if (it->is_null() && !IstOptional<T>::value)
    throw DecodingError(DecodingError::Art::valueNotFound, std::string(schluessel),
                        "Expected a value for key \"" + std::string(schluessel) + "\" but found null instead.");
  try {
    return decodiere<T>(*it);
  } catch (const DecodingError& e) {
    throw e.mitVorsatz(std::string(schluessel));
  }
}

// An optional key: missing or null reads as absent; a present value of the wrong type still fails.
template <class T>
std::optional<T> wahlweise(const Json& obj, std::string_view schluessel) {
  auto it = obj.find(schluessel);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  try {
    return decodiere<T>(*it);
  } catch (const DecodingError& e) {
    throw e.mitVorsatz(std::string(schluessel));
  }
}

// An optional key with a fallback for missing or null.
template <class T>
T wahlweise(const Json& obj, std::string_view schluessel, T ersatz) {
  auto w = wahlweise<T>(obj, schluessel);
  return w ? std::move(*w) : std::move(ersatz);
}

namespace detail {
// Room for one more entry in an object, made by moving the values: the ordered object's own growth copies
// every value deeply (its keys are const, so its entries cannot move), which for a record with a large
// nested value (an item's streams) cost more than the record itself.
void platzFuerEinen(Json& obj);
}  // namespace detail

template <class T>
void setze(Json& obj, std::string_view schluessel, const T& wert) {
  detail::platzFuerEinen(obj);
  obj[std::string(schluessel)] = kodiere(wert);
}

// Writes an optional field only when it has a value.
template <class T>
void setze(Json& obj, std::string_view schluessel, const std::optional<T>& wert) {
  if (!wert) return;
  detail::platzFuerEinen(obj);
  obj[std::string(schluessel)] = kodiere(*wert);
}

// The case key of an enumeration with payloads: exactly one of `faelle` must be present.
std::string einzigerFall(const Json& obj, std::initializer_list<std::string_view> faelle);

// The payload object of a case (an empty object for a case without payload).
const Json& nutzlast(const Json& obj, std::string_view fall);

// ---- Whole documents -------------------------------------------------------------------------------------

struct Schreibweise {
  Datumsform datum = Datumsform::sekunden2001;
  bool huebsch = false;    // indented
  bool sortiert = false;   // keys sorted
};

std::string alsText(const Json& j, Schreibweise weise = {});

// Parses text; invalid JSON, a number beyond the range of a double and arrays or objects nested more than
// 512 deep fail with dataCorrupted "The given data was not valid JSON.". Nothing else is thrown.
Json parse(std::string_view text);

// Parses like parse(), except that each element of the array under the top-level key `schluessel` goes to
// `element` as soon as it is complete, with its position, and is not kept: the result holds that array empty.
// For documents far larger than one element (a page of items, a cached library), so that the whole tree never
// exists at once. A repeated key starts its elements at position 0 again. What `element` throws ends the
// parse.
Json parseStrom(std::string_view text, std::string_view schluessel,
                const std::function<void(Json&&, std::size_t)>& element);

template <class T>
std::string alsJsonText(const T& wert, Schreibweise weise = {}) {
  DatumsformWahl wahl(weise.datum);
  return alsText(kodiere(wert), weise);
}

template <class T>
T ausJsonText(std::string_view text, Datumsform form = Datumsform::sekunden2001) {
  DatumsformWahl wahl(form);
  return decodiere<T>(parse(text));
}

template <class T>
T ausJsonWert(const Json& j, Datumsform form = Datumsform::sekunden2001) {
  DatumsformWahl wahl(form);
  return decodiere<T>(j);
}

template <class T>
Json alsJsonWert(const T& wert, Datumsform form = Datumsform::sekunden2001) {
  DatumsformWahl wahl(form);
  return kodiere(wert);
}

}  // namespace mavo::model
