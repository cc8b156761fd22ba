// Episode titles from file names: the whole table of names, kinds and results.
#include <gtest/gtest.h>

#include "MavoClient/SeriesGrouping.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;

namespace {

struct Fall {
  std::string datei;
  std::optional<std::string> serie;  // nothing: a film
  std::int64_t staffel = 0;
  std::int64_t folge = 0;
  std::string erwartet;
};

model::MediaItem item(const Fall& f) {
  return f.serie ? test::folge(*f.serie, f.staffel, f.folge, f.datei) : test::film(f.datei);
}

}  // namespace

class Folgentitel : public test::Sprachumgebung {};

TEST_F(Folgentitel, TabelleDerDateinamen) {
  const std::string h = "Hafenlicht";
  const std::vector<Fall> faelle = {
      {"Hafenlicht.S01E02.Die.Ankunft.mkv", h, 1, 2, "Die Ankunft"},
      {"Hafenlicht 1x03 Sturm.mp4", h, 1, 3, "Sturm"},
      {"Hafenlicht - 04 - Flut.mkv", h, 1, 4, "Flut"},
      {"Hafenlicht 05 Brandung.mkv", h, 1, 5, "Brandung"},
      {"Hafenlicht 05 Brandung.mkv", h, 1, 6, "05 Brandung"},
      {"Hafenlicht - 09 & 10 - Doppelfolge.mkv", h, 1, 9, "Doppelfolge"},
      {"S02E01 - Hafenlicht - Neubeginn.mkv", h, 2, 1, "Neubeginn"},
      {"Hafenlicht s02 e02 Nebel.mkv", h, 2, 2, "Nebel"},
      {"Hafenlicht_S02E03_-_Ebbe.mkv", h, 2, 3, "Ebbe"},
      {"Hafenlicht.S01E07.mkv", h, 1, 7, "Folge 7"},
      {"Hafenlicht.S01E08.08.mkv", h, 1, 8, "Folge 8"},
      {"Hafenlicht.S02E04.1984.mkv", h, 2, 4, "1984"},
      {"Hafenlicht.S01E05.Titel.mkv", std::string("Andere Serie"), 1, 5, "Hafenlicht Titel"},
      {"Ein.Film.2019.1080p.mkv", std::nullopt, 0, 0, "Ein Film 2019 1080p"},
      {"12 - Der Titel.mkv", std::nullopt, 0, 0, "Der Titel"},
      {"_.mkv", std::nullopt, 0, 0, "_.mkv"},
      // Separators before the series name and a name written otherwise.
      {"_Hafenlicht.S01E02.Titel.mkv", h, 1, 2, "Titel"},
      {"häfen-licht S01E02 Titel.mkv", h, 1, 2, "Titel"},
      // A series name without a-z or 0-9 is not looked for at the front.
      {"ポートライト.S01E02.Anfang.mkv", std::string("ポートライト"), 1, 2, "ポートライト Anfang"},
      {"ポートライト.S01E02.mkv", std::string("ポートライト"), 1, 2, "ポートライト"},
      // Unicode digits and blanks count for the markers and separators.
      {"Hafenlicht\u3000S01E03\u3000Welle.mkv", h, 1, 3, "Welle"},
      // A leading number that is not the episode's stays; a signed one reads as a number.
      {"Hafenlicht 3 Wellen.mkv", h, 1, 4, "3 Wellen"},
      {"Hafenlicht.S01E04.+4.mkv", h, 1, 4, "Folge 4"},
      {"Hafenlicht.S01E04.-4.mkv", h, 1, 4, "Folge 4"},  // the trim takes the minus
      {"Hafenlicht.S01E04.-5.mkv", h, 1, 4, "5"},
      // Names without extension, and one that begins with its only full stop.
      {"Hafenlicht S01E02 Ohne Endung", h, 1, 2, "Ohne Endung"},
      {".versteckt", std::nullopt, 0, 0, "versteckt"},
      {"S01E01.mkv", std::string("  "), 1, 1, "Folge 1"},
  };
  for (const auto& f : faelle) EXPECT_EQ(SeriesGrouping::episodeTitle(item(f)), f.erwartet) << f.datei;

  model::MediaItem ohneName = test::film("x");
  ohneName.relativePath = "";
  EXPECT_EQ(SeriesGrouping::episodeTitle(ohneName), "");
}

TEST_F(Folgentitel, ErsatznameInDerSpracheDesNutzers) {
  plattform::katalog().setzeSprachen({"en-GB"});
  EXPECT_EQ(SeriesGrouping::episodeTitle(test::folge("Hafenlicht", 1, 7, "Hafenlicht.S01E07.mkv")),
            "Episode 7");
}
