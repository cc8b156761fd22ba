// Tiles from shelf entries: what the poster tile reads of them.
#include <gtest/gtest.h>

#include "MavoClient/Shelf.hpp"
#include "MavoModel/Epoch.hpp"
#include "MavoUI/Kachel.hpp"

namespace mavo::ui {
namespace {

client::ShelfEntry eintrag(client::ShelfEntry::Target ziel) {
  return client::ShelfEntry{"id",
                            "Titel",
                            "Zeile",
                            std::move(ziel),
                            "T",
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            model::WatchState::unwatched(),
                            std::nullopt,
                            std::nullopt};
}

TEST(Kachel, AusEinemGenre) {
  auto e = eintrag(client::ShelfEntry::Target::genre("Drama"));
  e.backdropURL = "http://h:7847/artwork/genre/Drama%20Serie.jpg?v=2";
  const Kachel k = Kachel::aus(e);
  EXPECT_EQ(k.title, QStringLiteral("Titel"));
  EXPECT_EQ(k.subtitle, QStringLiteral("Zeile"));
  ASSERT_TRUE(k.hatStil());
  EXPECT_EQ(k.kachelstil, model::TileStyles::genre("Drama"));
  EXPECT_EQ(k.stilSymbol(), QStringLiteral("theatermasks.fill"));
  // The address as it stands, encoding kept.
  EXPECT_EQ(k.backdropURL.toString(QUrl::FullyEncoded),
            QStringLiteral("http://h:7847/artwork/genre/Drama%20Serie.jpg?v=2"));
  EXPECT_TRUE(k.artworkURL.isEmpty());
  EXPECT_FALSE(k.fortschritt);
  EXPECT_FALSE(k.gesehen);
}

TEST(Kachel, FortschrittUndGesehen) {
  auto e = eintrag(client::ShelfEntry::Target::epoch(model::Epoch::all()[2]));
  e.progress = 0.4;
  e.watch = model::WatchState::watched();
  const Kachel k = Kachel::aus(e);
  EXPECT_EQ(k.fortschritt, 0.4);
  EXPECT_EQ(k.fortschrittWert(), QVariant(0.4));
  EXPECT_TRUE(k.gesehen);
  EXPECT_TRUE(k.stilWaagerecht());  // epochs run their gradient across

  auto teil = eintrag(client::ShelfEntry::Target::genre("x"));
  teil.watch = model::WatchState::partial(0.3);
  EXPECT_EQ(Kachel::aus(teil).fortschritt, 0.3);
  EXPECT_FALSE(Kachel::aus(teil).gesehen);
}

}  // namespace
}  // namespace mavo::ui
