// Tests of the shared byte-text helpers and the URL parts reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::plattform {
namespace {

TEST(Base64, RundreiseUndStrengeLesart) {
  // Lengths 0 to 39 cover the empty string and each remainder by three, so texts with no, one and
  // two padding signs all make the round trip.
  for (std::size_t n = 0; n < 40; ++n) {
    std::string d(n, '\0');
    // From i = 4 on (4 * 37 + 11 = 159) bytes above 127 occur too, so a sign-extended char would
    // show up here.
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>(i * 37 + 11);
    const auto text = base64(d);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(ausBase64(text), d);
  }
  EXPECT_EQ(base64(std::string_view("ich:")), "aWNoOg==");
  // 32 bytes are ten groups of three and two bytes left over: eleven groups of four signs, 44 in
  // all.
  EXPECT_EQ(base64(std::string(32, '\0')).size(), 44u);
  // Refused are lengths that are no multiple of four, padding anywhere but at the end, three
  // padding signs, line breaks and the URL alphabet's '-' and '_'.
  for (std::string_view falsch : {"A", "AB=", "A===", "AB=C", "AB==AAAA", "AB\nC", "AB-_", "=AAA", "AAA"})
    EXPECT_FALSE(ausBase64(falsch)) << falsch;
}

TEST(Zeichenkette, StueckeHexUndKleinschreibung) {
  EXPECT_EQ(stuecke("/a//b/", '/'), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(stuecke("10.0.1.5", '.'), (std::vector<std::string_view>{"10", "0", "1", "5"}));
  EXPECT_TRUE(stuecke("", '/').empty());
  // The length is given because the literal holds a zero byte, at which a view made from the
  // pointer alone would end.
  EXPECT_EQ(hexKlein(std::string_view("\x00\xab\xff", 3)), "00abff");
  EXPECT_EQ(asciiKlein("ÄBC-Xy"), "Äbc-xy");
  EXPECT_EQ(hexwert('F'), 15);
  EXPECT_EQ(hexwert('g'), -1);
}

TEST(Adressteile, HostWieGeschriebenSchemaUndPort) {
  struct Fall {
    std::string url;
    std::optional<std::string> host;
    std::string schema, port;
  };
  for (const auto& f : std::vector<Fall>{
           {"http://nas.local/dav", "nas.local", "http", "80"},
           {"HTTPS://Ich:pw@NAS:8443/x?y#z", "NAS", "https", "8443"},
           {"http://[fe80::1%25eth0]:8096/", "fe80::1%25eth0", "http", "8096"},
           {"http://10.1/", "10.1", "http", "80"},
           {"smb://nas/Filme", "nas", "smb", "445"},
           {"nas", std::nullopt, "", ""},
           {"http:///pfad", std::nullopt, "", ""},
           {"http://nas/mit leerzeichen", std::nullopt, "", ""},
           {"http://", std::nullopt, "", ""},
       }) {
    // The host keeps its case and its escaped zone, but loses user, password and brackets; a port
    // not written comes from the scheme, such as 445 for smb.
    auto teile = adressteile(f.url);
    ASSERT_EQ(teile.has_value(), f.host.has_value()) << f.url;
    EXPECT_EQ(hostDerAdresse(f.url), f.host) << f.url;
    if (!teile) continue;
    EXPECT_EQ(teile->schema, f.schema) << f.url;
    EXPECT_EQ(teile->port, f.port) << f.url;
  }
  EXPECT_EQ(schemaDerAdresse("FILE:///etc/passwd"), "file");
  EXPECT_EQ(aufgeloesteAdresse("https://bild.test/a/b.jpg", "../c.jpg"), "https://bild.test/c.jpg");
  EXPECT_EQ(aufgeloesteAdresse("https://bild.test/a/b.jpg", "http://anders.test/x"), "http://anders.test/x");
}

}  // namespace
}  // namespace mavo::plattform
