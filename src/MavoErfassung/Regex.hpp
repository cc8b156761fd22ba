// Regular expressions in ICU syntax for the providers: a pattern compiled once, every match replaced.
#pragma once

#include <unicode/uversion.h>

#include <memory>
#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace mavo::erfassung::anbieter {

class Muster {
 public:
  explicit Muster(std::string_view muster, bool ohneFall = false);
  ~Muster();
  Muster(const Muster&) = delete;
  Muster& operator=(const Muster&) = delete;

  // Every match replaced by `ersatz` (taken literally).
  std::string ersetzeAlle(std::string_view text, std::string_view ersatz = {}) const;

 private:
  std::unique_ptr<icu::RegexPattern> muster_;
};

}  // namespace mavo::erfassung::anbieter
