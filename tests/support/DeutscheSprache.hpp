// Test fixture: ICU's default locale is German for the test's duration, as the user-facing texts expect.
#pragma once

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace mavo::test {

class DeutscheSprache : public ::testing::Test {
 protected:
  void SetUp() override {
    alt_ = icu::Locale::getDefault();
    UErrorCode f = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de"), f);
  }
  void TearDown() override {
    UErrorCode f = U_ZERO_ERROR;
    icu::Locale::setDefault(alt_, f);
  }

 private:
  icu::Locale alt_;
};

}  // namespace mavo::test
