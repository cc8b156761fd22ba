// The WebDAV source's reading of multistatus replies: hrefs in every form, the folder itself, the base
// path, lengths, dates, display names, malformed XML and documents that declare entities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MavoQuellen/WebDAVQuelle.hpp"

namespace mavo::quellen {
namespace {

using Eintrag = WebDAVQuelle::Eintrag;

// Builds one response element. The prefix goes before each tag name, so "" yields elements of the
// default namespace. href and prop go in unescaped, which lets a test pass percent escapes, raw
// blanks, entity references or nested properties.
std::string antwort(const std::string& href, const std::string& prop = "",
                    const std::string& praefix = "D:") {
  return "<" + praefix + "response><" + praefix + "href>" + href + "</" + praefix + "href><" + praefix +
         "propstat><" + praefix + "prop>" + prop + "</" + praefix + "prop></" + praefix + "propstat></" +
         praefix + "response>";
}

std::string multistatus(const std::vector<std::string>& antworten) {
  std::string xml = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
  for (const auto& a : antworten) xml += a;
  return xml + "</D:multistatus>";
}

std::vector<std::string> pfade(const std::vector<Eintrag>& eintraege) {
  std::vector<std::string> p;
  for (const auto& e : eintraege) p.push_back(e.pfad);
  return p;
}

TEST(WebDAVParse, OrdnerSelbstInJederFormAusgelassen) {
  // These are spellings of the requested folder: with and without the last slash, as path or
  // absolute address, with a host that lacks the base's port, and with an escaped letter ("%61" is
  // "a", "%46" is "F"). Each has to count as the folder itself.
  for (std::string selbst : {"/dav", "/dav/", "http://h:8080/dav/", "http://h:8080/dav", "/d%61v/",
                             "/dav/Filme", "/dav/Filme/", "http://h/dav/Filme/", "/dav/%46ilme"}) {
    auto xml = multistatus({antwort(selbst), antwort("/dav/Filme/a.mkv")});
    // Searches for "ilme" because "/dav/%46ilme" has no literal "F". The result stays
    // "Filme/a.mkv" in both cases, since paths are relative to the base and not to the folder
    // asked for.
    auto verlangt = selbst.find("ilme") == std::string::npos ? "" : "Filme";
    auto e = WebDAVQuelle::parse(xml, "http://h:8080/dav", verlangt);
    EXPECT_EQ(pfade(e), std::vector<std::string>{"Filme/a.mkv"}) << selbst;
  }
}

TEST(WebDAVParse, AbsoluteAdresseUndPfadGebenDenselbenEintrag) {
  // Three spellings of one file give three equal entries: the href is reduced to a decoded path,
  // and parse does not merge duplicates.
  auto xml = multistatus({antwort("http://h/dav/Filme/a%20b.mkv"), antwort("/dav/Filme/a%20b.mkv"),
                          antwort("/dav/Filme/a b.mkv")});
  EXPECT_EQ(pfade(WebDAVQuelle::parse(xml, "http://h/dav/", "Filme")),
            (std::vector<std::string>{"Filme/a b.mkv", "Filme/a b.mkv", "Filme/a b.mkv"}));
}

TEST(WebDAVParse, BasisOhnePfad) {
  // With no path in the base, "/" is the folder itself and is left out. The folder "y" loses its
  // trailing slash in the entry.
  auto xml = multistatus({antwort("/"), antwort("/x.mkv"), antwort("http://h/y/")});
  EXPECT_EQ(pfade(WebDAVQuelle::parse(xml, "http://h", "")), (std::vector<std::string>{"x.mkv", "y"}));
}

TEST(WebDAVParse, AusserhalbDerBasisAusgelassen) {
  auto xml = multistatus(
      {antwort("/anders/x.mkv"), antwort("/dav2/x.mkv"), antwort("http://h/x.mkv"), antwort("/dav/ok.mkv")});
  EXPECT_EQ(pfade(WebDAVQuelle::parse(xml, "http://h/dav", "")), std::vector<std::string>{"ok.mkv"});
}

TEST(WebDAVParse, PunktsegmenteAbgelehnt) {
  // Segments are judged after decoding, so "%2E%2E" counts as "..". "/dav/a/./b.mkv" is dropped
  // although it would stay below the base, while ".hidden.mkv" merely starts with a dot and is
  // kept.
  auto xml = multistatus({antwort("/dav/../geheim.mkv"), antwort("/dav/a/./b.mkv"),
                          antwort("/dav/%2E%2E/x.mkv"), antwort("/dav/a/.."), antwort("/dav/.hidden.mkv")});
  EXPECT_EQ(pfade(WebDAVQuelle::parse(xml, "http://h/dav", "")), std::vector<std::string>{".hidden.mkv"});
}

// A name written in another normalisation form than the base path still lies below it; the rest keeps the
// server's own bytes, so that the file can be read back.
TEST(WebDAVParse, BasisVergleichNachKanonischerGleichheit) {
  const std::string nfd = "Ame\xCC\x81lie";  // e + combining acute
  auto xml = multistatus(
      {antwort("/Am%C3%A9lie/"), antwort("/" + nfd + "/Film.mkv"), antwort("/Am%C3%A9lie/Ame%CC%81lie.mkv")});
  auto e = WebDAVQuelle::parse(xml, "http://h/Am%C3%A9lie", "");
  // The first file's folder is in the decomposed form and the base in the composed one, yet it is
  // found below it. The second name keeps its decomposed bytes instead of being normalised.
  EXPECT_EQ(pfade(e), (std::vector<std::string>{"Film.mkv", nfd + ".mkv"}));
  // The folder asked for, in the other form, is the folder itself.
  auto xml2 = multistatus({antwort("/dav/Am%C3%A9lie/"), antwort("/dav/Am%C3%A9lie/x.mkv")});
  // The request used the decomposed name, but the path returned carries the composed bytes the
  // server sent.
  EXPECT_EQ(pfade(WebDAVQuelle::parse(xml2, "http://h/dav", nfd)),
            std::vector<std::string>{"Am\xC3\xA9lie/x.mkv"});
}

TEST(WebDAVParse, ProzentzeichenImNamenEinmalDekodiert) {
  // "a%2541.mkv" decodes once to "a%41.mkv"; a second pass would turn it into "aA.mkv", the name
  // of a different file.
  auto xml = multistatus({antwort("/dav/100%25.mkv"), antwort("/dav/a%2541.mkv")});
  EXPECT_EQ(pfade(WebDAVQuelle::parse(xml, "http://h/dav", "")),
            (std::vector<std::string>{"100%.mkv", "a%41.mkv"}));
}

TEST(WebDAVParse, EigenschaftenUndNamen) {
  auto xml = multistatus({
      antwort("/dav/Ordner/",
              "<D:resourcetype><D:collection/></D:resourcetype><D:displayname></D:displayname>"),
      antwort("/dav/a.mkv",
              "<D:resourcetype/><D:getcontentlength> 1234 </D:getcontentlength>"
              "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>"
              "<D:displayname>Anzeige.mkv</D:displayname>"),
      antwort("/dav/b.mkv", "<D:collection/><D:getlastmodified>1994-11-06T08:49:37Z</D:getlastmodified>"),
  });
  auto e = WebDAVQuelle::parse(xml, "http://h/dav", "");
  ASSERT_EQ(e.size(), 3u);
  // An empty displayname gives way to the last path segment, and without a length or date the size
  // is 0 and the time unset.
  EXPECT_EQ(e[0], (Eintrag{"Ordner", "Ordner", true, 0, std::nullopt}));
  EXPECT_EQ(e[1].name, "Anzeige.mkv");
  EXPECT_FALSE(e[1].ordner);
  // The blanks around 1234 in the reply do not spoil the number.
  EXPECT_EQ(e[1].groesse, 1234u);
  ASSERT_TRUE(e[1].geaendert);
  // Seconds from 1970 to that date in GMT; reading it as local time would shift the value by the
  // zone's offset.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(e[1].geaendert->time_since_epoch()).count(),
            784111777);
  EXPECT_FALSE(e[2].ordner);  // a collection outside resourcetype says nothing
  // An ISO timestamp is not the HTTP date format. It leaves the time unset, but the entry itself
  // survives.
  EXPECT_FALSE(e[2].geaendert);
}

TEST(WebDAVParse, Laengen) {
  struct Fall {
    const char* text;
    std::uint64_t groesse;
  };
  // A bad length costs the entry its size, not its place in the listing. "12a" gives 0 and not 12,
  // so the text must be a number to its end, and a value beyond 64 bits gives 0 instead of being
  // clamped. The largest 64-bit value is still read.
  for (auto [text, groesse] :
       {Fall{"", 0}, Fall{"+12", 12}, Fall{"-5", 0}, Fall{"12a", 0}, Fall{"0x10", 0},
        Fall{"99999999999999999999999", 0}, Fall{"18446744073709551615", UINT64_MAX}}) {
    auto xml = multistatus(
        {antwort("/a.mkv", std::string("<D:getcontentlength>") + text + "</D:getcontentlength>")});
    auto e = WebDAVQuelle::parse(xml, "http://h", "");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].groesse, groesse) << text;
  }
}

TEST(WebDAVParse, Daten) {
  EXPECT_TRUE(WebDAVQuelle::leseDatum("Mon, 14 Dec 2026 09:04:08 GMT"));
  EXPECT_FALSE(WebDAVQuelle::leseDatum("2026-12-14T09:04:08Z"));
  // The date must fill the whole text; a valid beginning with more behind it is refused.
  EXPECT_FALSE(WebDAVQuelle::leseDatum("Mon, 14 Dec 2026 09:04:08 GMT und mehr"));
  EXPECT_FALSE(WebDAVQuelle::leseDatum(""));
}

TEST(WebDAVParse, NamensraumPraefixeEgal) {
  // The same namespace is bound as default, as "a" and as "lp1", so elements have to be matched by
  // local name and not by a fixed prefix. The second response also has its prop directly inside,
  // without a propstat, and its length is still read.
  std::string xml = "<multistatus xmlns=\"DAV:\">" +
                    antwort("/x.mkv", "<getcontentlength>7</getcontentlength>", "") +
                    "<a:response xmlns:a=\"DAV:\"><a:href>/y.mkv</a:href><a:prop><lp1:getcontentlength "
                    "xmlns:lp1=\"DAV:\">8</lp1:getcontentlength></a:prop></a:response></multistatus>";
  auto e = WebDAVQuelle::parse(xml, "http://h", "");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].groesse, 7u);
  EXPECT_EQ(e[1].groesse, 8u);
}

TEST(WebDAVParse, KaputtesXmlBehaeltDasVorherGelesene) {
  std::string xml = multistatus({antwort("/a.mkv"), antwort("/b.mkv")});
  // Cuts the document inside the second href, before its path. The first response was already
  // closed, so it stays; the unfinished one yields no entry.
  xml = xml.substr(0, xml.find("/b.mkv")) + "<<kaputt";
  EXPECT_EQ(pfade(WebDAVQuelle::parse(xml, "http://h", "")), std::vector<std::string>{"a.mkv"});
  EXPECT_TRUE(WebDAVQuelle::parse("", "http://h", "").empty());
  EXPECT_TRUE(WebDAVQuelle::parse("kein xml", "http://h", "").empty());
}

TEST(WebDAVParse, EntitaetenWerdenNichtGeladen) {
  // If the reference were resolved, the file's text would become part of a path and an entry would
  // appear. The expected result is an empty listing.
  const std::string extern_ =
      "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
      "<D:multistatus xmlns:D=\"DAV:\">" +
      antwort("/&x;.mkv") + "</D:multistatus>";
  EXPECT_TRUE(WebDAVQuelle::parse(extern_, "http://h", "").empty());
  std::string bombe = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\">";
  // Each entity refers ten times to the one before. "a" has 10 characters, "b" 100, and "k", the
  // eleventh, would expand to 10^11, so this test can only finish if the expansion does not take
  // place.
  for (char c = 'b'; c <= 'k'; ++c) {
    std::string wert;
    for (int i = 0; i < 10; ++i) wert += std::string("&") + static_cast<char>(c - 1) + ";";
    bombe += std::string("<!ENTITY ") + c + " \"" + wert + "\">";
  }
  bombe += "]><D:multistatus xmlns:D=\"DAV:\">" + antwort("/&k;.mkv") + "</D:multistatus>";
  EXPECT_TRUE(WebDAVQuelle::parse(bombe, "http://h", "").empty());
}

TEST(WebDAVParse, AdressenDerPfade) {
  WebDAVQuelle q("http://h:8/dav/", "Meine Filme/neu", "", "", "");
  // The base loses its trailing slash and the share folder is appended percent-encoded, with its
  // "/" kept as separator.
  EXPECT_EQ(q.basis(), "http://h:8/dav/Meine%20Filme/neu");
  EXPECT_EQ(q.adresseVon(""), q.basis());
  // "#" and "?" must be escaped, or the rest of the name would be taken for a fragment or a query.
  EXPECT_EQ(q.adresseVon("a b/c#d?.mkv"), "http://h:8/dav/Meine%20Filme/neu/a%20b/c%23d%3F.mkv");
  EXPECT_EQ(q.name(), "h");
  EXPECT_EQ(WebDAVQuelle("http://h", "", "", "", "").basis(), "http://h");
  // The name shown falls back to the host without user, password, port or IPv6 brackets. An
  // address that gives no host is shown whole, and a name passed in wins over both.
  EXPECT_EQ(WebDAVQuelle("http://u:geheim@[::1]:9/", "", "", "", "").name(), "::1");
  EXPECT_EQ(WebDAVQuelle("keine adresse", "", "", "", "").name(), "keine adresse");
  EXPECT_EQ(WebDAVQuelle("http://h", "", "", "", "Mein Netz").name(), "Mein Netz");
  // Parsing skips dot segments silently, whereas building an address from one throws, even for
  // "./x.mkv", which would stay inside the base.
  for (auto pfad : {"../x.mkv", "a/../../x.mkv", "./x.mkv", ".."})
    EXPECT_THROW(q.adresseVon(pfad), URLFehler) << pfad;
}

}  // namespace
}  // namespace mavo::quellen
