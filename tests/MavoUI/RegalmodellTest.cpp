// The home rows for QML: built once per change of the model's inputs (however many change in one turn),
// rows and tiles folded in by id so delegates stay, the stage split off, the correction targets of tiles,
// and the lookups of the destination pages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QVariantMap>
#include <algorithm>
#include <map>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/GemerkteMediathek.hpp"
#include "MavoClient/Testdaten.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Kachelliste.hpp"
#include "MavoUI/Regalmodell.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

using mavo::test::film;
using mavo::test::folge;

// Every entry gets the same pair of numbers, 600 and 3000, because these tests depend on which
// titles continue and in what order, not on how far they were watched.
client::Geteilt<std::vector<model::ContinueEntry>> weiter(std::vector<model::MediaItem> items) {
  std::vector<model::ContinueEntry> liste;
  for (auto& i : items) liste.push_back({std::move(i), 600, 3000});
  return client::Geteilt(std::move(liste));
}

// Fields not set here keep their defaults. Two calls with bibliothek() give inputs of equal
// content built from separate vectors, so a second build can't be recognised as unchanged by a
// shared vector.
Regalmodell::Eingaben eingaben(std::vector<model::MediaItem> items) {
  Regalmodell::Eingaben e;
  e.items = client::teile(std::move(items));
  e.artworkBase = "http://127.0.0.1:1/";
  return e;
}

// Two films and three episodes of two series: the movies row gets two tiles, and the key of
// Nordlicht finds two episodes. Tests rely on these counts and on Alpha and Beta being the first
// two items.
std::vector<model::MediaItem> bibliothek() {
  return {film("a.mkv", "Alpha", 1999), film("b.mkv", "Beta", 2004), folge("Nordlicht", 1, 1),
          folge("Nordlicht", 1, 2), folge("Ostwind", 1, 1)};
}

class RegalmodellTest : public mavo::test::Sprachumgebung {};

TEST_F(RegalmodellTest, GleicheEingabenLassenZeilenUndKachelnStehen) {
  Regalmodell m;
  m.baue(eingaben(bibliothek()));
  ASSERT_GT(m.count(), 0);
  const int filme = m.stelle("movies");
  ASSERT_GE(filme, 0);
  // The role hands out the row's tile list as an object. Its address is kept, because a delegate
  // stays only if a later build leaves the same list in place.
  auto* kacheln = m.data(m.index(filme), Regalmodell::EintraegeRolle).value<QObject*>();
  ASSERT_NE(kacheln, nullptr);

  // The spies are attached after the first build, so they count the signals of the second one
  // alone.
  QSignalSpy zurueck(&m, &QAbstractItemModel::modelReset);
  QSignalSpy eingefuegt(&m, &QAbstractItemModel::rowsInserted);
  QSignalSpy geaendert(&m, &QAbstractItemModel::dataChanged);
  m.baue(eingaben(bibliothek()));
  EXPECT_EQ(zurueck.count(), 0);
  EXPECT_EQ(eingefuegt.count(), 0);
  EXPECT_EQ(geaendert.count(), 0);
  EXPECT_EQ(m.data(m.index(filme), Regalmodell::EintraegeRolle).value<QObject*>(), kacheln);
}

TEST_F(RegalmodellTest, EinNeuerFilmKommtAlsEineZeileInDieFilmkacheln) {
  Regalmodell m;
  m.baue(eingaben(bibliothek()));
  auto* kacheln = qobject_cast<Kachelliste*>(m.data(m.index(m.stelle("movies")), Regalmodell::EintraegeRolle).value<QObject*>());
  ASSERT_NE(kacheln, nullptr);
  ASSERT_EQ(kacheln->count(), 2);
  // One set of spies watches the tile list and another the rows: the new film has to show up as an
  // insertion inside the list, while the row model itself is not reset.
  QSignalSpy zurueck(kacheln, &QAbstractItemModel::modelReset);
  QSignalSpy eingefuegt(kacheln, &QAbstractItemModel::rowsInserted);
  QSignalSpy zeilenZurueck(&m, &QAbstractItemModel::modelReset);

  auto mehr = bibliothek();
  mehr.push_back(film("c.mkv", "Gamma", 2010));
  m.baue(eingaben(std::move(mehr)));
  EXPECT_EQ(kacheln->count(), 3);
  EXPECT_EQ(zurueck.count(), 0);
  // One rowsInserted signal for Gamma; the tiles of Alpha and Beta are neither removed nor
  // inserted again, which would raise the count or reset the list.
  EXPECT_EQ(eingefuegt.count(), 1);
  EXPECT_EQ(zeilenZurueck.count(), 0);
  EXPECT_EQ(m.data(m.index(m.stelle("movies")), Regalmodell::EintraegeRolle).value<QObject*>(), kacheln);
}

TEST_F(RegalmodellTest, NachJederAenderungHaltenDieListenGenauDieGebautenKacheln) {
  // Each row's tile list is the row as built (stage split off), after the first build and after changes
  // that add a tile, change one and change a row's jumps.
  auto mitStand = [](std::vector<model::MediaItem> items, client::Zahlentabelle watch) {
    // Every stage has Alpha as its one continue title, so the split of the stage is part of each
    // comparison below.
    auto e = eingaben(std::move(items));
    e.watch = client::Geteilt(std::move(watch));
    e.continueWatching = weiter({film("a.mkv", "Alpha", 1999)});
    return e;
  };
  auto mehr = bibliothek();
  mehr.push_back(film("z.mkv", "Zeta", 2012));
  // Stage 0 has no watch fractions, stage 1 sets Beta's to 1.0, and stage 2 keeps that and adds
  // Zeta, which brings a tile and the new jump letter Z. The same model goes through all three, so
  // each build folds into the one before.
  const std::vector<Regalmodell::Eingaben> stufen{
      mitStand(bibliothek(), {}),
      mitStand(bibliothek(), {{film("b.mkv", "Beta", 2004).id.description(), 1.0}}),
      mitStand(mehr, {{film("b.mkv", "Beta", 2004).id.description(), 1.0}}),
  };
  Regalmodell m;
  for (std::size_t stufe = 0; stufe < stufen.size(); ++stufe) {
    const auto& e = stufen[stufe];
    m.baue(e);
    // The inputs keep the fractions as a Zahlentabelle while the builder takes Anteile, so the
    // pairs are copied over.
    client::Anteile watch(e.watch->begin(), e.watch->end());
    // The expectation is computed from scratch with the builder. The test thus says nothing about
    // the builder's own rules; it shows that folding changes into existing lists ends in the same
    // state as a fresh build.
    const auto erwartet = client::ShelfBuilder::buehneUndZeilen(
        client::ShelfBuilder::shelves(e.items, e.artworkBase, *e.continueWatching, e.artworkVersion, *e.facts,
                                      e.genres, e.boxSets, e.preferences, watch, {}),
        e.preferences.buehne);
    ASSERT_EQ(m.count(), static_cast<int>(erwartet.zeilen.size())) << stufe;
    for (int i = 0; i < m.count(); ++i) {
      const auto& regal = erwartet.zeilen[static_cast<std::size_t>(i)];
      EXPECT_EQ(m.data(m.index(i), Regalmodell::IdRolle).toString().toStdString(), regal.id) << stufe;
      auto* kacheln = qobject_cast<Kachelliste*>(m.data(m.index(i), Regalmodell::EintraegeRolle).value<QObject*>());
      ASSERT_NE(kacheln, nullptr);
      // Whole entries are compared, not just ids: a tile that kept its id but missed a changed
      // watch state would show here.
      EXPECT_EQ(kacheln->eintraege(), regal.entries) << stufe << " " << regal.id;
      // Only the number of jumps is compared; their labels are checked in
      // SpruengeUndBreiteJeZeilenart.
      EXPECT_EQ(m.data(m.index(i), Regalmodell::SpruengeRolle).toList().size(),
                static_cast<qsizetype>(regal.jumps().size()))
          << stufe << " " << regal.id;
    }
    EXPECT_EQ(m.buehnenEintrag(), erwartet.buehne) << stufe;
  }
}

TEST_F(RegalmodellTest, NeueReihenfolgeVerschiebtZeilenMitIhrenKacheln) {
  Regalmodell m;
  auto e = eingaben(bibliothek());
  m.baue(e);
  ASSERT_GE(m.count(), 3);
  // Remembers each row's tile list by row id, since the positions are about to change.
  std::map<QString, QObject*> listen;
  for (int i = 0; i < m.count(); ++i)
    listen[m.data(m.index(i), Regalmodell::IdRolle).toString()] =
        m.data(m.index(i), Regalmodell::EintraegeRolle).value<QObject*>();
  QSignalSpy verschoben(&m, &QAbstractItemModel::rowsMoved);
  QSignalSpy zurueck(&m, &QAbstractItemModel::modelReset);
  auto reihenfolge = e.preferences.fullOrder();
  // Reversing the full order moves rows without adding or removing one, so what follows can demand
  // the same ids with the same lists.
  std::reverse(reihenfolge.begin(), reihenfolge.end());
  e.preferences.order = reihenfolge;
  m.baue(e);
  EXPECT_GT(verschoben.count(), 0);
  EXPECT_EQ(zurueck.count(), 0);
  // Checked before the loop because listen[id] would quietly add a null entry for an id that was
  // not there.
  ASSERT_EQ(static_cast<std::size_t>(m.count()), listen.size());
  QString vorige;
  for (int i = 0; i < m.count(); ++i) {
    const auto id = m.data(m.index(i), Regalmodell::IdRolle).toString();
    EXPECT_EQ(m.data(m.index(i), Regalmodell::EintraegeRolle).value<QObject*>(), listen[id]) << id.toStdString();
  }
  // Hidden rows go, and with them their tile lists.
  e.preferences.hidden = {client::Shelf::Kind::movies};
  // The spy starts after the reordering and sees only the build that hides the movies row. The
  // inputs keep the reversed order, so nothing else differs between the two builds.
  QSignalSpy entfernt(&m, &QAbstractItemModel::rowsRemoved);
  m.baue(e);
  EXPECT_EQ(entfernt.count(), 1);
  EXPECT_EQ(m.stelle("movies"), -1);
}

TEST_F(RegalmodellTest, DieBuehneNimmtDenErstenWeiterschauTitelAusDerErstenZeile) {
  struct Fall {
    bool buehne;
    bool buehneDa;
    int weiterKacheln;  // -1: no continue row
  };
  // With the stage on, Alpha moves onto it and Beta is the one tile left; with it off, both titles
  // stay in the row and there is no stage.
  for (const auto& f : {Fall{true, true, 1}, Fall{false, false, 2}}) {
    SCOPED_TRACE(f.buehne);
    auto e = eingaben(bibliothek());
    e.continueWatching = weiter({bibliothek()[0], bibliothek()[1]});
    e.preferences.buehne = f.buehne;
    Regalmodell m;
    m.baue(e);
    EXPECT_EQ(m.buehne().isValid(), f.buehneDa);
    const int zeile = m.stelle("continueWatching");
    if (f.weiterKacheln < 0) {
      EXPECT_LT(zeile, 0);
      continue;
    }
    // An assertion rather than an expectation, because the tile list is read from this row next.
    ASSERT_EQ(zeile, 0);
    auto* kacheln = qobject_cast<Kachelliste*>(m.data(m.index(zeile), Regalmodell::EintraegeRolle).value<QObject*>());
    EXPECT_EQ(kacheln->count(), f.weiterKacheln);
    if (f.buehneDa) {
      EXPECT_EQ(m.buehne().toMap().value("titel").toString(), "Alpha");
      // The title on the stage must not appear a second time in the row; stelle gives -1 for an id
      // the list does not hold.
      EXPECT_EQ(kacheln->stelle(QString::fromStdString(m.buehnenEintrag()->id)), -1);
    }
    EXPECT_TRUE(m.data(m.index(zeile), Regalmodell::BreitRolle).toBool());
  }
}

TEST_F(RegalmodellTest, EinzigerWeiterschauTitelGibtBuehneOhneZeileAberKeinLeer) {
  auto e = eingaben({});
  e.continueWatching = weiter({film("a.mkv", "Alpha")});
  e.items = client::teile({film("a.mkv", "Alpha")});
  // These are the rows the film itself could fill. With them hidden, only the continue entry is
  // left, and it goes to the stage, so its row would have no tile and is dropped.
  e.preferences.hidden = {client::Shelf::Kind::movies, client::Shelf::Kind::recentMovies,
                          client::Shelf::Kind::unwatchedMovies, client::Shelf::Kind::epochs};
  Regalmodell m;
  m.baue(e);
  EXPECT_TRUE(m.buehne().isValid());
  EXPECT_EQ(m.count(), 0);
  // An empty page needs both no rows and no stage; a test on count alone would report this page as
  // empty.
  EXPECT_FALSE(m.leer());
}

TEST_F(RegalmodellTest, AlleZeilenVerstecktIstLeer) {
  auto e = eingaben(bibliothek());
  // Hides every kind there is, so a kind added later is covered too. The library still has titles,
  // which shows that leer follows what is displayed and not what is in the inputs.
  for (auto k : client::Shelf::Kind::allCases()) e.preferences.hidden.insert(k);
  Regalmodell m;
  m.baue(e);
  EXPECT_TRUE(m.leer());
  EXPECT_EQ(m.count(), 0);
}

TEST_F(RegalmodellTest, SpruengeUndBreiteJeZeilenart) {
  auto items = bibliothek();
  items.push_back(film("z.mkv", "Zeta"));
  Regalmodell m;
  m.baue(eingaben(std::move(items)));
  const auto filme = m.index(m.stelle("movies"));
  EXPECT_FALSE(m.data(filme, Regalmodell::BreitRolle).toBool());
  EXPECT_FALSE(m.data(filme, Regalmodell::SprungsymbolRolle).toBool());
  const auto spruenge = m.data(filme, Regalmodell::SpruengeRolle).toList();
  // One jump per initial letter among the films Alpha, Beta and Zeta; the episodes of Nordlicht
  // and Ostwind are not in this row and add no letter.
  ASSERT_EQ(spruenge.size(), 3);  // A, B, Z
  EXPECT_EQ(spruenge[0].toMap().value("label").toString(), "A");
}

TEST_F(RegalmodellTest, SammlungszeileSpringtNachArtMitSymbol) {
  using K = model::BoxSet::Kind;
  struct Fall {
    std::vector<model::BoxSet> sammlungen;
    QStringList labels;
  };
  // The jumps follow the kind of box set, one for each kind present: three kinds give three
  // labels, while Alien and Bond share a kind and give just one.
  const Fall faelle[] = {
      {{{K::collection, "Alien", 4}, {K::director, "Lang", 3}, {K::network, "Arte", 5}},
       {"Filmreihen", "Regie", "Sender"}},
      {{{K::collection, "Alien", 4}, {K::collection, "Bond", 20}}, {"Filmreihen"}},
  };
  for (const auto& f : faelle) {
    auto e = eingaben(bibliothek());
    e.boxSets = f.sammlungen;
    Regalmodell m;
    m.baue(e);
    const auto zeile = m.index(m.stelle("boxsets"));
    // stelle gives -1 when the row is missing, and index(-1) is invalid, so this stops the test
    // before data is read from no row.
    ASSERT_TRUE(zeile.isValid());
    EXPECT_TRUE(m.data(zeile, Regalmodell::SprungsymbolRolle).toBool());
    EXPECT_FALSE(m.data(zeile, Regalmodell::BreitRolle).toBool());
    QStringList labels;
    for (const auto& s : m.data(zeile, Regalmodell::SpruengeRolle).toList()) labels.push_back(s.toMap().value("label").toString());
    EXPECT_EQ(labels, f.labels);
    // Box-set tiles offer no correction.
    auto* kacheln = qobject_cast<Kachelliste*>(m.data(zeile, Regalmodell::EintraegeRolle).value<QObject*>());
    EXPECT_FALSE(kacheln->data(kacheln->index(0), Kachelliste::KorrekturRolle).isValid());
  }
}

TEST(Kachelliste, VieleVerschiebungenEndenInEinemZuruecksetzenMitAllenKacheln) {
  std::vector<client::ShelfEntry> eintraege;
  // 200 tiles in reverse order would take a long series of single moves if they were folded in one
  // by one.
  for (int i = 0; i < 200; ++i) {
    const auto f = film("f" + std::to_string(i) + ".mkv", "F" + std::to_string(i));
    eintraege.push_back({.id = "film-" + std::to_string(i), .title = *f.metadata.title, .subtitle = "",
                         .target = client::ShelfEntry::Target::movie(f), .watch = model::WatchState::unwatched()});
  }
  Kachelliste liste;
  liste.setzeEintraege(eintraege);
  // Attached after the list was first filled, so the one reset counted below belongs to the
  // reversal.
  QSignalSpy zurueck(&liste, &QAbstractItemModel::modelReset);
  std::reverse(eintraege.begin(), eintraege.end());
  liste.setzeEintraege(eintraege);
  EXPECT_EQ(zurueck.count(), 1);
  // A reset must not cost content: the list has to hold all 200 entries in the new order.
  EXPECT_EQ(liste.eintraege(), eintraege);
}

TEST(Zuordnungsziel, JeKachelart) {
  const auto nordlicht = folge("Nordlicht", 1, 1);
  const auto ohneTitel = film("Ohne Titel (2001).mkv");
  struct Fall {
    client::ShelfEntry::Target ziel;
    QString fall;
    QString id;
    QString name;
  };
  // A movie target leads to its series when the item is an episode, and to the film otherwise. A
  // film without a title is named by its file. Genres and epochs have nothing to correct.
  const Fall faelle[] = {
      {client::ShelfEntry::Target::movie(nordlicht), "serie",
       QString::fromStdString("serie:" + model::SeriesKey::make("Nordlicht")), "Nordlicht"},
      {client::ShelfEntry::Target::movie(film("a.mkv", "Alpha")), "film",
       QString::fromStdString("film:" + film("a.mkv").id.description()), "Alpha"},
      {client::ShelfEntry::Target::movie(ohneTitel), "film",
       QString::fromStdString("film:" + ohneTitel.id.description()), "Ohne Titel (2001).mkv"},
      {client::ShelfEntry::Target::genre("Drama"), "", "", ""},
      {client::ShelfEntry::Target::epoch(model::Epoch::all().front()), "", "", ""},
  };
  for (const auto& f : faelle) {
    client::ShelfEntry e{.id = "x", .title = "x", .subtitle = "", .target = f.ziel, .watch = model::WatchState::unwatched()};
    // For a tile without a correction the map is empty and every lookup in it yields an empty
    // string, so the three comparisons also serve the genre and epoch cases.
    const auto ziel = zuordnungsziel(e).toMap();
    EXPECT_EQ(ziel.value("fall").toString(), f.fall);
    EXPECT_EQ(ziel.value("id").toString(), f.id);
    EXPECT_EQ(ziel.value("name").toString(), f.name);
  }
}

TEST(Titelliste, FolgenEinerSerieUeberDenSchluesselOhneFilme) {
  Titelliste t;
  auto nordlicht = folge("Nordlicht", 1, 1);
  // Differs from Nordlicht in case and punctuation, yet falls under the same series key; the
  // lookup goes by the key and not by the spelled name.
  auto laut = folge("NORDLICHT!", 1, 2);
  auto fremd = film("Nordlicht.mkv", "Nordlicht");
  t.setzeTitel(client::teile({nordlicht, fremd, laut, folge("Ostwind", 1, 1)}));
  const auto ids = t.folgenIds(QString::fromStdString(model::SeriesKey::make("Nordlicht")));
  // The ids come in list order. The film has the same title as the series but is no episode, so it
  // is left out.
  EXPECT_EQ(ids, (QStringList{QString::fromStdString(nordlicht.id.description()),
                              QString::fromStdString(laut.id.description())}));
  // Positions count all titles, films included: nordlicht is 0, fremd is 1.
  EXPECT_EQ(t.stelle(QString::fromStdString(fremd.id.description())), 1);
  EXPECT_EQ(t.stelle("fehlt"), -1);
  // A new list brings new indexes.
  t.setzeTitel(client::teile({fremd}));
  // The new list holds just the film, so a lookup still using the old index would return two ids.
  EXPECT_TRUE(t.folgenIds(QString::fromStdString(model::SeriesKey::make("Nordlicht"))).isEmpty());
}

class AdapterTest : public mavo::test::Sprachumgebung {
 protected:
  void SetUp() override {
    Sprachumgebung::SetUp();
    ordner_ = mavo::test::frischerOrdner("regalmodell-adapter");
    // Made once per test and not in starte, so settings carry over a restart as they do between
    // two runs of the program.
    voreinstellungen_ = std::make_unique<plattform::Voreinstellungen>(ordner_ / "defaults.json");
    starte();
  }
  // A run of the program over the fixture's folder: model and adaptor anew, its first rows built.
  void starte() {
    // The adapter refers to the model and goes first. The loop then runs so that calls still
    // queued by the old pair are done before the new pair exists.
    adapter_.reset();
    modell_.reset();
    QCoreApplication::processEvents();
    // A copy for the callback below, which the model keeps, so that it does not depend on the
    // fixture.
    const auto ordner = ordner_;
    // The environment callback answers every variable name with the test's folder, so paths the
    // model derives from the environment end up there and not in the user's folders.
    modell_ = std::make_unique<client::AppModel>(client::AppModel::Anschluesse{
        .ausfuehrer = hauptausfuehrer(),
        .voreinstellungen = voreinstellungen_.get(),
        .umgebung = [ordner](const std::string&) -> std::optional<std::string> { return ordner.string(); }});
    adapter_ = std::make_unique<AppModellAdapter>(*modell_);
    // The first rows, built on a worker.
    ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([this] { return adapter_->regale()->aufbauten() == 1; }));
  }
  // Runs the loop a while, for builds that should not come.
  static void laufeEineWeile() {
    // A wait for a condition can't show that something does not happen. After it the loop runs on
    // for 200 ms, long enough for a surplus build to arrive and be counted.
    QElapsedTimer uhr;
    uhr.start();
    while (uhr.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  void TearDown() override {
    adapter_.reset();
    modell_.reset();
    QCoreApplication::processEvents();
    Sprachumgebung::TearDown();
  }
  // The order matters for destruction, which runs from the last member to the first: adapter,
  // model, then the settings the model points to.
  std::filesystem::path ordner_;
  std::unique_ptr<plattform::Voreinstellungen> voreinstellungen_;
  std::unique_ptr<client::AppModel> modell_;
  std::unique_ptr<AppModellAdapter> adapter_;
};

TEST_F(AdapterTest, MehrereAenderungenInEinemDurchlaufBauenEinmal) {
  auto* regale = adapter_->regale();
  const int vorher = regale->aufbauten();
  // Three inputs change without the loop running in between. Had each asked for its own build, the
  // count would rise by three.
  modell_->items.set(client::Geteilt(bibliothek()));
  modell_->artworkBase.set("http://127.0.0.1:1");
  modell_->artworkVersion.set(3);
  EXPECT_EQ(regale->aufbauten(), vorher);  // nothing built while drawing or notifying
  // Waits for the first build only; the quiet period further down shows that no second one
  // follows.
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return regale->aufbauten() == vorher + 1; }));
  EXPECT_GT(regale->count(), 0);
  // Reading the rows builds nothing.
  for (int i = 0; i < regale->count(); ++i) regale->data(regale->index(i), Regalmodell::EintraegeRolle);
  laufeEineWeile();
  EXPECT_EQ(regale->aufbauten(), vorher + 1);
  // One change, one build; a field outside the ten builds nothing.
  modell_->letzterWiedergabefehler.set("x");
  laufeEineWeile();
  EXPECT_EQ(regale->aufbauten(), vorher + 1);
  // The stage setting is one of the inputs, so it brings exactly one build more: vorher + 2 in
  // total.
  adapter_->setzeBuehne(false);
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return regale->aufbauten() == vorher + 2; }));
  laufeEineWeile();
  EXPECT_EQ(regale->aufbauten(), vorher + 2);
}

// The rows are built on a worker: a change returns at once, the interface's thread only folds the result in.
// Changes that come while a build runs bring one build after it, from the inputs as they are then.
TEST_F(AdapterTest, AenderungenWaehrendEinesBausBringenEinenBauDanach) {
  auto* regale = adapter_->regale();
  // starte ended with one build, so this change makes the second. With the base set beforehand,
  // the tiles have artwork addresses, and only the items and the version change from here on.
  modell_->artworkBase.set("http://127.0.0.1:1");
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return regale->aufbauten() == 2; }));
  const int vorher = regale->aufbauten();
  // Large enough that the changes below all come while the build runs.
  std::vector<model::MediaItem> viele;
  for (int i = 0; i < 30000; ++i)
    viele.push_back(film("f" + std::to_string(i) + ".mkv", "Film " + std::to_string(i), 1990 + i % 30));
  modell_->items.set(client::Geteilt(std::move(viele)));
  QCoreApplication::processEvents();  // the build starts
  EXPECT_EQ(regale->aufbauten(), vorher);
  // The loop turns after every version, so these are five separate changes, not one. They share a
  // single build only because the one for the items is still running.
  for (int v = 1; v <= 5; ++v) {
    modell_->artworkVersion.set(v);
    QCoreApplication::processEvents();
  }
  // One build for the items and one for all five versions. The wait accepts more, so that a
  // surplus build fails the exact comparison below and not the wait.
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return regale->aufbauten() >= vorher + 2; }));
  laufeEineWeile();
  EXPECT_EQ(regale->aufbauten(), vorher + 2);
  // The last build saw the last version.
  const auto* kacheln = regale->data(regale->index(regale->stelle("movies")), Regalmodell::EintraegeRolle)
                            .value<Kachelliste*>();
  ASSERT_NE(kacheln, nullptr);
  ASSERT_GT(kacheln->count(), 0);
  // The version is part of the artwork address. A build that took its inputs when it was first
  // asked for would carry v=1 here.
  const auto& bild = kacheln->eintraege().front().artworkURL;
  ASSERT_TRUE(bild);
  EXPECT_NE(bild->find("v=5"), std::string::npos) << *bild;
}

// One connect builds the rows once per change of their inputs; what changes in one turn of the loop is one
// change, and a build takes in what changed while it ran. Without a cached copy the artwork base, the first
// page and then the whole library with the side loads change them. After a restart taking over the cached
// copy is the one change: the refresh brings equal values, which share the copy's storage.
TEST_F(AdapterTest, EinVerbindenBautDieZeilenEinmalJeAenderungIhrerEingaben) {
  test::Dienstvorgaben vorgaben;
  vorgaben.anzahl = 2500;  // more than one page
  test::Bibliotheksdienst dienst(vorgaben);
  const model::KnownLibrary bibliothek{dienst.libraryID(), "Mediathek", {dienst.adresse()}, std::nullopt};
  // Turns of the loop in which one of the ten inputs changed.
  struct Zaehler {
    int wechsel = 0;
    std::shared_ptr<bool> vorgemerkt = std::make_shared<bool>(false);
    std::vector<plattform::Beobachtung> beobachtungen;
    explicit Zaehler(client::AppModel& m) {
      // The observers keep a pointer to this object, so it must not be copied or moved while they
      // are registered; verbinde holds it as a local variable.
      const auto neu = [this] {
        // The first change in a turn counts and sets the mark, further ones return here. Items and
        // artwork base set together thus make one change, set in different turns two.
        if (std::exchange(*vorgemerkt, true)) return;
        ++wechsel;
        // Clears the mark by way of the main executor, after the current notifications. The task
        // holds its own share of the flag, since it may run when the counter is already gone.
        hauptausfuehrer()([v = vorgemerkt] { *v = false; });
      };
      beobachtungen.push_back(m.items.beobachte(neu));
      beobachtungen.push_back(m.artworkBase.beobachte(neu));
      beobachtungen.push_back(m.continueWatching.beobachte(neu));
      beobachtungen.push_back(m.artworkVersion.beobachte(neu));
      beobachtungen.push_back(m.storedFacts.beobachte(neu));
      beobachtungen.push_back(m.genres.beobachte(neu));
      beobachtungen.push_back(m.boxSets.beobachte(neu));
      beobachtungen.push_back(m.shelfPreferences.beobachte(neu));
      beobachtungen.push_back(m.watchFractions.beobachte(neu));
      beobachtungen.push_back(m.watchDates.beobachte(neu));
    }
  };
  struct Ergebnis {
    int aufbauten = 0;
    int wechsel = 0;
  };
  const auto verbinde = [&] {
    // Starts counting before the library is set and selected, so no change made by connecting is
    // missed.
    Zaehler zaehler(*modell_);
    auto* regale = adapter_->regale();
    const int vorher = regale->aufbauten();
    modell_->libraries.set({bibliothek});
    auto a = modell_->select(bibliothek.id);
    // select works asynchronously and needs the loop to turn; the while after it gives late loads
    // and their builds time to be counted.
    EXPECT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return a.istFertig(); }));
    laufeEineWeile();
    EXPECT_EQ(modell_->status.get(), client::AppModel::Status::ready());
    EXPECT_EQ(modell_->items.get()->size(), 2500u);
    EXPECT_GT(regale->count(), 0);
    // Differences, not totals, so the build made in starte does not count towards the connection.
    return Ergebnis{regale->aufbauten() - vorher, zaehler.wechsel};
  };

  const auto ohneKopie = verbinde();
  EXPECT_GE(ohneKopie.aufbauten, 1);
  // How many changes merge into a running build depends on timing, so only bounds hold: at least
  // one build, and never more than there were changes.
  EXPECT_LE(ohneKopie.aufbauten, ohneKopie.wechsel);

  // Uses the same folder answer as the model in starte; with another one the path would not be
  // where the model writes its copy.
  const auto kopie = client::GemerkteMediathek::ort(bibliothek.id, std::nullopt,
                                                    [o = ordner_](const std::string&) -> std::optional<std::string> {
                                                      return o.string();
                                                    });
  ASSERT_TRUE(kopie);
  // The copy may be written after the connection is done. Restarting before the file exists would
  // repeat the case without a copy.
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return std::filesystem::exists(*kopie); }));
  starte();
  const auto mitKopie = verbinde();
  EXPECT_EQ(mitKopie.wechsel, 1);
  EXPECT_EQ(mitKopie.aufbauten, 1);
}

TEST_F(AdapterTest, TitelUndFolgenNachIdUndSchluessel) {
  modell_->items.set(client::Geteilt(bibliothek()));
  // bibliothek() builds its items anew on each call, but equal arguments give equal ids, so this
  // one finds the title in the model.
  const auto alpha = QString::fromStdString(bibliothek()[0].id.description());
  EXPECT_EQ(adapter_->titel(alpha).toMap().value("titel").toString(), "Alpha");
  EXPECT_FALSE(adapter_->titel("fehlt").isValid());
  // Two of the three episodes; the one of Ostwind has another key.
  EXPECT_EQ(adapter_->folgen(QString::fromStdString(model::SeriesKey::make("Nordlicht"))).size(), 2);
  // No library was ever selected here, which is why the first steps show and the status is still
  // idle although the model has items.
  EXPECT_TRUE(adapter_->ersteSchritte());
  EXPECT_EQ(adapter_->status(), "idle");
}

}  // namespace
}  // namespace mavo::ui
