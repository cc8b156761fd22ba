// A successful hide or delete takes the title's page off the navigation path even when the model's change
// has already replaced the page (and its controller) before the answer arrives; a path that has moved on
// in the meantime stays as it is.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoServerApp/Titelsteuerung.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Pfad.hpp"
#include "Titeldienstattrappe.hpp"

namespace mavo::app {
namespace {

model::MediaItem film() {
  model::MediaItem i;
  i.id = model::MediaID(std::string(64, 'c'));
  i.kind = model::MediaKind::movie();
  i.relativePath = "Nordlicht.mkv";
  return i;
}

struct Seitenweg : ::testing::Test {
  client::AppModel modell{{.ausfuehrer = ui::hauptausfuehrer()}};
  test::Titeldienstattrappe dienst;
  ui::Pfad pfad;
  std::unique_ptr<Titelsteuerung> s;

  void SetUp() override {
    modell.items.set(client::Geteilt(std::vector<model::MediaItem>{film()}));
    pfad.haengeAn(ui::ZielWert(client::Ziel::genre("Drama")));
    pfad.haengeAn(ui::ZielWert(client::Ziel::film(film().id)));
    s = std::make_unique<Titelsteuerung>(modell, dienst);
    s->setzeMediaID(QString::fromStdString(film().id.rawValue));
    s->setzeNavigation(&pfad);
  }
  void fuehreAus(bool loeschen) {
    if (loeschen)
      s->loesche();
    else
      s->verstecke();
    QCoreApplication::processEvents();
  }
};

TEST_F(Seitenweg, ErfolgNimmtDieSeiteWegAuchWennSieSchonErsetztIst) {
  for (const bool loeschen : {false, true}) {
    pfad.leere();
    SetUp();
    int verlassen = 0;
    QObject::connect(s.get(), &Titelsteuerung::verlassen, [&] { ++verlassen; });
    // As in the window: the model drops the title, and the page with its controller goes before the answer.
    dienst.vorDerAntwort = [this] { s.reset(); };
    fuehreAus(loeschen);
    EXPECT_EQ(pfad.tiefe(), 1) << loeschen;
    EXPECT_EQ(verlassen, 0) << "the path is shortened once, not again through the page";
  }
}

TEST_F(Seitenweg, EinWeitergegangenerPfadBleibt) {
  dienst.vorDerAntwort = [this] { pfad.haengeAn(ui::ZielWert(client::Ziel::serie("ostwind"))); };
  fuehreAus(false);
  EXPECT_EQ(pfad.tiefe(), 3);
}

TEST_F(Seitenweg, MisserfolgLaesstDenPfad) {
  dienst.versteckenGelingt = false;
  dienst.loeschenGelingt = false;
  fuehreAus(false);
  fuehreAus(true);
  EXPECT_EQ(pfad.tiefe(), 2);
}

TEST_F(Seitenweg, OhnePfadMeldetDieSeiteIhrGehen) {
  s->setzeNavigation(nullptr);
  int verlassen = 0;
  QObject::connect(s.get(), &Titelsteuerung::verlassen, [&] { ++verlassen; });
  fuehreAus(true);
  EXPECT_EQ(verlassen, 1);
  EXPECT_EQ(pfad.tiefe(), 2);
}

}  // namespace
}  // namespace mavo::app
