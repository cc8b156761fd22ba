// The WebDAV source: addresses of relative paths, the PROPFIND listing and its reply, the walk over the
// folders, ranged reads and side files.
#include "MavoQuellen/WebDAVQuelle.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "MavoModel/NatuerlicheOrdnung.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoQuellen/Pfadendung.hpp"

namespace mavo::quellen {

namespace {

// Asks for exactly the four properties that MultistatusLeser evaluates; a new one has to be added
// in both places.
constexpr std::string_view propfindKoerper =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop>\n"
    "<d:resourcetype/><d:getcontentlength/><d:getlastmodified/><d:displayname/>\n"
    "</d:prop></d:propfind>";

// An absolute URL split into what comes before its path, the path, and the query or fragment after it.
struct Url {
  // The three views refer to the caller's text and must not outlive it. Joined in order they give
  // the whole address again.
  std::string_view vorPfad;
  std::string_view pfad;
  std::string_view rest;
};

std::optional<Url> zerlege(std::string_view url) {
  auto doppelpunkt = url.find("://");
  if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) return std::nullopt;
  for (std::size_t i = 0; i < doppelpunkt; ++i) {
    char c = url[i];
    bool erlaubt =
        std::isalpha(static_cast<unsigned char>(c)) ||
        (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!erlaubt) return std::nullopt;
  }
  auto pfadAnfang = url.find_first_of("/?#", doppelpunkt + 3);
  if (pfadAnfang == std::string_view::npos) pfadAnfang = url.size();
  auto restAnfang = url.find_first_of("?#", pfadAnfang);
  if (restAnfang == std::string_view::npos) restAnfang = url.size();
  return Url{url.substr(0, pfadAnfang), url.substr(pfadAnfang, restAnfang - pfadAnfang),
             url.substr(restAnfang)};
}

// Checks more than the bit patterns, because a decoded path goes on to functions that work on
// characters. The bytes C3 BC give 0xFC and pass; C0 AF would give 0x2F in two bytes and fails as
// overlong.
bool istUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // n is the number of continuation bytes the lead byte announces; 0 means it cannot begin a
    // character.
    std::size_t n = (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 0;
    if (n == 0 || i + n >= s.size()) return false;
    std::uint32_t cp = b & (0x3Fu >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      auto f = static_cast<unsigned char>(s[i + k]);
      if ((f & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (f & 0x3Fu);
    }
    static constexpr std::uint32_t kleinste[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms by the smallest value for each length, then values past Unicode's end
    // and surrogates.
    if (cp < kleinste[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Percent-escapes decoded; nothing for a "%" without two hex digits or bytes that are no UTF-8.
std::optional<std::string> dekodiert(std::string_view text) {
  std::string aus;
  aus.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      aus += text[i];
      continue;
    }
    // Both digits must still be there: "%4" at the end of the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    int hoch = plattform::hexwert(text[i + 1]);
    int tief = plattform::hexwert(text[i + 2]);
    if (hoch < 0 || tief < 0) return std::nullopt;
    aus += static_cast<char>(hoch * 16 + tief);
    i += 2;
  }
  // Checked after decoding, since one character may be spread over several escapes.
  if (!istUtf8(aus)) return std::nullopt;
  return aus;
}

// Whether an href would pass as a URL: an absolute URL or an absolute path, in characters a URL may hold.
bool istUrl(std::string_view href) {
  if (!href.starts_with('/') && !zerlege(href)) return false;
  for (std::size_t i = 0; i < href.size(); ++i) {
    auto b = static_cast<unsigned char>(href[i]);
    if (b <= 0x20 || b >= 0x7F || std::string_view("\"<>\\^`{|}").find(href[i]) != std::string_view::npos)
      return false;
    if (href[i] == '%' &&
        (i + 2 >= href.size() || plattform::hexwert(href[i + 1]) < 0 || plattform::hexwert(href[i + 2]) < 0))
      return false;
  }
  return true;
}

// Looks at whole segments, so "a..b" is allowed and "a/../b" is not.
bool hatPunktsegment(std::string_view pfad) {
  auto teile = plattform::stuecke(pfad, '/');
  return std::any_of(teile.begin(), teile.end(), [](auto s) { return s == "." || s == ".."; });
}

// `url` with the segments of `pfad` appended to its path, each percent-encoded.
std::string angehaengt(std::string_view url, std::string_view pfad) {
  auto teile = plattform::stuecke(pfad, '/');
  // An empty path leaves the address as it is, including a slash at its end.
  if (teile.empty()) return std::string(url);
  std::string zusatz;
  for (auto s : teile) zusatz += "/" + plattform::prozentkodiert(s);
  auto zerlegt = zerlege(url);
  if (!zerlegt) {
    // An address that cannot be split is extended as plain text, without regard to a query or
    // fragment.
    std::string aus(url);
    while (aus.ends_with('/')) aus.pop_back();
    return aus + zusatz;
  }
  std::string neuerPfad(zerlegt->pfad);
  if (neuerPfad.ends_with('/')) neuerPfad.pop_back();
  return std::string(zerlegt->vorPfad) + neuerPfad + zusatz + std::string(zerlegt->rest);
}

// "/Serien/X/" and "Serien//X" name the folder "Serien/X": the form the listing's own paths have.
std::string normalisiert(std::string_view pfad) {
  std::string aus;
  for (auto s : plattform::stuecke(pfad, '/')) {
    if (!aus.empty()) aus += '/';
    aus.append(s);
  }
  return aus;
}

std::string letztesSegment(std::string_view pfad) {
  auto teile = plattform::stuecke(pfad, '/');
  return teile.empty() ? std::string() : std::string(teile.back());
}

}  // namespace

// The share's folder becomes part of the base address, and the paths of all later calls are
// relative to it. Without a given name the source is called after the address's host, or after the
// whole address when no host can be read from it.
WebDAVQuelle::WebDAVQuelle(std::string adresse, std::string_view pfad, std::string_view benutzer,
                           std::string_view kennwort, std::string name)
    : basis_(angehaengt(adresse, pfad)), zugriff_(HTTPZugriff::basic(benutzer, kennwort)) {
  name_ = !name.empty() ? std::move(name) : plattform::hostDerAdresse(adresse).value_or(adresse);
}

std::string WebDAVQuelle::adresseVon(std::string_view pfad) const {
  // Paths come from the server's listing; a dot segment would lead the request out of the share.
  if (hatPunktsegment(pfad)) throw URLFehler(URLFehlerArt::badURL);
  return angehaengt(basis_, pfad);
}

// Lists one folder with a single request. `unter` is relative to the base and may carry extra
// slashes: parse() gets the normalised form, by which it recognises the folder's own entry.
std::vector<WebDAVQuelle::Eintrag> WebDAVQuelle::eintraege(const std::string& unter, std::stop_token halt) {
  auto anfrage = zugriff_.anfrage(adresseVon(unter), "PROPFIND");
  // Depth 1 asks for the folder and its direct children; filme() goes deeper by itself, where it
  // can keep its limits.
  anfrage.setzeKopfzeile("Depth", "1");
  anfrage.setzeKopfzeile("Content-Type", "application/xml");
  anfrage.koerper = std::string(propfindKoerper);
  anfrage.hoechstgroesse = hoechstensAntwort;
  plattform::HttpAntwort antwort;
  try {
    antwort = zugriff_.sende(anfrage, std::move(halt));
  } catch (const plattform::HttpFehler& f) {
    // A reply over the size limit is reported as an unexpected answer; other transport errors pass
    // through unchanged.
    if (f.art() == plattform::HttpFehlerArt::zuGross) throw URLFehler(URLFehlerArt::badServerResponse);
    throw;
  }
  // 207 is the WebDAV status for a multistatus reply; even a plain 200 counts as unexpected.
  if (antwort.status == 207) {
    bool zuTief = false;
    auto eintraege = parse(antwort.koerper, basis_, normalisiert(unter), &zuTief);
    // A reply built to exhaust its reader is no listing to go on with.
    if (zuTief) throw URLFehler(URLFehlerArt::badServerResponse);
    return eintraege;
  }
  if (antwort.status == 401 || antwort.status == 403)
    throw URLFehler(URLFehlerArt::userAuthenticationRequired);
  throw URLFehler(URLFehlerArt::badServerResponse);
}

std::vector<WebDAVQuelle::Eintrag> WebDAVQuelle::parse(std::string_view koerper, std::string_view basis,
                                                       std::string_view verlangt, bool* zuTief) {
  MultistatusLeser leser;
  leser.lies(koerper);
  if (zuTief) *zuTief = leser.zuTief;

  std::string basispfad;
  if (auto teile = zerlege(basis)) {
    // A base path that cannot be decoded is compared as it stands.
    basispfad = dekodiert(teile->pfad).value_or(std::string(teile->pfad));
    if (basispfad.ends_with('/')) basispfad.pop_back();
  }
  // The prefix is compared by user-perceived characters, so that a base path and a path written in another
  // normalisation form still match, and the rest keeps the server's own bytes.
  const std::size_t basisZeichen = model::text::zeichen(basispfad).size();
  const std::string basisNfc = model::text::nfc(basispfad);

  std::vector<Eintrag> eintraege;
  for (const auto& antwort : leser.antworten) {
    // A response without an address cannot be requested later, so it is dropped.
    if (!antwort.href) continue;
    const std::string& href = *antwort.href;
    std::string pfadtext = href;
    // Some hrefs arrive unescaped, with spaces or umlauts. Those are not split as a URL but taken
    // as a path in full, "?" and "#" included.
    if (istUrl(href)) {
      auto teile = zerlege(href);
      pfadtext =
          std::string(teile ? teile->pfad : std::string_view(href).substr(0, href.find_first_of("?#")));
    }
    std::string pfad = dekodiert(pfadtext).value_or(href);
    // Folders are usually reported with a slash at the end, which would spoil the comparison with
    // `verlangt` and the last segment.
    if (pfad.ends_with('/')) pfad.pop_back();

    auto zeichen = model::text::zeichen(pfad);
    if (zeichen.size() < basisZeichen) continue;
    std::size_t praefixLaenge = 0;
    // The end of the last base character, measured in bytes from the start of `pfad`. The byte
    // length of the base itself would not do: "ü" takes two bytes composed and three decomposed.
    if (basisZeichen > 0)
      praefixLaenge = static_cast<std::size_t>(zeichen[basisZeichen - 1].data() +
                                               zeichen[basisZeichen - 1].size() - pfad.data());
    if (model::text::nfc(std::string_view(pfad).substr(0, praefixLaenge)) != basisNfc) continue;
    std::string_view relativ = std::string_view(pfad).substr(praefixLaenge);
    // "/dav2/x" is not inside "/dav".
    if (!relativ.empty() && !relativ.starts_with('/') && praefixLaenge > 0) continue;
    if (relativ.starts_with('/')) relativ.remove_prefix(1);
    // A reply of depth 1 also contains the listed folder. Were it kept, filme() would put the same
    // folder on its stack again.
    if (relativ.empty() || model::text::gleich(relativ, verlangt)) continue;
    // adresseVon() would throw on such a path; leaving it out here keeps one odd entry from ending
    // the whole walk.
    if (hatPunktsegment(relativ)) continue;

    Eintrag e;
    e.pfad = std::string(relativ);
    e.name = antwort.anzeigename ? *antwort.anzeigename : letztesSegment(relativ);
    e.ordner = antwort.ordner;
    e.groesse = antwort.groesse;
    e.geaendert = antwort.geaendert;
    eintraege.push_back(std::move(e));
  }
  return eintraege;
}

// Lists the base folder and drops the result: a wrong address or refused credentials show up here
// by the exception, before any film is looked for.
void WebDAVQuelle::oeffne(std::stop_token halt) {
  eintraege(std::string(), std::move(halt));
}

// Walks the folders with a stack instead of recursion, one request per folder. An exception from
// any listing ends the walk, and the films found so far are lost with it. The result is sorted by
// path unless one of the two size limits was reached.
std::vector<Fund> WebDAVQuelle::filme(const std::string& pfad, std::stop_token halt) {
  struct Ordner {
    std::string pfad;
    int tiefe;
  };
  std::vector<Ordner> stapel{{normalisiert(pfad), 0}};
  std::vector<Fund> funde;
  std::size_t gelistet = 0;
  bool begrenzt = false;
  while (!stapel.empty()) {
    Ordner ordner = std::move(stapel.back());
    stapel.pop_back();
    ++gelistet;
    for (auto& e : eintraege(ordner.pfad, halt)) {
      if (e.ordner) {
        // Folders at the greatest depth are still listed, but not their subfolders. This alone
        // does not count as cut short, so the result is sorted.
        if (ordner.tiefe >= hoechsteTiefe) continue;
        // Counts folders already listed, the current one included, plus those waiting. With a
        // limit of 3, the root accepts two subfolders (1 and 2 are below 3) and refuses the third,
        // so no more than 3 requests are made.
        if (gelistet + stapel.size() >= hoechstensOrdner) {
          begrenzt = true;
          continue;
        }
        stapel.push_back({std::move(e.pfad), ordner.tiefe + 1});
      } else if (filmendungen().contains(kleineEndung(e.name))) {
        funde.emplace_back(std::move(e.pfad), std::move(e.name), std::nullopt, e.groesse, e.geaendert);
      }
      // A share this large is handed over as found, without the cost of sorting it.
      if (funde.size() >= hoechstensFunde) return funde;
    }
  }
  // So is a share with more folders than a walk lists.
  if (begrenzt) return funde;
  // Each sort key is computed once and paired with its index, instead of twice in each comparison.
  // Paths with equal keys keep the order in which they were found.
  std::vector<std::pair<std::string, std::size_t>> schluessel;
  schluessel.reserve(funde.size());
  for (std::size_t i = 0; i < funde.size(); ++i)
    schluessel.emplace_back(model::text::natuerlicherSchluessel(funde[i].pfad), i);
  std::stable_sort(schluessel.begin(), schluessel.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Fund> sortiert;
  sortiert.reserve(funde.size());
  // Each index occurs once, so no find is moved from twice.
  for (const auto& [_, i] : schluessel) sortiert.push_back(std::move(funde[i]));
  return sortiert;
}

remux::Bytes WebDAVQuelle::daten(const std::string& pfad, Bereich bereich, std::stop_token halt) {
  // adresseVon() refuses dot segments before anything is sent.
  return zugriff_.lies(adresseVon(pfad), bereich, std::move(halt));
}

// Lists the film's own folder again and keeps the files that istNebendatei() matches to the film's
// name.
std::vector<Fund> WebDAVQuelle::nebendateien(const Fund& fund, std::stop_token halt) {
  auto schnitt = fund.pfad.rfind('/');
  // A film without "/" in its path lies directly in the base folder, which the empty path names.
  const std::string ordner = schnitt == std::string::npos ? std::string() : fund.pfad.substr(0, schnitt);
  std::vector<Fund> funde;
  for (auto& e : eintraege(ordner, std::move(halt))) {
    if (e.ordner || !istNebendatei(e.name, fund.name)) continue;
    // Taken before the name is moved into the find below.
    auto endung = kleineEndung(e.name);
    funde.emplace_back(std::move(e.pfad), std::move(e.name), std::move(endung), e.groesse, e.geaendert,
                       Eignung::ungeprueft());
  }
  return funde;
}

}  // namespace mavo::quellen
