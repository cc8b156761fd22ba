// The window content over both real models: the status strip turns green with "Läuft." once the setup
// model finds the stand-in service on 127.0.0.1:7847, and shows the title count once the client model has
// the overview of a library.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Umfeld.hpp"
#include "XSitzung.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

namespace mavo::app {
namespace {

namespace test = einrichtung::test;
namespace bild = app::test;

QString text(QQuickItem& wurzel, const char* name) {
  auto* item = wurzel.findChild<QQuickItem*>(name);
  return item ? item->property("text").toString() : QStringLiteral("<fehlt: %1>").arg(name);
}

TEST(Fensterinhalt, ZustandsleisteFolgtDemDienstUndDerUebersicht) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("fensterinhalt-dienst");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  test::Regie regie(heim.wurzel / "dienst");
  // The setup service reports 7 titles and the library 42, so "42 Titel" further down can only
  // come from the client model.
  regie.werte["anzahl"] = 7;
  regie.werte["volumes"] = {"Testplatte"};
  regie.schreibe();
  test::Dienst dienst;
  mavo::test::Bibliotheksdienst bibliothek({.anzahl = 42});

  einrichtung::Einrichtung einrichtung(ui::hauptausfuehrer(), ui::oberflaechenuhr(),
                                       test::vorgaben(heim, std::nullopt));
  ui::EinrichtungAdapter einrichtungAdapter(einrichtung);
  ui::EinrichtungAdapter::setzeInstanz(&einrichtungAdapter);
  client::AppModel modell({.ausfuehrer = ui::hauptausfuehrer()});
  ui::AppModellAdapter modellAdapter(modell);
  ui::AppModellAdapter::setzeInstanz(&modellAdapter);

  {
    // The block destroys content, window and engine, in that order, while models and adapters
    // still live.
    QQmlEngine engine;
    QQuickWindow fenster;
    fenster.resize(1100, 760);
    QQmlComponent komponente(
        &engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Mavo/Server/qml/Fensterinhalt.qml")));
    // The unique_ptr owns the root item, because setParentItem below sets only its place in the
    // scene. It is null when loading fails or the root is no QQuickItem.
    std::unique_ptr<QQuickItem> inhalt(qobject_cast<QQuickItem*>(komponente.create()));
    ASSERT_TRUE(inhalt) << komponente.errorString().toStdString();
    inhalt->setParentItem(fenster.contentItem());
    inhalt->setSize({1100, 760});
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));

    auto* zahl = inhalt->findChild<QQuickItem*>("titelzahl");
    ASSERT_TRUE(zahl);
    EXPECT_FALSE(zahl->isVisible());
    // Being shown started the check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text(*inhalt, "zustandstext") == "Läuft."; }, 120000))
        << text(*inhalt, "zustandstext").toStdString();
    // The running service alone must not bring up the count, although it has already reported one.
    EXPECT_FALSE(zahl->isVisible());

    modell.libraries.set({{bibliothek.libraryID(), "Mediathek", {bibliothek.adresse()}, std::nullopt}});
    const auto verbinden = modell.select(bibliothek.libraryID());
    EXPECT_TRUE(QTest::qWaitFor([&] { return zahl->isVisible(); }, 120000));
    EXPECT_EQ(text(*inhalt, "titelzahl"), "42 Titel");
    // The model loads on after the overview; its end comes before the model goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return verbinden.istFertig(); }, 120000));

    // The text checks cannot see the colour, so the picture is searched for green and for any
    // leftover orange.
    const QImage aufnahme = fenster.grabWindow();
    EXPECT_GT(bild::pixelInFarbe(aufnahme, bild::gruen(), 8), 20);
    EXPECT_EQ(bild::pixelInFarbe(aufnahme, bild::orange(), 8), 0);
  }
  ui::AppModellAdapter::setzeInstanz(nullptr);
  ui::EinrichtungAdapter::setzeInstanz(nullptr);
}

}  // namespace
}  // namespace mavo::app
