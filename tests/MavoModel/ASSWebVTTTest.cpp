// ASS/SSA to WebVTT: override tags, cue settings, colours, times, the script reader and the writer.
#include <gtest/gtest.h>

#include <cmath>

#include "MavoModel/ASSWebVTT.hpp"

using namespace mavo::model;
using namespace mavo::model::ASSWebVTT;
using std::nullopt;
using std::optional;
using std::string;

TEST(ASSAuswertung, Tabelle) {
  struct Fall {
    string dialog;
    string text;
    optional<string> einstellungen;
  };
  const Fall faelle[] = {
      {R"({\i1}Hello{\i0} world)", "<i>Hello</i> world", nullopt},
      {R"({\i1}{\b1}Hi)", "<i><b>Hi</i></b>", nullopt},
      {R"({\i1}a{\i1}b)", "<i>ab</i>", nullopt},
      {R"({\an8}Top)", "Top", "line:5%"},
      {R"({\an10}x)", "x", nullopt},
      {R"({\a6}x)", "x", "line:5%"},
      {R"({\a5}x)", "x", "line:5% position:10% align:start"},
      {R"({\a4}x)", "x", nullopt},
      {R"(Line one\NLine two)", "Line one\nLine two", nullopt},
      {R"(a\hb)", "a b", nullopt},
      {R"(Text\N)", "Text", nullopt},
      {"Tom & Jerry", "Tom &amp; Jerry", nullopt},
      {"<I>x</I>", "<i>x</i>", nullopt},
      {"<font color=red>x</font>", "x", nullopt},
      {"<c.yellow>x</c>", "<c.yellow>x</c>", nullopt},
      // A lone "<" is escaped so that a WebVTT reader does not take the rest of the line for a tag.
      {"a < b", "a &lt; b", nullopt},
      {R"({\c&H00FFFF&}Warning)", "<c.yellow>Warning</c>", nullopt},
      {R"({\c&HFFFFFF&}x)", "x", nullopt},
      {"{not a tag}text", "text", nullopt},
      {"{unclosed text", "{unclosed text", nullopt},
      {R"({\pos(640,600)}x)", "x", "line:83% position:50%"},
      {R"({\pos(100,200,300)}x)", "x", nullopt},
      {R"({\pos(100)}x)", "x", nullopt},
      {R"({\pos( 100 , 200 )}x)", "x", "line:28% position:8%"},
      {R"({\p1}m 0 0 l 100 0{\p0})", "m 0 0 l 100 0", nullopt},
      {R"({\fs20\an8})", "", "line:5%"},
      {R"({\b1})", "<b></b>", nullopt},
  };
  for (const auto& f : faelle) {
    auto g = auswerten(f.dialog, Stil{}, 720.0, 1280.0);
    EXPECT_EQ(g.text, f.text) << f.dialog;
    EXPECT_EQ(g.einstellungen, f.einstellungen) << f.dialog;
  }
}

TEST(ASSAuswertung, GueltigesWebVTT) {
  struct Fall {
    string dialog;
    string text;
  };
  const Fall faelle[] = {
      {"x --> y", "x --&gt; y"},
      {"a-->b-->c", "a--&gt;b--&gt;c"},
      {"-->", "--&gt;"},
      {"a -> b > c", "a -&gt; b &gt; c"},
      {R"(A\N\NB)", "A\nB"},
      {R"(A\N \N\NB\N)", "A\nB"},
      {R"(\N\NA)", "A"},
      {"1 < 2 & 3 > 2", "1 &lt; 2 &amp; 3 &gt; 2"},  // a "<" before a blank opens no tag: no text lost
      {"I <3 you >", "I &lt;3 you &gt;"},
      {"<>x", "&lt;&gt;x"},
      {"a <b> c", "a <b> c"},
      {"x <\u0301 y &\u0301 z", "x &lt;\u0301 y &amp;\u0301 z"},
      {"&lt;", "&amp;lt;"},
      {"<c.x-->y", "y"},                         // a class tag that would write "-->" is dropped
      {"<i><b>Hi</i></b>", "<i><b>Hi</i></b>"},  // mis-nested spans stay
  };
  for (const auto& f : faelle)
    EXPECT_EQ(auswerten(f.dialog, Stil{}, nullopt, nullopt).text, f.text) << f.dialog;
}

TEST(ASSAuswertung, Farben) {
  EXPECT_EQ(farbklasse("7F7F7F"), "black");
  EXPECT_EQ(farbklasse("808080"), nullopt);
  EXPECT_EQ(farbklasse("FF0000"), "red");
  EXPECT_EQ(farbklasse("00FF00"), "lime");
  EXPECT_EQ(farbklasse("0000FF"), "blue");
  EXPECT_EQ(farbklasse("00ffff"), "cyan");
  EXPECT_EQ(farbklasse("FF00FF"), "magenta");
  EXPECT_EQ(farbklasse("FFF"), nullopt);
  EXPECT_EQ(farbklasse("GGGGGG"), nullopt);
  EXPECT_EQ(farbklasse(nullopt), nullopt);

  EXPECT_EQ(farbwert("&H00FF8000"), "0080FF");
  EXPECT_EQ(farbwert(R"(c&H0000FF&)"), "FF0000");
  EXPECT_EQ(farbwert("&Hffffff"), "FFFFFF");
  EXPECT_EQ(farbwert("&HFF&"), nullopt);
  EXPECT_EQ(farbwert("16777215"), "157277");  // decimal read as if hexadecimal

  // A style colour gives a class; a short colour command clears it.
  Stil gelb{2, "FFFF00"};
  EXPECT_EQ(auswerten("x", gelb, nullopt, nullopt).text, "<c.yellow>x</c>");
  EXPECT_EQ(auswerten(R"({\c&HFF&}x)", gelb, nullopt, nullopt).text, "x");
  EXPECT_EQ(auswerten(R"({\1c&H0000FF&}x)", Stil{}, nullopt, nullopt).text, "<c.red>x</c>");
  // The colour in force at the end decides.
  EXPECT_EQ(auswerten(R"({\c&H0000FF&}a{\c&HFF0000&}b)", Stil{}, nullopt, nullopt).text, "<c.blue>ab</c>");
  // Outline colours and others are ignored.
  EXPECT_EQ(auswerten(R"({\3c&H0000FF&\fnArial\k20}x)", Stil{}, nullopt, nullopt).text, "x");
}

TEST(ASSAuswertung, Anweisungen) {
  using V = std::vector<string>;
  EXPECT_EQ(anweisungen(R"(\i1\b1)"), (V{"i1", "b1"}));
  EXPECT_EQ(anweisungen(R"( \ an8 \\ )"), (V{"an8"}));
  EXPECT_EQ(anweisungen(R"(\t(0,500,\i1))"), (V{"t(0,500,", "i1)"}));
  EXPECT_EQ(anweisungen(""), V{});
  // The italic switch inside an animation is not applied.
  EXPECT_EQ(auswerten(R"({\t(0,500,\i1)}x)", Stil{}, nullopt, nullopt).text, "x");
  EXPECT_EQ(ausSSA(10), 5);
  EXPECT_EQ(ausSSA(4), 2);
  EXPECT_EQ(ausSSA(9), 4);
  EXPECT_EQ(ausSSA(0), 2);
}

TEST(ASSAuswertung, Einstellungen) {
  struct Fall {
    std::int64_t ausrichtung;
    optional<std::pair<double, double>> stelle;
    optional<string> erwartet;
  };
  const Fall faelle[] = {
      {2, nullopt, nullopt},
      {8, nullopt, "line:5%"},
      {7, nullopt, "line:5% position:10% align:start"},
      {3, nullopt, "position:90% align:end"},
      {5, nullopt, "line:50%"},
      {2, std::pair{640.0, 600.0}, "line:83% position:50%"},
      {2, std::pair{640.0, 20.0}, "line:5% position:50%"},
      {2, std::pair{1270.0, 700.0}, "line:92% position:95%"},
      {7, std::pair{640.0, 600.0}, "line:83% position:50% position:10% align:start"},
      {2, std::pair{NAN, NAN}, "line:92% position:95%"},
  };
  for (const auto& f : faelle) EXPECT_EQ(einstellungen(f.ausrichtung, f.stelle, 720.0, 1280.0), f.erwartet);
  // Without a usable height the position is not used; without a width x is not used.
  EXPECT_EQ(einstellungen(8, std::pair{640.0, 600.0}, 0.0, 1280.0), "line:5%");
  EXPECT_EQ(einstellungen(2, std::pair{640.0, 600.0}, nullopt, 1280.0), nullopt);
  EXPECT_EQ(einstellungen(2, std::pair{640.0, 600.0}, 720.0, nullopt), "line:83%");
  // "%.0f" rounds halves to even.
  EXPECT_EQ(einstellungen(2, std::pair{0.0, 62.5}, 100.0, nullopt), "line:62%");
}

TEST(ASSZeit, Zeitwert) {
  struct Fall {
    const char* text;
    optional<std::uint64_t> ns;
  };
  const Fall faelle[] = {
      {"0:00:05", 5'000'000'000ull},
      {"0:05.5", 5'500'000'000ull},
      {"1:00:00.00", 3600'000'000'000ull},
      {"5.00", nullopt},
      {"0:0a:05.00", nullopt},
      {"x:01:05.00", 65'000'000'000ull},
      {"0:00:...", nullopt},
      {"0:00:01.05", 1'050'000'000ull},
      {"0:00:01.45", 1'450'000'000ull},
      {"0:00:01.123456", 1'123'000'000ull},
      {"0:75:90.00", 4590'000'000'000ull},
      {"0:00:+2.00", 2'000'000'000ull},
      {"0:00:-2.00", nullopt},
      {"1:2:3:4", nullopt},
      {"9999999:00:00.00", nullopt},
      {"0:00:01.xy", 1'000'000'000ull},
  };
  for (const auto& f : faelle) EXPECT_EQ(zeitwert(f.text), f.ns) << f.text;
  EXPECT_EQ(zeit(3'723'450'000'000ull), "01:02:03.450");
  EXPECT_EQ(zeit(0), "00:00:00.000");
  EXPECT_EQ(zeit(100ull * 3600'000'000'000ull), "100:00:00.000");
}

TEST(ASSLeser, Grundfall) {
  const string skript =
      "[Script Info]\r\nPlayResX: 1280\r\nPlayResY: 720\r\n\r\n"
      "[V4+ Styles]\r\nFormat: Name, Alignment, PrimaryColour\r\nStyle: Default,8,&H00FFFFFF\r\n\r\n"
      "[Events]\r\nFormat: Layer, Start, End, Style, Text\r\n"
      "Dialogue: 0,0:00:01.00,0:00:02.50,Default,Hello, world\r\n"
      "Comment: 0,0:00:00.00,0:00:09.00,Default,not shown\r\n";
  auto z = zeilen(skript);
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0], (Zeile{1'000'000'000, 2'500'000'000, "Hello, world", "line:5%"}));
}

TEST(ASSLeser, SortiertStabil) {
  const string skript =
      "[Events]\n"
      "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,drei\n"
      "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,eins\n"
      "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,zwei-a\n"
      "Dialogue: 0,0:00:03.00,0:00:03.50,Default,,0,0,0,,zwei-b\n"
      "Dialogue: 0,0:00:00.50,0:00:00.50,Default,,0,0,0,,leer\n";
  auto z = zeilen(skript);
  std::vector<string> texte;
  for (const auto& e : z) texte.push_back(e.text);
  // Read with the ten default field names; a cue without duration stays in the list.
  EXPECT_EQ(texte, (std::vector<string>{"leer", "eins", "zwei-a", "zwei-b", "drei"}));
  EXPECT_EQ(webVTT(z, false).find("leer"), string::npos);
}

TEST(ASSLeser, AusrichtungNachAbschnitt) {
  auto lies = [](const string& kopf) {
    const string skript = kopf +
                          "\nFormat: Name, Alignment\nStyle: S,10\n[Events]\n"
                          "Dialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,,x\n";
    auto z = zeilen(skript);
    return z.empty() ? string("<none>") : z[0].einstellungen.value_or("");
  };
  EXPECT_EQ(lies("[V4 Styles]"), "line:50%");  // SSA 10 is middle centre, ASS 5
  EXPECT_EQ(lies("[V4+ Styles]"), "");         // 10 stays 10: no settings
}

TEST(ASSLeser, Randfaelle) {
  // A style before the format line has no name field; the dialogue gets the default style.
  EXPECT_EQ(zeilen("[V4+ Styles]\nStyle: Top,8\nFormat: Name, Alignment\n[Events]\n"
                   "Dialogue: 0,0:00:01.00,0:00:02.00,Top,,0,0,0,,x\n")[0]
                .einstellungen,
            nullopt);
  // Style names are case-sensitive; a later style replaces an earlier one.
  auto stile =
      "[V4+ Styles]\nFormat: Name, Alignment\nStyle: Top,8\nStyle: Top,7\n[Events]\n"
      "Dialogue: 0,0:00:01.00,0:00:02.00,Top,,0,0,0,,x\n"
      "Dialogue: 0,0:00:01.00,0:00:02.00,top,,0,0,0,,y\n";
  auto z = zeilen(stile);
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[0].einstellungen, "line:5% position:10% align:start");
  EXPECT_EQ(z[1].einstellungen, nullopt);
  // PlayResY 720p does not read: no line from the position.
  auto pos =
      "[Script Info]\nPlayResY: 720\nPlayResY: 720p\n[Events]\n"
      "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\pos(10,600)}x\n";
  EXPECT_EQ(zeilen(pos)[0].einstellungen, nullopt);
  // A byte-order mark before the header: not a header, so no events section.
  EXPECT_TRUE(zeilen("\xEF\xBB\xBF[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x\n").empty());
  // Only "[Events]" exactly; unreadable times, missing fields and empty texts are skipped.
  EXPECT_TRUE(zeilen("[Events2]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x\n").empty());
  EXPECT_TRUE(zeilen("[Events]\nFormat: Start, End\nDialogue: 0:00:01.00,0:00:02.00\n").empty());
  EXPECT_TRUE(zeilen("[Events]\nDialogue: 0,5.00,0:00:02.00,Default,,0,0,0,,x\n").empty());
  EXPECT_TRUE(zeilen("[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an8}\n").empty());
  EXPECT_TRUE(zeilen("").empty());
  // Lines before any header are ignored; other line separators split lines too.
  EXPECT_EQ(zeilen("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x\n[Events]\u2028"
                   "dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,y")
                .size(),
            1u);
}

TEST(ASSSchreiber, Dokument) {
  EXPECT_EQ(webVTT({}, false), "WEBVTT\n\n");
  EXPECT_EQ(webVTT({}, true), "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n");
  std::vector<Zeile> z{{1'000'000'000, 2'500'000'000, "Hallo", "line:5%"},
                       {3'000'000'000, 4'000'000'000, "a\nb", nullopt},
                       {5'000'000'000, 4'000'000'000, "rückwärts", nullopt},
                       {6'000'000'000, 7'000'000'000, "", nullopt}};
  EXPECT_EQ(
      webVTT(z, false),
      "WEBVTT\n\n00:00:01.000 --> 00:00:02.500 line:5%\nHallo\n\n00:00:03.000 --> 00:00:04.000\na\nb\n\n");
  // Cues made elsewhere lose blank lines and "-->" too; a cue of blank lines only is left out.
  std::vector<Zeile> roh{{0, 1'000'000'000, "a\n\r\n\nb --> c", nullopt}, {1, 2, "\n\n", nullopt}};
  EXPECT_EQ(webVTT(roh, false), "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\na\nb --&gt; c\n\n");
}
