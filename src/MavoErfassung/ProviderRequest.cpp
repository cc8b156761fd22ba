// The providers' request routine: every try is a fresh GET; 5xx, 429 and transport failures are retried after
// 1 s and 3 s, 429 first waits what the service asks (at most 10 s), a cancellation ends everything at once.
#include "MavoErfassung/ProviderRequest.hpp"

#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "MavoModel/Text.hpp"

namespace mavo::erfassung {

namespace {

using namespace std::chrono_literals;

std::string beschreibung(std::int64_t status) {
  if (status == 429) return "Der Anbieter drosselt gerade (429).";
  return "Der Anbieter antwortete mit " + std::to_string(status) + ".";
}

// Seconds as a wait; not-a-number counts as unreadable, everything else is clamped to 0 … 10 s.
std::chrono::nanoseconds drosselwartezeit(const std::optional<std::string>& feld) {
  constexpr double standard = 2, hoechstens = 10;
  double sekunden = standard;
  if (feld) {
    if (auto zahl = model::text::kommazahl(*feld); zahl && !std::isnan(*zahl)) sekunden = *zahl;
  }
  if (sekunden > hoechstens) sekunden = hoechstens;
  if (!(sekunden > 0)) return 0ns;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(sekunden));
}

std::chrono::milliseconds frist(double sekunden) {
  if (!(sekunden > 0)) return 0ms;  // no limit
  if (sekunden > 1e9) sekunden = 1e9;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(sekunden * 1000)));
}

}  // namespace

MetadataError::MetadataError(Fall fall, std::string text, std::string url, std::int64_t status)
    : std::runtime_error(std::move(text)), fall_(fall), url_(std::move(url)), status_(status) {}

MetadataError MetadataError::imageUnavailable(std::string url) {
  std::string text = "Bild nicht abrufbar: " + url;
  return MetadataError(Fall::imageUnavailable, std::move(text), std::move(url), 0);
}

MetadataError MetadataError::dienstAntwortetNicht(std::int64_t status) {
  return MetadataError(Fall::dienstAntwortetNicht, beschreibung(status), {}, status);
}

MetadataError MetadataError::keinBild() {
  return MetadataError(Fall::keinBild, "Die Antwort war kein Bild.", {}, 0);
}

bool MetadataError::istVoruebergehend() const noexcept {
  return fall_ == Fall::dienstAntwortetNicht && (status_ == 429 || status_ >= 500);
}

void schlafe(std::chrono::nanoseconds dauer, std::stop_token halt) {
  if (dauer <= 0ns) return;
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  // steady_clock underneath: the wait does not move with the wall clock.
  cv.wait_for(lock, halt, dauer, [] { return false; });
}

std::optional<std::string> ProviderRequest::hole(const std::string& url, plattform::HttpClient& session,
                                                 double timeout, const Kopf& header, std::stop_token halt,
                                                 const Warten& warten) {
  using plattform::HttpFehler;
  using plattform::HttpFehlerArt;
  const Warten& wartend = warten ? warten : Warten(schlafe);
  for (int fehlversuche = 0;;) {
    plattform::HttpAnfrage anfrage;
    anfrage.url = url;
    anfrage.verbindungsfrist = frist(timeout);
    anfrage.leerlauffrist = frist(timeout);
    anfrage.hoechstgroesse = hoechstgroesse;
    for (const auto& [name, wert] : header) anfrage.setzeKopfzeile(name, wert);

    std::exception_ptr fehler;
    try {
      auto antwort = session.sende(anfrage, halt);
      const int status = antwort.status;
      if (status == 200) return std::move(antwort.koerper);
      if (status == 404) return std::nullopt;
      if (status == 429) {
        if (auto dauer = drosselwartezeit(antwort.kopfzeile("Retry-After")); dauer > 0ns)
          wartend(dauer, halt);
        fehler = std::make_exception_ptr(MetadataError::dienstAntwortetNicht(429));
      } else if (status >= 500 && status <= 599) {
        fehler = std::make_exception_ptr(MetadataError::dienstAntwortetNicht(status));
      } else {
        throw MetadataError::dienstAntwortetNicht(status);
      }
    } catch (const HttpFehler& f) {
      if (f.art() == HttpFehlerArt::abgebrochen) throw;
      // An answer that is not HTTP (or an address that cannot give one) is no failure in transit.
      if (f.art() == HttpFehlerArt::protokollNichtErlaubt || f.art() == HttpFehlerArt::keinHttp)
        throw MetadataError::dienstAntwortetNicht(-1);
      fehler = std::current_exception();
    }
    if (++fehlversuche >= 3) std::rethrow_exception(fehler);
    // A cancelled wait just ends; the next try then reports the cancellation without sending anything.
    wartend(fehlversuche == 1 ? std::chrono::nanoseconds(1s) : std::chrono::nanoseconds(3s), halt);
  }
}

}  // namespace mavo::erfassung
