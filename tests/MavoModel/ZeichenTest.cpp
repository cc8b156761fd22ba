// The grapheme walk and the blank-only trim of the text rules.
#include <gtest/gtest.h>

#include "MavoModel/Text.hpp"

using namespace mavo::model;

TEST(TextZeichen, Graphemgrenzen) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(text::zeichen(""), V{});
  EXPECT_EQ(text::zeichen("e\u0301x"), (V{"e\u0301", "x"}));
  EXPECT_EQ(text::zeichen("\r\na"), (V{"\r\n", "a"}));
  EXPECT_EQ(text::zeichen("\U0001F1E9\U0001F1EA!"), (V{"\U0001F1E9\U0001F1EA", "!"}));  // one flag
  // Invalid bytes neither crash nor vanish: the pieces still cover the whole text.
  const std::string kaputt = "a\xFF\xC3(b";
  std::string zusammen;
  for (auto z : text::zeichen(kaputt)) zusammen += z;
  EXPECT_EQ(zusammen, kaputt);
}

TEST(TextZeichen, DruckbareKennungen) {
  const std::vector<std::pair<std::string, std::string>> faelle{
      {"A_AAC", "A_AAC"},
      {"V_MS/VFW/FOURCC", "V_MS/VFW/FOURCC"},
      {std::string("A_\xC3") + "AC", "A_\\xC3AC"},                    // a byte no UTF-8 text may hold there
      {std::string("A_\x01") + "AC", "A_\\x01AC"},                    // a control character
      {std::string("A_\xEF\xBF\xBD") + "AC", "A_\\xEF\\xBF\\xBDAC"},  // a reader's replacement character
      {"DIV\n", "DIV\\x0A"},
      {std::string("DX\0\x7F", 4), "DX\\x00\\x7F"},
      {"a\\b", "a\\x5Cb"},  // the backslash itself, so that an escape always means a byte
      {"", ""},
  };
  for (const auto& [roh, text] : faelle) EXPECT_EQ(text::druckbar(roh), text) << text;
}

TEST(TextZeichen, NurLeerzeichenGetrimmt) {
  EXPECT_EQ(text::ohneRandLeerzeichen("\t \u00A0a b\u3000 "), "a b");
  EXPECT_EQ(text::ohneRandLeerzeichen("\na\n"), "\na\n");
  EXPECT_EQ(text::ohneRandLeerzeichen("   "), "");
}
