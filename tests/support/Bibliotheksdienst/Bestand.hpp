// What the stand-in library service holds and how it answers each request of its API: generated items,
// watch state, settings, keys, source folders, invitations and online subtitles, all in memory.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Invitation.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoModel/Settings.hpp"

namespace mavo::test {

struct Antwort {
  int status = 200;
  std::string koerper;
  std::string typ = "application/json";
};

using Abfrage = std::multimap<std::string, std::string>;

class Bestand {
 public:
  Bestand(model::LibraryID id, std::string name, std::int64_t anzahl);

  // `segmente` are the decoded segments of the path after the leading "/".
  Antwort beantworte(const std::string& methode, const std::vector<std::string>& segmente,
                     const Abfrage& abfrage, const std::string& koerper);

  std::vector<model::MediaItem> items() const;
  // The item is there and not hidden.
  bool hat(const std::string& id) const;
  // No page holds more than this many items (at least 1).
  void begrenzeSeiten(std::int64_t hoechstens);

 private:
  Antwort hallo() const;
  Antwort uebersicht() const;
  Antwort seite(const Abfrage& abfrage) const;
  Antwort fortschrittMelden(const std::string& id, const Abfrage& abfrage);
  Antwort weiterSehen() const;
  Antwort einstellungen() const;
  Antwort fakten();
  Antwort schluessel(const std::string& welcher, const std::string& koerper);
  Antwort fundortAufnehmen(const Abfrage& abfrage);
  Antwort netzUntertitel(const std::string& methode, const std::string& id, const Abfrage& abfrage) const;
  Antwort einladung(const std::string& methode, const Abfrage& abfrage);
  void merkeSerienSchluessel();
  bool sichtbar(const std::string& id) const;
  const model::MediaItem* item(const std::string& id) const;

  const model::LibraryID id_;
  const std::string name_;
  const model::Uuid instanz_;
  mutable std::mutex sperre_;
  std::vector<model::MediaItem> items_;
  std::vector<std::string> itemTexte_;  // each item's JSON, made once
  std::vector<std::string> serienSchluessel_;  // each item's series key, empty for a film
  std::string faktenText_;                     // the facts' answer as of faktenRevision_
  std::int64_t faktenRevision_ = 0;
  std::unordered_map<std::string, std::size_t> index_;
  std::set<std::string> versteckt_;
  std::map<std::string, model::PlaybackProgress> fortschritt_;
  std::map<std::string, double> zuletzt_;  // seconds since 1970
  std::map<std::string, double> gesehen_;  // marked as watched: fraction 1
  model::LibrarySettings settings_;
  std::map<std::string, model::Invitation> einladungen_;
  std::int64_t revision_ = 1;
  std::int64_t seitengrenze_ = 5000;
};

}  // namespace mavo::test
