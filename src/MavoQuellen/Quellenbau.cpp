// The source factory's table of constructors, and the built-in WebDAV and Jellyfin constructors.
#include "MavoQuellen/Quellenbau.hpp"

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <shared_mutex>

#include "MavoQuellen/Adresse.hpp"
#include "MavoQuellen/JellyfinQuelle.hpp"
#include "MavoQuellen/Schluesselbund.hpp"
#include "MavoQuellen/URLFehler.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"
#include "MavoQuellen/WebDAVQuelle.hpp"

namespace mavo::quellen {

namespace {

struct UrlLoescher {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Checked before the Secret Service is asked: an address that cannot be one never costs a secret lookup.
void pruefeAdresse(const std::string& adresse) {
  std::unique_ptr<CURLU, UrlLoescher> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, adresse.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    throw URLFehler(URLFehlerArt::badURL);
  char* host = nullptr;
  const bool mitHost = curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
  curl_free(host);
  // curl reads "http:///pfad" as the host "pfad"; an address without an authority is no server address.
  if (!mitHost || !hostDerAdresse(adresse)) throw URLFehler(URLFehlerArt::badURL);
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
