// The working state of one cataloguing run: the content it builds aside, the series table with every item's
// series key computed once, the providers, and the save points at which the catalogue takes the content over.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "MavoQuellen/Erfassung.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"

namespace mavo::quellen {

class Erfassungslauf {
 public:
  static constexpr std::chrono::seconds schreibabstand{2};

  using Melder = std::function<void(const Geraetekatalog::Fortschritt&)>;

  Erfassungslauf(Geraetekatalog& katalog, std::string volumeName, std::optional<std::string> tmdbToken,
                 std::string sprache, Melder fortschritt, std::stop_token halt,
                 const Erfassungsanbieter& anbieter);

  // Lists `quelle` and catalogues it. Throws the listing's error, or ErfassungsFehler::abgebrochen once the
  // stop token is triggered (after the call in progress; the work so far is saved without a stamp).
  void fuehreAus(Quelle& quelle);

 private:
  using Inhalt = Geraetekatalog::Inhalt;
  using Schritt = Geraetekatalog::Fortschritt::Schritt;

  void melde(Schritt schritt, std::size_t erledigt, std::size_t gesamt) const;
  void baueItems(const std::vector<Fund>& funde);
  void serienphase();
  // One series; true when something new was stored (a save point follows).
  bool serie(const std::string& key, const std::string& name, erfassung::SeriesMetadataProvider& anbieter);
  // Episode titles and genres of a series stored by an earlier run.
  void uebernimmSerie(const std::string& key, const model::SeriesDetails& details);
  void filmphase();
  // One film; true when it was looked up and found.
  bool film(std::size_t index, erfassung::MovieMetadataProvider& anbieter);
  void abschluss();

  // The artwork rule: download only when nothing lies at the target, write only more than 100 bytes.
  void bild(const std::optional<std::string>& url, const std::string& dateiname,
            const std::function<std::string(const std::string&, std::stop_token)>& lade);
  // After each call out: a triggered stop token ends the run.
  void pruefeAbbruch();
  // The catalogue takes over what changed since the last save point. The file is rewritten only when its
  // last write is older than `schreibabstand`: a whole rewrite per series would cost more than the run.
  void sicherungspunkt();
  // The whole new content, written at once (the end of the run, a cancellation).
  void letzterSicherungspunkt();

  Geraetekatalog& katalog_;
  std::string volumeName_;
  std::optional<std::string> token_;
  std::string sprache_;
  Melder fortschritt_;
  std::stop_token halt_;
  const Erfassungsanbieter& anbieter_;

  Inhalt neu_;
  bool ersterGesichert_ = false;
  std::chrono::steady_clock::time_point geschrieben_;
  // Changed since the last save point: item indices, series keys, film ids.
  std::vector<std::size_t> offeneItems_;
  std::vector<std::string> offeneSerien_;
  std::vector<std::string> offeneFilme_;
  // Per item: its series key (episodes only), computed once.
  std::vector<std::optional<std::string>> serienschluessel_;
  // Series key -> item indices, in item order.
  std::map<std::string, std::vector<std::size_t>> serienItems_;
  // Series key -> name of its last episode item.
  std::map<std::string, std::string> serienNamen_;
};

}  // namespace mavo::quellen
