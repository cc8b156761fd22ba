// The appearance settings over a settings file: reading with fallbacks, writing, one notification per
// change, and the percentages of the text-size picker.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Einstellungen.hpp"
#include "MavoUI/Erscheinung.hpp"
#include "MavoUI/Massstab.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

class EinstellungenTest : public ::testing::Test {
 protected:
  plattform::Voreinstellungen& vorrat(const std::string& json) {
    const auto datei = test::frischerOrdner("einstellungen") / "defaults.json";
    test::schreibeDatei(datei, json);
    vorraete_.push_back(std::make_unique<plattform::Voreinstellungen>(datei));
    return *vorraete_.back();
  }
  static void arbeiteAb() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  static QColor farbe(const Einstellungen& e, const char* gruppe, const char* rolle) {
    const auto farben = e.farben().value(QString::fromLatin1(gruppe)).toMap();
    return farben.value(QString::fromLatin1(rolle)).value<QColor>();
  }

 private:
  std::vector<std::unique_ptr<plattform::Voreinstellungen>> vorraete_;
};

TEST_F(EinstellungenTest, GespeicherteWerte) {
  Einstellungen e(vorrat(R"({"appearance":"black","accentColor":"rot","massstab":1.5})"));
  EXPECT_EQ(e.appearance(), QStringLiteral("black"));
  EXPECT_TRUE(e.schwarz());
  EXPECT_TRUE(e.dunkel());
  EXPECT_EQ(e.appearanceIndex(), 3);
  EXPECT_EQ(e.accentIndex(), 2);
  EXPECT_EQ(e.massstab(), 1.5);
  EXPECT_EQ(e.massstabIndex(), 2);
  const QColor tint = e.tint();
  EXPECT_NEAR(tint.red(), 240, 1);
  EXPECT_NEAR(tint.green(), 82, 1);
  EXPECT_NEAR(tint.blue(), 77, 1);
  EXPECT_EQ(farbe(e, "active", "highlight"), tint);
  EXPECT_EQ(farbe(e, "inactive", "highlight"), tint);
}

// Every colour group reaches QML: a disabled control's text is drawn fainter than an enabled one's, on the
// same ground, in every appearance.
TEST_F(EinstellungenTest, JedeFarbgruppe) {
  for (const char* json : {R"({"appearance":"light"})", R"({"appearance":"dark"})",
                           R"({"appearance":"black"})", R"({"appearance":"system"})"}) {
    Einstellungen e(vorrat(json));
    for (const char* gruppe : {"active", "inactive", "disabled"})
      EXPECT_EQ(farbe(e, gruppe, "window"), farbe(e, "active", "window")) << json << gruppe;
    for (const char* rolle : {"windowText", "text", "buttonText"}) {
      EXPECT_EQ(farbe(e, "inactive", rolle), farbe(e, "active", rolle)) << json << rolle;
      // The platform's palette ("system") fades by colour, ours by opacity.
      EXPECT_NE(farbe(e, "disabled", rolle), farbe(e, "active", rolle)) << json << rolle;
      if (!e.appearance().startsWith(u's'))
        EXPECT_LT(farbe(e, "disabled", rolle).alphaF(), farbe(e, "active", rolle).alphaF()) << json << rolle;
    }
  }
  Einstellungen dunkel(vorrat(R"({"appearance":"dark"})"));
  Einstellungen hell(vorrat(R"({"appearance":"light"})"));
  EXPECT_LT(farbe(dunkel, "disabled", "button").lightness(), 128);
  EXPECT_GT(farbe(hell, "disabled", "button").lightness(), 128);
}

// Every accent, "weiss" (the palette's own highlight) and black among them, reads where it is drawn in every
// appearance: as a mark at least 3:1 on the window, on fields, on the faint fill of cards and hovered rows
// and, for "black", on black; as a link at least 4.5:1; text on it at least 4.5:1. The orange of warnings
// and the red of failures read as text on the same grounds, the green of a running state as a mark.
TEST_F(EinstellungenTest, AkzentUndSystemfarbenLesbarAufJedemGrund) {
  for (const auto& erscheinung : Einstellungen::appearances()) {
    for (const auto& akzent : Einstellungen::accentColors()) {
      Einstellungen e(vorrat(R"({"appearance":")" + erscheinung.toStdString() + R"(","accentColor":")" +
                             akzent.toStdString() + R"("})"));
      const std::string fall = erscheinung.toStdString() + " " + akzent.toStdString();
      for (const char* gruppe : {"active", "inactive"}) {
        const QColor fenster = farbe(e, gruppe, "window"), feld = farbe(e, gruppe, "base");
        std::vector<QColor> gruende{fenster, feld,
                                    ueberdeckt(ebene(farbe(e, gruppe, "windowText"), 3), fenster)};
        if (e.schwarz()) gruende.emplace_back(Qt::black);
        const QColor zeichen = farbe(e, gruppe, "highlight");
        for (const QColor& grund : gruende) {
          EXPECT_GE(kontrast(zeichen, grund), zeichenKontrast) << fall << " " << grund.name().toStdString();
          EXPECT_GE(kontrast(farbe(e, gruppe, "link"), grund), lesbarerKontrast) << fall;
          EXPECT_GE(kontrast(e.orange(), grund), lesbarerKontrast) << fall;
          EXPECT_GE(kontrast(e.rot(), grund), lesbarerKontrast) << fall;
          EXPECT_GE(kontrast(e.gruen(), grund), zeichenKontrast) << fall;
        }
        EXPECT_GE(kontrast(farbe(e, gruppe, "highlightedText"), zeichen), lesbarerKontrast) << fall;
      }
    }
  }
}

// An accent that already stands out stays as chosen; black in the dark turns grey, not white; the system
// orange, red and green stay as they are where they read and darken, keeping their hue, where they do not.
TEST_F(EinstellungenTest, AkzentNurSoweitNoetigVerschoben) {
  Einstellungen rot(vorrat(R"({"appearance":"black","accentColor":"rot"})"));
  EXPECT_EQ(farbe(rot, "active", "highlight"), rot.tint());
  Einstellungen schwarz(vorrat(R"({"appearance":"dark","accentColor":"schwarz"})"));
  const QColor grau = farbe(schwarz, "active", "highlight");
  EXPECT_EQ(grau.red(), grau.green());
  EXPECT_EQ(grau.green(), grau.blue());
  EXPECT_GT(grau.red(), 0x40);
  EXPECT_LT(grau.red(), 0xc0);
  Einstellungen dunkel(vorrat(R"({"appearance":"dark"})"));
  EXPECT_EQ(dunkel.orange(), QColor(255, 149, 0));
  Einstellungen hell(vorrat(R"({"appearance":"light"})"));
  EXPECT_LT(hell.orange().lightness(), QColor(255, 149, 0).lightness());
  EXPECT_EQ(hell.orange().hue(), QColor(255, 149, 0).hue());
  // Red reads as text in the dark only lightened; green stands out there as it is.
  const struct {
    QColor (Einstellungen::*farbe)() const;
    QColor system;
    int imDunkeln;  // the lightness's sign against the system colour's
  } systemfarben[] = {{&Einstellungen::rot, QColor(255, 59, 48), 1},
                      {&Einstellungen::gruen, QColor(52, 199, 89), 0}};
  for (const auto& [f, system, imDunkeln] : systemfarben) {
    const auto name = system.name().toStdString();
    const QColor d = (dunkel.*f)(), h = (hell.*f)();
    EXPECT_EQ((d.lightness() > system.lightness()) - (d.lightness() < system.lightness()), imDunkeln) << name;
    EXPECT_LT(h.lightness(), system.lightness()) << name;
    for (const QColor& farbe : {d, h}) EXPECT_NEAR(farbe.hue(), system.hue(), 1) << name;
  }
}

TEST_F(EinstellungenTest, OhneWerteDieVorgaben) {
  Einstellungen e(vorrat("{}"));
  EXPECT_EQ(e.appearance(), QStringLiteral("system"));
  EXPECT_EQ(e.accentColor(), QStringLiteral("weiss"));
  EXPECT_EQ(e.massstab(), 1.0);
  EXPECT_EQ(e.appearanceIndex(), 0);
  EXPECT_EQ(e.accentIndex(), 0);
  EXPECT_EQ(e.massstabIndex(), 0);
  EXPECT_FALSE(e.tint().isValid());  // white: no tint
}

TEST_F(EinstellungenTest, UnbekannteTexteWieSystemOhneAuswahl) {
  Einstellungen e(vorrat(R"({"appearance":"lila","accentColor":"lila"})"));
  EXPECT_EQ(e.appearanceIndex(), -1);
  EXPECT_EQ(e.accentIndex(), -1);
  EXPECT_FALSE(e.schwarz());
  EXPECT_FALSE(e.dunkel());
  EXPECT_FALSE(e.tint().isValid());
}

TEST_F(EinstellungenTest, MassstabDerKeinerSeinKann) {
  struct Fall {
    const char* json;
    double massstab;
    int index;
  } const faelle[] = {
      {R"({"massstab":0})", 1.0, 0},     {R"({"massstab":-1})", 1.0, 0},   {R"({"massstab":"x"})", 1.0, 0},
      {R"({"massstab":null})", 1.0, 0},  {R"({"massstab":3.0})", 3.0, -1}, {R"({"massstab":1.75})", 1.75, 3},
      {R"({"massstab":1e400})", 1.0, 0},  // beyond double: not a usable number
  };
  for (const auto& f : faelle) {
    Einstellungen e(vorrat(f.json));
    EXPECT_EQ(e.massstab(), f.massstab) << f.json;
    EXPECT_EQ(e.massstabIndex(), f.index) << f.json;
  }
  EXPECT_EQ(Einstellungen::gueltigerMassstab(std::numeric_limits<double>::quiet_NaN()), 1.0);
  EXPECT_EQ(Einstellungen::gueltigerMassstab(std::numeric_limits<double>::infinity()), 1.0);
}

TEST_F(EinstellungenTest, SchreibenMeldetEinmal) {
  auto& v = vorrat("{}");
  Einstellungen e(v);
  int appearance = 0, farben = 0, akzent = 0;
  QObject::connect(&e, &Einstellungen::appearanceChanged, [&] { ++appearance; });
  QObject::connect(&e, &Einstellungen::farbenChanged, [&] { ++farben; });
  QObject::connect(&e, &Einstellungen::accentColorChanged, [&] { ++akzent; });
  e.setzeAppearance(QStringLiteral("dark"));
  arbeiteAb();
  EXPECT_EQ(appearance, 1);
  EXPECT_EQ(farben, 1);
  EXPECT_EQ(akzent, 0);
  EXPECT_EQ(v.text("appearance"), "dark");
  // The file is written on a worker, not on the interface's thread.
  EXPECT_TRUE(test::bisGiltMitEreignissen(
      [&] { return test::liesDatei(v.datei()).find("\"dark\"") != std::string::npos; }));
}

TEST_F(EinstellungenTest, AndererSchreiberAufAnderemFadenWirdGemeldet) {
  auto& v = vorrat("{}");
  Einstellungen e(v);
  int massstab = 0;
  QObject::connect(&e, &Einstellungen::massstabChanged, [&] { ++massstab; });
  std::thread([&v] { v.setzeZahl("massstab", 1.25); }).join();
  EXPECT_EQ(massstab, 0);  // posted, not called on the writer's thread
  arbeiteAb();
  EXPECT_EQ(massstab, 1);
  EXPECT_EQ(e.massstab(), 1.25);
  v.setzeText("unbeteiligt", "x");
  arbeiteAb();
  EXPECT_EQ(massstab, 1);
}

// Settings kept in another user's folder are neither read nor written; the window is told why, at once and
// when a write finds such a folder made later.
TEST_F(EinstellungenTest, FremderOrdnerWirdGesagt) {
  if (::geteuid() != 0) MAVO_OHNE_VORAUSSETZUNG("Ordner eines anderen Benutzers legt nur root an");
  const auto geteilt = test::frischerOrdner("einstellungen-fremd") / "geteilt";
  test::legeGeteiltenOrdnerAn(geteilt);
  test::legeFremdenOrdnerAn(geteilt / "MavoPro");
  plattform::Voreinstellungen fremd(geteilt / "MavoPro" / "defaults.json");
  Einstellungen e(fremd);
  EXPECT_TRUE(e.verweigert().contains(QStringLiteral("gehört einem anderen Benutzer")))
      << e.verweigert().toStdString();

  plattform::Voreinstellungen spaeter(geteilt / "Spaeter" / "defaults.json");
  Einstellungen f(spaeter);
  EXPECT_TRUE(f.verweigert().isEmpty());
  int gemeldet = 0;
  QObject::connect(&f, &Einstellungen::verweigertChanged, [&] { ++gemeldet; });
  test::legeFremdenOrdnerAn(geteilt / "Spaeter");
  spaeter.setzeText("appearance", "dark");
  arbeiteAb();
  EXPECT_EQ(gemeldet, 1);
  EXPECT_FALSE(f.verweigert().isEmpty());
}

TEST(Prozent, NachGebietsschema) {
  EXPECT_EQ(Einstellungen::prozent(1.25, "de_DE"), QStringLiteral("125\u00a0%"));
  EXPECT_EQ(Einstellungen::prozent(1.25, "en_US"), QStringLiteral("125%"));
  EXPECT_EQ(Einstellungen::prozent(1.0, "de_DE"), QStringLiteral("100\u00a0%"));
  EXPECT_EQ(Einstellungen::prozent(1.75, "en_US"), QStringLiteral("175%"));
}

// The text sizes as the picker offers them: in the locale, and where the environment names none (C), as in
// the German of the texts, never "100%" beside German words.
TEST(Prozent, DieStufenOhneUndMitOrt) {
  const icu::Locale alt = icu::Locale::getDefault();
  struct Fall {
    const char* ort;
    std::vector<std::string> sprachen;
    QStringList texte;
  };
  const Fall faelle[] = {
      {"en_US_POSIX", {}, {"100\u00a0%", "125\u00a0%", "150\u00a0%", "175\u00a0%", "200\u00a0%"}},
      {"en_US_POSIX", {"de"}, {"100\u00a0%", "125\u00a0%", "150\u00a0%", "175\u00a0%", "200\u00a0%"}},
      {"de_DE", {"de-DE"}, {"100\u00a0%", "125\u00a0%", "150\u00a0%", "175\u00a0%", "200\u00a0%"}},
      {"en_US", {"en-US"}, {"100%", "125%", "150%", "175%", "200%"}},
  };
  for (const auto& f : faelle) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(f.ort), status);
    plattform::katalog().setzeSprachen(f.sprachen);
    QStringList texte;
    for (double stufe : Massstab::stufen) texte << Einstellungen::prozent(stufe);
    EXPECT_EQ(texte, f.texte) << f.ort;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(alt, status);
  plattform::katalog().folgeUmgebung();
}

}  // namespace
}  // namespace mavo::ui
