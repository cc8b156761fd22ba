// The source factory: turns a configured entry into a source that is ready to be opened, with its secret
// from the Secret Service. WebDAV and Jellyfin are built in; other kinds can be registered.
#pragma once

#include <functional>
#include <memory>

#include "MavoQuellen/Quelle.hpp"
#include "MavoQuellen/QuellenEintrag.hpp"

namespace mavo::quellen {

// Failures are URLFehler: badURL (the address is not an absolute URL with a host), unsupportedURL (no
// constructor for the kind; SMB here), fileDoesNotExist (no demo folder). A constructor's own error reaches
// the caller unchanged. Safe to call from several threads, registrations included.
class Quellenbau {
 public:
  Quellenbau() = delete;

  using Bauer = std::function<std::shared_ptr<Quelle>(const QuellenEintrag&)>;

  // The demo entry gives the demo source, whatever is registered; every other kind its constructor's
  // source. Nothing is opened, and no network is touched.
  static std::shared_ptr<Quelle> quelle(const QuellenEintrag& eintrag);
  // Puts `bauer` in place for `art`, replacing any constructor before it, the built-in ones too.
  static void registriere(QuellenEintrag::Art art, Bauer bauer);
  // The demo source over the shipped demo folder, named by the entry's name. Needs no secret.
  static std::shared_ptr<Quelle> vorfuehrung(const QuellenEintrag& eintrag);
};

}  // namespace mavo::quellen
