// Genre display names: keys from the model's genre normalisation, the current-language lookup, and the
// per-language lookup in localisation folders or in the catalogue, read once on first use.
#include "MavoClient/Genrename.hpp"

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "MavoClient/Texte.hpp"
#include "MavoModel/Genres.hpp"
#include "MavoModel/Text.hpp"

namespace mavo::client::Genrename {

namespace {

using Katalog = std::map<std::string, std::map<std::string, std::string>>;

// One lock covers all three values, since the catalogue belongs to the folder it was read from.
// `gelesen` means a read was attempted, not that it succeeded: after a failed one it is true while
// `katalog` stays empty.
struct Buendel {
  std::mutex sperre;
  std::optional<std::filesystem::path> ordner;
  bool gelesen = false;
  std::optional<Katalog> katalog;
};

Buendel& buendel() {
  static Buendel b;
  return b;
}

// The search resumes behind the inserted text, so a replacement that contains `alt` is not
// replaced again. `alt` must not be empty: it would be found at every position and the loop would
// not end.
void ersetzeAlle(std::string& text, std::string_view alt, std::string_view neu) {
  for (auto p = text.find(alt); p != std::string::npos; p = text.find(alt, p + neu.size()))
    text.replace(p, alt.size(), neu);
}

// A language code that can only name a folder below the bundle: "de", "pt-BR", "zh_Hant".
bool istSprachcode(std::string_view code) {
  auto buchstabe = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto ziffer = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < code.size() && buchstabe(code[i])) ++i;
  // The first part is two or three letters, so an empty code and a single letter fail here.
  if (i < 2 || i > 3) return false;
  while (i < code.size()) {
    if (code[i] != '-' && code[i] != '_') return false;
    // Steps over the separator and measures the part behind it. For "pt-BR" the part starts at 3
    // and ends at 5, length 2, which passes; "de-" leaves length 0 and fails.
    std::size_t anfang = ++i;
    while (i < code.size() && (buchstabe(code[i]) || ziffer(code[i]))) ++i;
    if (i - anfang < 2 || i - anfang > 8) return false;
  }
  return true;
}

std::optional<std::string> liesDatei(const std::filesystem::path& pfad) {
  std::ifstream ein(pfad, std::ios::binary);
  if (!ein) return std::nullopt;
  std::ostringstream inhalt;
  inhalt << ein.rdbuf();
  if (ein.bad()) return std::nullopt;
  return inhalt.str();
}

// Every member an object whose members are all texts.
bool nurTextobjekte(const nlohmann::json& j) {
  for (const auto& m : j) {
    if (!m.is_object()) return false;
    for (const auto& t : m)
      if (!t.is_string()) return false;
  }
  return true;
}

// Parses without exceptions and turns the result into key, then language, then text. A broken
// root, a missing "strings" object or an entry that is no object discards the whole catalogue; an
// entry with unsuitable localisations is merely left out.
std::optional<Katalog> liesKatalog(std::string_view json) {
  auto wurzel = nlohmann::json::parse(json, nullptr, false);
  if (wurzel.is_discarded() || !wurzel.is_object()) return std::nullopt;
  auto strings = wurzel.find("strings");
  if (strings == wurzel.end() || !strings->is_object()) return std::nullopt;
  for (const auto& e : *strings)
    if (!e.is_object()) return std::nullopt;
  Katalog k;
  for (auto it = strings->begin(); it != strings->end(); ++it) {
    auto l = it->find("localizations");
    if (l == it->end() || !l->is_object()) continue;
    bool passt = true;
    // One language of another shape drops the entry for all its languages, for example one whose
    // "variations" hold a nested object instead of a text. What passes has only texts inside, so
    // the value below can be taken as a string without a type check.
    for (const auto& sprache : *l) passt = passt && sprache.is_object() && nurTextobjekte(sprache);
    if (!passt) continue;
    auto& texte = k[it.key()];
    for (auto s = l->begin(); s != l->end(); ++s) {
      auto einheit = s->find("stringUnit");
      if (einheit == s->end()) continue;
      auto wert = einheit->find("value");
      if (wert == einheit->end()) continue;
      texte.emplace(s.key(), wert->get<std::string>());
    }
  }
  return k;
}

// The text of the key in a localisation folder's table; nothing for no or an empty text.
std::optional<std::string> ausOrdner(const std::filesystem::path& ordner, const std::string& key) {
  // Read anew at each call, unlike the catalogue, so a changed table shows at the next lookup.
  auto inhalt = liesDatei(ordner / "Localizable.json");
  if (!inhalt) return std::nullopt;
  auto tabelle = nlohmann::json::parse(*inhalt, nullptr, false);
  if (tabelle.is_discarded() || !tabelle.is_object()) return std::nullopt;
  auto it = tabelle.find(key);
  // The type test has to come before `get_ref`, which throws when the value is not a string.
  if (it == tabelle.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

const std::vector<std::string>& bekannt() {
  static const std::vector<std::string> namen{"Drama",
                                              "Comedy",
                                              "Thriller",
                                              "Action",
                                              "Crime",
                                              "Romance",
                                              "Science Fiction",
                                              "Horror",
                                              "Adventure",
                                              "Mystery",
                                              "Fantasy",
                                              "Family",
                                              "History",
                                              "Animation",
                                              "Documentary",
                                              "Music",
                                              "War",
                                              "Western",
                                              "Nature",
                                              "TV Movie",
                                              "Supernatural",
                                              "Medical",
                                              "Espionage",
                                              "Food",
                                              "Legal",
                                              "Sports",
                                              "Reality",
                                              "Soap",
                                              "Talk",
                                              "News",
                                              "Travel",
                                              "Musical",
                                              "Action & Adventure",
                                              "Sci-Fi & Fantasy",
                                              "War & Politics",
                                              "Adult"};
  return namen;
}

// Builds the key that both lookups share; a name the normalisation gives nothing for is used as it
// came.
std::string schluessel(std::string_view name) {
  auto normal = model::GenreName::normalize(name);
  std::string form = model::text::klein(normal ? *normal : name);
  // Before the single blanks: "sci-fi & fantasy" becomes "sci-fi-and-fantasy", while the other
  // order would leave "sci-fi-&-fantasy" and miss the key.
  ersetzeAlle(form, " & ", "-and-");
  ersetzeAlle(form, " ", "-");
  return "genre." + form;
}

// Without a text for the key, the name comes back exactly as passed in, not in its normalised
// form.
std::string anzeige(std::string_view name) {
  auto text = texte().finde(schluessel(name));
  return text ? std::move(*text) : std::string(name);
}

// Keeps order, length and duplicates, so results match the input by position.
std::vector<std::string> anzeige(const std::vector<std::string>& namen) {
  std::vector<std::string> aus;
  aus.reserve(namen.size());
  for (const auto& n : namen) aus.push_back(anzeige(n));
  return aus;
}

// Gives nothing rather than the name when no text is found, so the caller picks the fallback. The
// lock is held through the file reads, so concurrent first calls read the catalogue once.
std::optional<std::string> anzeige(std::string_view name, std::string_view sprache) {
  // Must precede the path built from `sprache` below.
  if (!istSprachcode(sprache)) return std::nullopt;
  const auto key = schluessel(name);
  auto& b = buendel();
  std::lock_guard lock(b.sperre);
  if (b.ordner) {
    auto lproj = *b.ordner / (std::string(sprache) + ".lproj");
    std::error_code fehler;
    // An existing language folder decides alone: a key missing there is not looked up in the
    // catalogue.
    if (std::filesystem::is_directory(lproj, fehler)) return ausOrdner(lproj, key);
  }
  if (!b.gelesen) {
    // Set before the attempt, so a missing or malformed catalogue is not read again at each call.
    b.gelesen = true;
    if (b.ordner) {
      if (auto inhalt = liesDatei(*b.ordner / "Localizable.xcstrings")) b.katalog = liesKatalog(*inhalt);
    } else {
      b.katalog = liesKatalog(texte().json());
    }
  }
  if (!b.katalog) return std::nullopt;
  auto eintrag = b.katalog->find(key);
  if (eintrag == b.katalog->end()) return std::nullopt;
  // Matches the code exactly: "pt-BR" does not fall back to "pt". An empty text found here is
  // returned, whereas the folder table treats one as missing.
  auto text = eintrag->second.find(std::string(sprache));
  if (text == eintrag->second.end()) return std::nullopt;
  return text->second;
}

// Switches the source; with no folder, lookups use the catalogue from `texte()`. Flag and
// catalogue are reset under the same lock, otherwise the next lookup would answer from the
// previous source.
void setzeBuendel(std::optional<std::filesystem::path> ordner) {
  auto& b = buendel();
  std::lock_guard lock(b.sperre);
  b.ordner = std::move(ordner);
  b.gelesen = false;
  b.katalog.reset();
}

}  // namespace mavo::client::Genrename
