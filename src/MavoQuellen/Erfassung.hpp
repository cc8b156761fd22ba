// What a cataloguing run of the on-device catalogue asks for besides its source: the series and film
// providers it builds, and the error that ends a cancelled run.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "MavoErfassung/MetadataProvider.hpp"

namespace mavo::quellen {

// How a run gets its providers: one series provider per run, and one film provider per run that has a token.
struct Erfassungsanbieter {
  std::function<std::unique_ptr<erfassung::SeriesMetadataProvider>()> serien;
  std::function<std::unique_ptr<erfassung::MovieMetadataProvider>(const std::string& token,
                                                                  const std::string& sprache)>
      filme;

  // TVmaze and TMDb on the process's shared HTTP client.
  static Erfassungsanbieter standard();
};

class ErfassungsFehler : public std::runtime_error {
 public:
  enum class Fall { abgebrochen };

  explicit ErfassungsFehler(Fall fall);
  Fall fall() const noexcept { return fall_; }

 private:
  Fall fall_;
};

}  // namespace mavo::quellen
