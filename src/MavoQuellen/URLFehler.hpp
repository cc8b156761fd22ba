// The refusals of the network sources and the source factory: the URL-loading error codes they share.
#pragma once

#include <stdexcept>

namespace mavo::quellen {

enum class URLFehlerArt {
  badURL,                      // the address cannot be formed
  unsupportedURL,              // a scheme or kind the source cannot take
  fileDoesNotExist,            // the file or folder is not there
  userAuthenticationRequired,  // the server refused the credentials (401, 403)
  badServerResponse,           // any other answer that was not expected
};

// Carries only the case: no address, user name or server text, so that no secret can end up in a message.
class URLFehler : public std::runtime_error {
 public:
  explicit URLFehler(URLFehlerArt art);
  URLFehlerArt art() const noexcept { return art_; }

 private:
  URLFehlerArt art_;
};

}  // namespace mavo::quellen
