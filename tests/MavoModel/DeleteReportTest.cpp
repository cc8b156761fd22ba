// The delete report's JSON form.
#include <gtest/gtest.h>

#include "MavoModel/DeleteReport.hpp"

using namespace mavo::model;

// Reads a delete report with its keys swapped and expects it written back with deleted first.
// Missing keys, text, fractions and null must each raise DecodingError.
TEST(DeleteReport, Json) {
  auto r = ausJsonText<DeleteReport>(R"({"failed":1,"deleted":4})");
  EXPECT_EQ(r, (DeleteReport{4, 1}));
  EXPECT_EQ(alsJsonText(r), R"({"deleted":4,"failed":1})");
  for (const char* s : {R"({"deleted":4})", R"({"deleted":4,"failed":"1"})", R"({"deleted":4.5,"failed":1})",
                        R"({"deleted":4,"failed":null})"})
    EXPECT_THROW(ausJsonText<DeleteReport>(s), DecodingError) << s;
}
