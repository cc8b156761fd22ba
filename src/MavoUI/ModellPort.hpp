// `ModellPort`: what the onboarding views use of the client model, and nothing more. The application's
// client-model adaptor implements it; every result comes back by callback on the interface's thread, and a
// callback may arrive after its caller has gone (callers guard themselves).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "MavoModel/Settings.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoQuellen/QuellenEintrag.hpp"

namespace mavo::ui {

class ModellPort {
 public:
  virtual ~ModellPort() = default;

  // Whether the search for libraries on the local network can run (false while Avahi cannot be reached),
  // and its change notification.
  virtual bool heimnetzErlaubt() const = 0;
  virtual plattform::Beobachtung beobachteHeimnetzErlaubt(std::function<void()> meldung) = 0;
  // Restarts the search when it is recorded as impossible; nothing otherwise.
  virtual void sucheNachErlaubnisNeu() = 0;

  // Tries a library at a typed host; success or failure shows in the model's status. `fertig` runs on the
  // interface's thread once the attempt has ended.
  virtual void addManualAddress(const std::string& host, int port, std::function<void()> fertig) = 0;

  // Whether the demo library travels with the program.
  virtual bool vorfuehrungVorhanden() const = 0;
  // Switches to a source in device mode; the outcome shows in the model's status.
  virtual void waehleQuelle(const quellen::QuellenEintrag& eintrag, std::optional<std::string> tmdbToken) = 0;

  // The connected library's settings; none without a library or when the request fails.
  virtual void librarySettings(std::function<void(std::optional<model::LibrarySettings>)> ergebnis) = 0;
  // Hands a key to the library: "abgelegt", "abgelehnt" (status 400) or "fehlgeschlagen".
  virtual void storeOpenSubtitlesKey(const std::string& key, std::function<void(std::string)> ergebnis) = 0;
  virtual void storeSubDLKey(const std::string& key, std::function<void(std::string)> ergebnis) = 0;
};

}  // namespace mavo::ui
