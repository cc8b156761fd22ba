// HTTP access of the network sources on the platform client: Basic authorisation, ranged reads that stream
// and stop, and the size from a HEAD answer.
#include "MavoQuellen/HTTPZugriff.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::quellen {

namespace {

// A 206 body is handed back as sent, but never grows without bound.
constexpr std::uint64_t teilantwortGrenze = std::uint64_t{128} << 20;

}  // namespace

HTTPZugriff HTTPZugriff::basic(std::string_view benutzer, std::string_view kennwort) {
  HTTPZugriff zugriff;
  if (!benutzer.empty()) {
    std::string paar;
    paar.reserve(benutzer.size() + 1 + kennwort.size());
    paar.append(benutzer).append(":").append(kennwort);
    // The receiver splits the decoded pair at its first colon, so a password may itself contain
    // colons. An empty password still leaves the trailing colon.
    zugriff.kopfzeilen["Authorization"] = "Basic " + plattform::base64(paar);
  }
  return zugriff;
}

namespace {

// Takes the call as a callable so that sende() and sendeGestreamt() share one translation of
// errors. The bare rethrow passes every other HttpFehler on with its original type and kind.
template <class Senden>
plattform::HttpAntwort alsHttp(Senden senden) {
  try {
    return senden();
  } catch (const plattform::HttpFehler& f) {
    if (f.art() == plattform::HttpFehlerArt::keinHttp) throw URLFehler(URLFehlerArt::badServerResponse);
    throw;
  }
}

}  // namespace

plattform::HttpAntwort HTTPZugriff::sende(const plattform::HttpAnfrage& anfrage, std::stop_token halt) const {
  return alsHttp([&] { return sitzung->sende(anfrage, std::move(halt)); });
}

plattform::HttpAntwort HTTPZugriff::sendeGestreamt(const plattform::HttpAnfrage& anfrage,
                                                   const plattform::HttpClient::Empfaenger& empfaenger,
                                                   std::stop_token halt) const {
  return alsHttp([&] { return sitzung->sendeGestreamt(anfrage, empfaenger, std::move(halt)); });
}

plattform::HttpAnfrage HTTPZugriff::anfrage(const std::string& url, std::string_view methode) const {
  plattform::HttpAnfrage a;
  a.url = url;
  a.methode = std::string(methode);
  a.verbindungsfrist = zeitlimit;
  a.leerlauffrist = zeitlimit;
  a.gesamtfrist = std::chrono::milliseconds(0);
  a.umleitungenFolgen = true;
  a.nurEigeneLauscher = true;
  for (const auto& [name, wert] : kopfzeilen) a.setzeKopfzeile(name, wert);
  return a;
}

remux::Bytes HTTPZugriff::lies(const std::string& url, Bereich bereich, std::stop_token halt) const {
  // Also keeps the unsigned subtractions below from wrapping: with bis = 0, bis - 1 would become a
  // huge number.
  if (bereich.bis <= bereich.von) return {};
  auto a = anfrage(url, "GET");
  // HTTP ranges include their last byte, hence the minus one: [0, 100) is sent as "bytes=0-99".
  // The field goes on this one request, so kopfzeilen stays unchanged.
  a.setzeKopfzeile("Range", "bytes=" + std::to_string(bereich.von) + "-" + std::to_string(bereich.bis - 1));

  const std::uint64_t laenge = bereich.bis - bereich.von;
  std::vector<std::uint8_t> puffer;
  std::uint64_t gelesen = 0;  // bytes of a 200 body seen so far, kept or not
  bool zuGross = false;

  auto empfaenger = [&](const plattform::HttpAntwort& kopf, std::string_view stueck) {
    if (kopf.status == 206) {
      // The cap is the larger of the requested length and 128 MiB, so a long range can still
      // arrive whole. The check comes before the insert, so the buffer never exceeds it.
      if (puffer.size() + stueck.size() > std::max(laenge, teilantwortGrenze)) {
        zuGross = true;
        return false;
      }
      // Reserves at most 16 MiB up front; a longer range grows the buffer only as its bytes really
      // arrive.
      if (puffer.empty()) puffer.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(laenge, 16 << 20)));
      puffer.insert(puffer.end(), stueck.begin(), stueck.end());
      return true;
    }
    if (kopf.status == 200) {
      // The server sent the whole file: keep the slice of the range and stop once it is complete.
      const std::uint64_t anfang = gelesen;
      const std::uint64_t ende = gelesen + stueck.size();
      gelesen = ende;
      // Intersects this chunk with the range, both in file offsets. For [100, 200) and chunks of
      // 150 bytes, the first gives 100 to 150, the second 150 to 200, which is its own offsets 0
      // to 50; then 300 < 200 fails and reading stops. A file that ends early yields fewer bytes.
      const std::uint64_t von = std::max(anfang, bereich.von);
      const std::uint64_t bis = std::min(ende, bereich.bis);
      if (von < bis)
        puffer.insert(puffer.end(), stueck.begin() + static_cast<std::ptrdiff_t>(von - anfang),
                      stueck.begin() + static_cast<std::ptrdiff_t>(bis - anfang));
      return ende < bereich.bis;
    }
    return false;  // a refusal: its body is of no use
  };

  auto antwort = sendeGestreamt(a, empfaenger, std::move(halt));
  switch (antwort.status) {
    case 200:
    case 206:
      // Stopping at the cap leaves the status at 206, so only this flag tells a cut-off body from
      // a complete one.
      if (zuGross) throw plattform::HttpFehler(plattform::HttpFehlerArt::zuGross);
      return remux::Bytes(std::move(puffer));
    case 401:
    case 403:
      throw URLFehler(URLFehlerArt::userAuthenticationRequired);
    default:
      throw URLFehler(URLFehlerArt::badServerResponse);
  }
}

std::uint64_t HTTPZugriff::groesse(const std::string& url, std::stop_token halt) const {
  auto antwort = sende(anfrage(url, "HEAD"), std::move(halt));
  if (antwort.status < 100 || antwort.status >= 400) throw URLFehler(URLFehlerArt::badServerResponse);
  auto feld = antwort.kopfzeile("Content-Length");
  if (!feld) return 0;
  std::uint64_t wert = 0;
  auto [ende, fehler] = std::from_chars(feld->data(), feld->data() + feld->size(), wert);
  // The whole field must be digits: "123abc" or a number beyond 64 bits counts as undeclared.
  // Callers cannot tell that 0 from the size of an empty file.
  if (fehler != std::errc() || ende != feld->data() + feld->size()) return 0;
  return wert;
}

}  // namespace mavo::quellen
