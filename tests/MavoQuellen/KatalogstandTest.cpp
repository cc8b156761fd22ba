// The catalogue's watch state: fractions, the watched threshold, the continue-watching row, watch dates,
// values that are not finite, and watch-state calls while a run holds a copy of the content.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "MavoQuellen/Geraetekatalog.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

namespace fs = std::filesystem;
using model::MediaID;

struct Umgebung {
  fs::path wurzel;
  explicit Umgebung(const std::string& name) : wurzel(test::frischerOrdner(name)) {}
  plattform::Umgebung operator()() const {
    return [w = wurzel.string()](const std::string& n) -> std::optional<std::string> {
      if (n == "XDG_CACHE_HOME") return w + "/cache";
      if (n == "XDG_DATA_HOME") return w + "/daten";
      return std::nullopt;
    };
  }
  fs::path standDatei() const { return wurzel / "daten/mavo-katalog/e/stand.json"; }
};

model::MediaItem item(const std::string& id, std::optional<double> streamDauer = std::nullopt) {
  model::MediaItem i;
  i.id = MediaID(id);
  i.relativePath = id + ".mkv";
  if (streamDauer) {
    i.streams = model::MediaStreams{};
    i.streams->duration = *streamDauer;
  }
  return i;
}

// The file holds dates as a double of seconds since 2001, so a reloaded date may be off by well under a
// microsecond.
void erwarteGleich(const std::map<std::string, Geraetekatalog::Stand>& a,
                   const std::map<std::string, Geraetekatalog::Stand>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [id, stand] : a) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(b.count(id));
    EXPECT_EQ(stand.position, b.at(id).position);
    EXPECT_EQ(stand.duration, b.at(id).duration);
    EXPECT_NEAR(model::sekundenZwischen(stand.aktualisiert, b.at(id).aktualisiert), 0, 1e-6);
  }
}

class Sehstand : public testing::Test {
 protected:
  void SetUp() override {
    umgebung_ = std::make_unique<Umgebung>("katalogstand");
    k_ = std::make_unique<Geraetekatalog>("e", (*umgebung_)());
    Geraetekatalog::Inhalt inhalt;
    for (auto id : {"a", "b", "c", "d"}) inhalt.items.push_back(item(id, 7000));
    k_->setzeInhalt(inhalt);
  }
  Geraetekatalog& k() { return *k_; }
  std::string datei() const { return test::liesDatei(umgebung_->standDatei()); }

  std::unique_ptr<Umgebung> umgebung_;
  std::unique_ptr<Geraetekatalog> k_;
};

TEST_F(Sehstand, KurzerStandHatAnteilAberKeinWeiterschauen) {
  k().merke(MediaID("a"), 30, 3600);
  ASSERT_TRUE(k().stand(MediaID("a")));
  EXPECT_EQ(k().stand(MediaID("a"))->position, 30);
  EXPECT_NEAR(k().watchFractions().at("a"), 0.008333, 1e-5);
  EXPECT_TRUE(k().weiterschauen().empty());
  EXPECT_EQ(k().leereWeiterschauen(), 1);
  EXPECT_FALSE(k().stand(MediaID("a")));
}

TEST_F(Sehstand, GrenzenSechzigSekundenUndNullKommaNeunSieben) {
  k().merke(MediaID("a"), 60, 3600);
  k().merke(MediaID("b"), 3492, 3600);
  auto reihe = k().weiterschauen();
  ASSERT_EQ(reihe.size(), 1u);
  EXPECT_EQ(reihe[0].item.id, MediaID("a"));
  EXPECT_DOUBLE_EQ(k().watchFractions().at("b"), 0.97);
  EXPECT_EQ(k().leereWeiterschauen(), 1);
  EXPECT_TRUE(k().stand(MediaID("b")));
  EXPECT_FALSE(k().stand(MediaID("a")));
}

TEST_F(Sehstand, GesehenMarkieren) {
  k().setzeGesehen(true, {MediaID("a")});
  EXPECT_EQ(k().stand(MediaID("a"))->position, 1.0);
  EXPECT_EQ(k().stand(MediaID("a"))->duration, 1.0);
  EXPECT_EQ(k().watchFractions().at("a"), 1.0);

  k().merke(MediaID("b"), 1200, 3000);
  k().setzeGesehen(true, {MediaID("b")});
  EXPECT_EQ(k().stand(MediaID("b"))->position, 3000);
  EXPECT_EQ(k().stand(MediaID("b"))->duration, 3000);

  k().setzeGesehen(false, {MediaID("a"), MediaID("b")});
  EXPECT_TRUE(k().watchFractions().empty());
  EXPECT_TRUE(k().watchDates().empty());
}

// A stored duration of 0 (or one that is not a positive number) would give 0 of 0, which has no fraction:
// the mark would have no effect.
TEST_F(Sehstand, GesehenBeiDauerNullNimmtEins) {
  k().merke(MediaID("a"), 10, 0);
  k().merke(MediaID("b"), 10, -5);
  k().setzeGesehen(true, {MediaID("a"), MediaID("b")});
  for (auto id : {"a", "b"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(k().stand(MediaID(id))->position, 1.0);
    EXPECT_EQ(k().stand(MediaID(id))->duration, 1.0);
    EXPECT_EQ(k().watchFractions().at(id), 1.0);
  }
}

TEST_F(Sehstand, LeereListeSchreibtTrotzdem) {
  k().merke(MediaID("a"), 100, 3600);
  fs::remove(umgebung_->standDatei());
  k().setzeGesehen(false, {});
  EXPECT_TRUE(fs::exists(umgebung_->standDatei()));
  fs::remove(umgebung_->standDatei());
  k().vergiss(MediaID("gibtsnicht"));
  EXPECT_TRUE(fs::exists(umgebung_->standDatei()));
}

TEST_F(Sehstand, LeereWeiterschauenEntferntNurUnfertige) {
  k().merke(MediaID("a"), 30, 3600);
  k().merke(MediaID("b"), 1800, 3600);
  k().merke(MediaID("c"), 3500, 3600);
  k().merke(MediaID("d"), 10, 0);
  EXPECT_EQ(k().leereWeiterschauen(), 2);
  EXPECT_EQ(k().staende().size(), 2u);
  EXPECT_TRUE(k().stand(MediaID("c")));
  EXPECT_TRUE(k().stand(MediaID("d")));
}

TEST_F(Sehstand, StandOhneItemNurInAnteilenUndDaten) {
  k().merke(MediaID("fremd"), 100, 3600);
  EXPECT_TRUE(k().watchFractions().count("fremd"));
  EXPECT_TRUE(k().watchDates().count("fremd"));
  EXPECT_TRUE(k().weiterschauen().empty());
}

TEST_F(Sehstand, NeuesteZuerstMitDerDauerDesStands) {
  k().merke(MediaID("a"), 100, 3600);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  k().merke(MediaID("b"), 200, 1800);
  auto reihe = k().weiterschauen();
  ASSERT_EQ(reihe.size(), 2u);
  EXPECT_EQ(reihe[0].item.id, MediaID("b"));
  EXPECT_EQ(reihe[0].duration, 1800);
  EXPECT_EQ(reihe[0].position, 200);
  EXPECT_EQ(reihe[1].item.id, MediaID("a"));
  EXPECT_EQ(reihe[1].item, item("a", 7000));
}

TEST_F(Sehstand, PositionHinterDemEnde) {
  k().merke(MediaID("a"), 5000, 3600);
  EXPECT_EQ(k().watchFractions().at("a"), 1.0);
  EXPECT_TRUE(k().weiterschauen().empty());
}

TEST_F(Sehstand, NegativePositionGibtNegativenAnteil) {
  k().merke(MediaID("a"), -36, 3600);
  EXPECT_DOUBLE_EQ(k().watchFractions().at("a"), -0.01);
}

TEST_F(Sehstand, WatchDatesSindSekundenSeit1970) {
  auto vorher = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  k().merke(MediaID("a"), 100, 3600);
  auto nachher = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  double datum = k().watchDates().at("a");
  EXPECT_GE(datum, vorher);
  EXPECT_LE(datum, nachher);
  // The file holds the same moment counted from 2001.
  auto j = model::parse(datei());
  EXPECT_NEAR(j["a"]["aktualisiert"].get<double>(), datum - 978307200.0, 1e-3);
}

// Values that are not finite have no form in the file; stored, they would keep every later save from being
// written.
TEST_F(Sehstand, NichtEndlicheWerteWerdenIgnoriert) {
  k().merke(MediaID("a"), 100, 3600);
  const double nan = std::nan(""), inf = INFINITY;
  k().merke(MediaID("a"), nan, 3600);
  k().merke(MediaID("b"), 100, inf);
  k().merke(MediaID("c"), -inf, 100);
  EXPECT_EQ(k().stand(MediaID("a"))->position, 100);
  EXPECT_FALSE(k().stand(MediaID("b")));
  EXPECT_FALSE(k().stand(MediaID("c")));
  k().merke(MediaID("d"), 200, 3600);
  auto wieder = Geraetekatalog("e", (*umgebung_)());
  EXPECT_EQ(wieder.staende().size(), 2u);
  EXPECT_EQ(wieder.stand(MediaID("d"))->position, 200);
}

TEST_F(Sehstand, JedeAenderungStehtSofortInDerDatei) {
  k().merke(MediaID("a"), 100, 3600);
  erwarteGleich(Geraetekatalog("e", (*umgebung_)()).staende(), k().staende());
  k().setzeGesehen(true, {MediaID("a")});
  erwarteGleich(Geraetekatalog("e", (*umgebung_)()).staende(), k().staende());
  k().leereWeiterschauen();
  k().vergiss(MediaID("a"));
  EXPECT_TRUE(Geraetekatalog("e", (*umgebung_)()).staende().empty());
}

// A run builds on its own copy and holds no lock meanwhile: watch-state calls answer, queries see the last
// save point, and the next save point keeps the watch state as it is.
TEST_F(Sehstand, LaufOhneSperreZwischenSicherungspunkten) {
  auto neu = k().inhalt();
  neu.items.push_back(item("e"));
  k().merke(MediaID("e"), 100, 3600);
  EXPECT_TRUE(k().weiterschauen().empty());
  EXPECT_EQ(k().inhalt().items.size(), 4u);
  k().setzeInhalt(neu);
  ASSERT_EQ(k().weiterschauen().size(), 1u);
  EXPECT_EQ(k().weiterschauen()[0].item.id, MediaID("e"));
}

// Many threads change the watch state at once: the file ends with the last state, never an older one.
TEST_F(Sehstand, GleichzeitigeAenderungenEndenImLetztenStand) {
  std::vector<std::thread> faeden;
  for (int f = 0; f < 4; ++f)
    faeden.emplace_back([this, f] {
      for (int i = 0; i < 10; ++i) k().merke(MediaID("f" + std::to_string(f)), i + 1.0, 3600);
    });
  for (auto& t : faeden) t.join();
  erwarteGleich(Geraetekatalog("e", (*umgebung_)()).staende(), k().staende());
  EXPECT_EQ(k().staende().size(), 4u);
}

}  // namespace
}  // namespace mavo::quellen
