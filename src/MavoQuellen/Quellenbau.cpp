// The source factory's table of constructors, and the built-in WebDAV and Jellyfin constructors.
#include "MavoQuellen/Quellenbau.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "MavoPlattform/Adressteile.hpp"
#include "MavoQuellen/JellyfinQuelle.hpp"
#include "MavoQuellen/Schluesselbund.hpp"
#include "MavoQuellen/URLFehler.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"
#include "MavoQuellen/WebDAVQuelle.hpp"

namespace mavo::quellen {

namespace {

// Checked before the Secret Service is asked: an address that cannot be one never costs a secret lookup.
void pruefeAdresse(const std::string& adresse) {
  if (!plattform::adressteile(adresse)) throw URLFehler(URLFehlerArt::badURL);
}

std::shared_ptr<Quelle> webdav(const QuellenEintrag& e) {
  pruefeAdresse(e.adresse);
  const auto kennwort = Schluesselbund::kennwort(e.id).value_or(std::string());
  return std::make_shared<WebDAVQuelle>(e.adresse, e.pfad, e.benutzer, kennwort, e.name);
}

// The stored secret is the access token; the password stays empty.
std::shared_ptr<Quelle> jellyfin(const QuellenEintrag& e) {
  pruefeAdresse(e.adresse);
  auto schluessel = Schluesselbund::kennwort(e.id).value_or(std::string());
  return std::make_shared<JellyfinQuelle>(e.adresse, e.benutzer, std::string(), std::move(schluessel),
                                          e.name);
}

struct Tabelle {
  std::shared_mutex sperre;
  std::map<QuellenEintrag::Art, Quellenbau::Bauer> bauer{{QuellenEintrag::Art::webdav, webdav},
                                                         {QuellenEintrag::Art::jellyfin, jellyfin}};
};

Tabelle& tabelle() {
  static Tabelle t;
  return t;
}

}  // namespace

std::shared_ptr<Quelle> Quellenbau::quelle(const QuellenEintrag& eintrag) {
  if (eintrag.art == QuellenEintrag::Art::vorfuehrung) return vorfuehrung(eintrag);
  Bauer bauer;
  {
    std::shared_lock lesen(tabelle().sperre);
    const auto it = tabelle().bauer.find(eintrag.art);
    if (it != tabelle().bauer.end()) bauer = it->second;
  }
  // Called outside the lock: a constructor may take its time (the Secret Service) or register in turn.
  if (!bauer) throw URLFehler(URLFehlerArt::unsupportedURL);
  return bauer(eintrag);
}

void Quellenbau::registriere(QuellenEintrag::Art art, Bauer bauer) {
  std::unique_lock schreiben(tabelle().sperre);
  tabelle().bauer[art] = std::move(bauer);
}

std::shared_ptr<Quelle> Quellenbau::vorfuehrung(const QuellenEintrag& eintrag) {
  const auto ordner = Vorfuehrung::ordner();
  if (!ordner) throw URLFehler(URLFehlerArt::fileDoesNotExist);
  return std::make_shared<VorfuehrQuelle>(*ordner, eintrag.name);
}

}  // namespace mavo::quellen
