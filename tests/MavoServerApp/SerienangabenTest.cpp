// The series page's derived values: name, sub-line, season headings, each row's title line, runtime line and
// watch marks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MavoClient/SeriesGrouping.hpp"
#include "MavoServerApp/Serienangaben.hpp"
#include "MavoServerApp/Texte.hpp"
#include "support/DeutscheSprache.hpp"

namespace mavo::app {
namespace {

model::MediaItem folge(std::int64_t staffel, std::int64_t nummer,
                       std::optional<std::string> titel = std::nullopt, std::string serie = "Nordlicht") {
  model::MediaItem i;
  i.id = model::MediaID(std::string(64, 'a'));
  i.kind = model::MediaKind::episode(serie, staffel, nummer);
  i.relativePath = "Serien/" + serie + "/Folge " + std::to_string(nummer) + ".mkv";
  i.metadata.title = std::move(titel);
  return i;
}

model::MediaItem film(std::optional<std::string> titel) {
  model::MediaItem i;
  i.kind = model::MediaKind::movie();
  i.relativePath = "Filme/Der Film.mkv";
  i.metadata.title = std::move(titel);
  return i;
}

model::MediaItem mitDauer(model::MediaItem i, std::optional<double> dauer) {
  model::MediaStreams s;
  s.duration = dauer;
  i.streams = s;
  return i;
}

class SerienangabenTest : public mavo::test::DeutscheSprache {
 protected:
  void SetUp() override {
    DeutscheSprache::SetUp();
    texte().stelleBereit();
  }
};

TEST_F(SerienangabenTest, NameAusAngabenSonstErsterFolgeSonstSchluessel) {
  model::SeriesDetails angaben;
  angaben.name = "Nordlicht (2019)";
  const std::vector<model::MediaItem> folgen{folge(1, 1, std::nullopt, "Nordlicht!"), folge(1, 2)};
  EXPECT_EQ(serienname(folgen, angaben, "nordlicht"), "Nordlicht (2019)");
  EXPECT_EQ(serienname(folgen, std::nullopt, "nordlicht"), "Nordlicht!");
  EXPECT_EQ(serienname({film("x"), folge(1, 1)}, std::nullopt, "nordlicht"), "nordlicht");
  EXPECT_EQ(serienname({}, std::nullopt, "nordlicht"), "nordlicht");
}

TEST_F(SerienangabenTest, Unterzeile) {
  const std::vector<model::MediaItem> sechsUndExtra{folge(1, 1), folge(1, 2), folge(1, 3), folge(2, 1),
                                                    folge(2, 2), folge(2, 3), folge(0, 1)};
  auto angaben = [](std::optional<std::int64_t> jahr, std::optional<std::string> sender) {
    model::SeriesDetails d;
    d.name = "Nordlicht";
    d.premiered = jahr;
    d.network = std::move(sender);
    return std::optional<model::SeriesDetails>(d);
  };
  struct Fall {
    const char* name;
    std::vector<model::MediaItem> folgen;
    std::optional<model::SeriesDetails> angaben;
    std::string erwartet;
  };
  const std::vector<Fall> faelle{
      {"ohne Angaben", sechsUndExtra, std::nullopt, "6 Folgen"},
      {"nur Zusatzmaterial", {folge(0, 1), folge(0, 2)}, std::nullopt, "0 Folgen"},
      {"Jahr und Sender", sechsUndExtra, angaben(2019, "Sender Eins"), "2019 · Sender Eins · 6 Folgen"},
      {"Jahr ohne Tausenderpunkt", sechsUndExtra, angaben(12019, std::nullopt), "12019 · 6 Folgen"},
      {"leerer Sender", sechsUndExtra, angaben(2019, ""), "2019 · 6 Folgen"},
      {"ohne Jahr", sechsUndExtra, angaben(std::nullopt, "Sender Eins"), "Sender Eins · 6 Folgen"},
  };
  for (const auto& f : faelle) EXPECT_EQ(serienunterzeile(f.folgen, f.angaben), f.erwartet) << f.name;
}

TEST_F(SerienangabenTest, StaffelnAufsteigendZusatzmaterialZuletzt) {
  const std::vector<model::MediaItem> folgen{folge(0, 1), folge(2, 2), folge(1, 3), folge(2, 1), folge(1, 1)};
  std::vector<std::string> ueberschriften;
  for (const auto& s : client::SeriesGrouping::staffeln(std::span<const model::MediaItem>(folgen)))
    ueberschriften.push_back(staffelueberschrift(s.nummer));
  EXPECT_EQ(ueberschriften, (std::vector<std::string>{"Staffel 1", "Staffel 2", "Zusatzmaterial"}));
}

TEST_F(SerienangabenTest, Titelzeile) {
  EXPECT_EQ(folgentitelzeile(folge(1, 5, "Die Flut")), "5. Die Flut");
  EXPECT_EQ(folgentitelzeile(folge(1, 5)), "5. Folge 5.mkv");
  EXPECT_EQ(folgentitelzeile(film("Der <b>Film</b>")), ". Der <b>Film</b>");
}

TEST_F(SerienangabenTest, Laufzeit) {
  struct Fall {
    std::optional<double> dauer;
    std::optional<std::string> erwartet;
  };
  const std::vector<Fall> faelle{
      {2730, "45 min"},
      {59.9, "0 min"},
      {60, "1 min"},
      {0, std::nullopt},
      {-60, std::nullopt},
      {std::nullopt, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {1e300, std::nullopt},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(laufzeitzeile(mitDauer(folge(1, 1), f.dauer)), f.erwartet) << f.dauer.value_or(-1);
  EXPECT_EQ(laufzeitzeile(folge(1, 1)), std::nullopt);
}

TEST_F(SerienangabenTest, Marken) {
  struct Fall {
    std::optional<double> anteil;
    Folgenmarken erwartet;
  };
  const std::vector<Fall> faelle{
      {0.97, {std::nullopt, true}}, {1.0, {std::nullopt, true}},  {0.5, {0.5, false}},
      {0.969, {0.969, false}},      {0.0, {std::nullopt, false}}, {std::nullopt, {std::nullopt, false}},
  };
  for (const auto& f : faelle) EXPECT_EQ(folgenmarken(f.anteil), f.erwartet) << f.anteil.value_or(-1);
}

}  // namespace
}  // namespace mavo::app
