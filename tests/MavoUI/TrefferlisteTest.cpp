// The search area's hits: trimming (blanks and tabs, never line breaks), no model search under two
// characters, one search per change of the term or per turn of changes to the library, hits folded in by id.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/Testdaten.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Trefferliste.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

using mavo::test::film;
using mavo::test::folge;

std::vector<model::MediaItem> bibliothek() {
  return {film("n.mkv", "Das Nordlicht-Rätsel", 2001),
          folge("Nordlicht", 1, 1),
          folge("Nordlicht", 1, 2),
          film("l.mkv", "Nordlichter", 1999),
          film("1.mkv", "Film 1", 1990),
          film("12.mkv", "Film 12", 1991),
          film("123.mkv", "Film 123", 1992)};
}

class TrefferlisteTest : public mavo::test::Sprachumgebung {
 protected:
  void SetUp() override {
    Sprachumgebung::SetUp();
    ordner_ = mavo::test::frischerOrdner("trefferliste");
    voreinstellungen_ = std::make_unique<plattform::Voreinstellungen>(ordner_ / "defaults.json");
    modell_ = std::make_unique<client::AppModel>(client::AppModel::Anschluesse{
        .ausfuehrer = hauptausfuehrer(), .voreinstellungen = voreinstellungen_.get()});
    modell_->items.set(client::Geteilt(bibliothek()));
    modell_->artworkBase.set("http://127.0.0.1:1");
    liste_ = std::make_unique<Trefferliste>(modell_.get(), hauptausfuehrer(), nullptr);
    // What the search reads is prepared on a worker.
    ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([this] { return modell_->sucheBereit(); }));
  }
  void TearDown() override {
    liste_.reset();
    modell_.reset();
    QCoreApplication::processEvents();
    Sprachumgebung::TearDown();
  }
  std::vector<std::string> titel() const {
    std::vector<std::string> aus;
    for (const auto& e : liste_->kacheln()->eintraege()) aus.push_back(e.title);
    return aus;
  }

  std::filesystem::path ordner_;
  std::unique_ptr<plattform::Voreinstellungen> voreinstellungen_;
  std::unique_ptr<client::AppModel> modell_;
  std::unique_ptr<Trefferliste> liste_;
};

TEST(Trefferliste, GetrimmtWerdenBlanksUndTabsNichtZeilenumbrueche) {
  const std::vector<std::pair<QString, QString>> faelle{{"a", "a"},
                                                        {" a\t", "a"},
                                                        {"\t\tfilm 1  ", "film 1"},
                                                        {QString::fromUtf8("\u00a0ab "), "ab"},
                                                        {"a\n", "a\n"},
                                                        {"\n a ", "\n a"},
                                                        {"   ", ""},
                                                        {"", ""}};
  for (const auto& [begriff, erwartet] : faelle)
    EXPECT_EQ(Trefferliste::getrimmt(begriff), erwartet) << begriff.toStdString();
}

TEST_F(TrefferlisteTest, KurzeBegriffeFragenDasModellNicht) {
  const std::vector<QString> kurz{"", "a", " a", "a\t", "\t \t", QString::fromUtf8("e\u0301 ")};
  for (const auto& begriff : kurz) {
    liste_->setzeBegriff(begriff);
    EXPECT_TRUE(liste_->zuKurz()) << begriff.toStdString();
    EXPECT_EQ(liste_->kacheln()->count(), 0);
  }
  EXPECT_EQ(liste_->suchlaeufe(), 0);
  // A line break counts: the model is asked and finds nothing.
  liste_->setzeBegriff("a\n");
  EXPECT_FALSE(liste_->zuKurz());
  EXPECT_EQ(liste_->suchlaeufe(), 1);
  EXPECT_EQ(liste_->kacheln()->count(), 0);
}

TEST_F(TrefferlisteTest, AnfangstrefferVorInnentreffern) {
  liste_->setzeBegriff("nordl");
  EXPECT_EQ(titel(), (std::vector<std::string>{"Nordlicht", "Nordlichter", "Das Nordlicht-Rätsel"}));
}

TEST_F(TrefferlisteTest, EinmalProBegriffUndProAenderungDesBestands) {
  liste_->setzeBegriff("film 1");
  EXPECT_EQ(liste_->suchlaeufe(), 1);
  liste_->setzeBegriff(" film 1\t");  // the same term once trimmed
  EXPECT_EQ(liste_->suchlaeufe(), 1);
  // Reading the tiles searches nothing.
  for (int i = 0; i < liste_->kacheln()->count(); ++i)
    liste_->kacheln()->data(liste_->kacheln()->index(i), Kachelliste::KachelRolle);
  EXPECT_EQ(liste_->suchlaeufe(), 1);
  // Several fields of the library change in one turn: one search afterwards.
  auto neu = bibliothek();
  neu.push_back(film("1234.mkv", "Film 1234", 1993));
  modell_->items.set(client::Geteilt(std::move(neu)));
  modell_->artworkVersion.set(4);
  modell_->artworkBase.set("http://127.0.0.1:2");
  EXPECT_EQ(liste_->suchlaeufe(), 1);
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([this] { return liste_->suchlaeufe() == 2; }));
  EXPECT_EQ(liste_->kacheln()->count(), 4);
  // A field the search does not read changes nothing.
  modell_->letzterWiedergabefehler.set("x");
  QCoreApplication::processEvents();
  EXPECT_EQ(liste_->suchlaeufe(), 2);
}

// A term typed while the library's change is still being prepared is searched once it is ready, on this
// thread only the search itself; the hits shown stay until then, and of several terms only the last one is
// searched.
TEST_F(TrefferlisteTest, BegriffVorDerVorbereitungWirdDanachGesucht) {
  liste_->setzeBegriff("film 1");
  ASSERT_EQ(liste_->suchlaeufe(), 1);
  auto neu = bibliothek();
  neu.push_back(film("1234.mkv", "Film 1234", 1993));
  modell_->items.set(client::Geteilt(std::move(neu)));
  liste_->setzeBegriff("film 12");
  liste_->setzeBegriff("film 123");
  EXPECT_EQ(liste_->suchlaeufe(), 1);
  EXPECT_EQ(liste_->kacheln()->count(), 3);  // still the hits of "film 1"
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([this] { return liste_->suchlaeufe() > 1; }));
  EXPECT_TRUE(modell_->sucheBereit());
  EXPECT_EQ(liste_->suchlaeufe(), 2);
  EXPECT_EQ(titel(), (std::vector<std::string>{"Film 123", "Film 1234"}));
}

TEST_F(TrefferlisteTest, TrefferWerdenNachIdAbgeglichen) {
  liste_->setzeBegriff("film 1");
  ASSERT_EQ(liste_->kacheln()->count(), 3);
  QSignalSpy zurueck(liste_->kacheln(), &QAbstractItemModel::modelReset);
  QSignalSpy weg(liste_->kacheln(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy dazu(liste_->kacheln(), &QAbstractItemModel::rowsInserted);
  liste_->setzeBegriff("film 12");
  EXPECT_EQ(zurueck.count(), 0);
  EXPECT_EQ(weg.count(), 1);
  liste_->setzeBegriff("film 1");
  EXPECT_EQ(zurueck.count(), 0);
  EXPECT_EQ(dazu.count(), 1);
  EXPECT_EQ(titel(), (std::vector<std::string>{"Film 1", "Film 12", "Film 123"}));
}

}  // namespace
}  // namespace mavo::ui
