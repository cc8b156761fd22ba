// Found files, the film and side-file rules, the byte source of one found file and the playability check.
#include "MavoQuellen/Quelle.hpp"

#include <limits>

#include "MavoModel/Text.hpp"
#include "MavoQuellen/MP4Spuren.hpp"
#include "MavoQuellen/Pfadendung.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Untertitel.hpp"

namespace mavo::quellen {

Fund::Fund(std::string pfad_, std::string name_, std::optional<std::string> behaelter_,
           std::uint64_t groesse_, std::optional<Zeitpunkt> geaendert_, std::optional<Eignung> eignung_)
    : pfad(std::move(pfad_)),
      name(std::move(name_)),
      behaelter(behaelter_ ? std::move(*behaelter_) : kleineEndung(name)),
      groesse(groesse_),
      geaendert(geaendert_),
      eignung(eignung_ ? std::move(*eignung_) : Eignungspruefung::nachEndung("x." + behaelter)) {}

const std::set<std::string>& filmendungen() {
  static const std::set<std::string> s{"mkv",  "mp4", "m4v",  "avi", "divx", "mov", "ts",
                                       "m2ts", "mts", "webm", "wmv", "flv",  "mpg", "mpeg"};
  return s;
}

bool istNebendatei(std::string_view name, std::string_view film) {
  if (!remux::Untertitel::endungen().contains(kleineEndung(name))) return false;
  const std::string stamm = model::text::klein(ohnePfadendung(film));
  if (stamm.empty()) return false;
  return model::text::klein(name).starts_with(stamm);
}

std::vector<Fund> Quelle::nebendateien(const Fund& /*fund*/, std::stop_token /*halt*/) {
  return {};
}

std::vector<Fund> Quelle::filme(std::stop_token halt) {
  return filme(std::string(), std::move(halt));
}

Quellendatei Quelle::quelle(const Fund& fund) {
  return Quellendatei(shared_from_this(), fund.pfad, fund.groesse);
}

Eignung Quelle::pruefe(const Fund& fund) noexcept {
  if (fund.eignung != Eignung::ungeprueft()) return fund.eignung;
  try {
    if (remux::Behaelter::umpackbar().contains(fund.behaelter)) {
      // Borrowed for this call only, so the check works on a source that nothing shares yet.
      const Quellendatei datei(std::shared_ptr<Quelle>(std::shared_ptr<Quelle>(), this), fund.pfad,
                               fund.groesse);
      return Eignungspruefung::nachBehaelter(*remux::Behaelter::oeffne(datei, fund.behaelter));
    }
    const auto spuren = MP4Leser::spuren(fund.groesse, [&](std::uint64_t von, std::uint64_t bis) {
      return daten(fund.pfad, {von, bis}, {});
    });
    return Eignungspruefung::nachSpuren(spuren);
  } catch (...) {
    return Eignung::ungeprueft();
  }
}

remux::Bytes Quellendatei::lies(std::uint64_t von, std::uint64_t laenge) const {
  // Only an end that would wrap around is held at the largest offset; the source sees every other range.
  const std::uint64_t bis = laenge > std::numeric_limits<std::uint64_t>::max() - von
                                ? std::numeric_limits<std::uint64_t>::max()
                                : von + laenge;
  return quelle_->daten(pfad_, {von, bis}, {});
}

}  // namespace mavo::quellen
