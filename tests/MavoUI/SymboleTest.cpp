// The symbol set: checks by name, and a symbol for every name the tile styles and the windows use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MavoModel/Epoch.hpp"
#include "MavoModel/TileStyle.hpp"
#include "MavoUI/Symbole.hpp"

namespace mavo::ui {
namespace {

// Checks which symbol names Symbole accepts and that names handed out or drawn elsewhere are among
// them. The first two tests cover the lookup itself, with its substitute and the shape a name must
// have. The other two run lists of names through Symbole::kennt: one takes them from
// model::TileStyles, the other from a literal list. The helper here converts the model's
// std::string symbols to the QString that kennt is called with.
QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// A known name comes back unchanged, while an unknown one is replaced by the second argument
// exactly as given. Here the substitute is unknown as well and still comes back, so a caller has
// to pass one that exists.
TEST(Symbole, VorhandenGibtDenErsatzUngeprueft) {
  EXPECT_EQ(Symbole::vorhanden(QStringLiteral("gibtsnicht"), QStringLiteral("auchnicht")),
            QStringLiteral("auchnicht"));
  EXPECT_FALSE(Symbole::kennt(QStringLiteral("gibtsnicht")));
  EXPECT_EQ(Symbole::vorhanden(QStringLiteral("film"), QStringLiteral("x")), QStringLiteral("film"));
  // Since vorhanden does not check its substitute, the set's own default has to be a known symbol,
  // or falling back to it would draw nothing.
  EXPECT_TRUE(Symbole::kennt(QString::fromLatin1(Symbole::ersatz)));
}

TEST(Symbole, NamenAusserhalbDerFormErreichenKeineDatei) {
  // Apart from the empty string, the names are variations on "film", which the test above shows to
  // be known. They cover path parts, a capital letter, a space, a file ending and dots at the
  // start, at the end or doubled. Each must be refused for its shape, even where a path built from
  // it could lead to an existing file.
  for (const char* name : {"", "../symbole/film", "film/../film", "Film", "film.", ".film", "film..fill",
                           "/film", "film fill", "film.svg"})
    EXPECT_FALSE(Symbole::kennt(QString::fromLatin1(name))) << name;
}

TEST(Symbole, JederStilDerKachelnHatSeinSymbol) {
  // Besides plain genres the list holds combined ones such as "War & Politics", German spellings
  // and one made-up name. The last requires that genre() gives a drawable symbol for a name it has
  // no style for.
  std::vector<std::string> genres = {"Drama",
                                     "Comedy",
                                     "Thriller",
                                     "Action",
                                     "Crime",
                                     "Romance",
                                     "Horror",
                                     "Science Fiction",
                                     "Adventure",
                                     "Mystery",
                                     "Fantasy",
                                     "Family",
                                     "History",
                                     "Documentary",
                                     "Animation",
                                     "Music",
                                     "War",
                                     "Western",
                                     "Nature",
                                     "TV Movie",
                                     "Medical",
                                     "Supernatural",
                                     "Espionage",
                                     "Legal",
                                     "Food",
                                     "Sports",
                                     "Sci-Fi & Fantasy",
                                     "Action & Adventure",
                                     "Kids",
                                     "News",
                                     "Reality",
                                     "Soap",
                                     "Talk",
                                     "War & Politics",
                                     "Krimi",
                                     "Komödie",
                                     "gibtsnicht"};
  for (const auto& g : genres) EXPECT_TRUE(Symbole::kennt(q(model::TileStyles::genre(g).symbol))) << g;
  const auto& epochen = model::Epoch::all();
  for (std::size_t i = 0; i < epochen.size(); ++i) {
    // The style is asked for by id together with the position and the number of epochs. The
    // position runs from 0 to size - 1, in the order of Epoch::all(), so an epoch added there is
    // covered without a change here.
    const auto stil = model::TileStyles::epoch(epochen[i].id, static_cast<std::int64_t>(i),
                                               static_cast<std::int64_t>(epochen.size()));
    EXPECT_TRUE(Symbole::kennt(q(stil.symbol))) << epochen[i].id;
  }
  // The kind of box set is varied while the name stays fixed; a further kind has to be added to
  // this list to be covered.
  for (const char* art : {"collection", "director", "network"})
    EXPECT_TRUE(Symbole::kennt(q(model::TileStyles::boxSet(art, "Name").symbol))) << art;
}

// The list is kept by hand and not read from the QML files. A symbol newly drawn in a window is
// checked only once its name is added here.
TEST(Symbole, JedesSymbolDerFensterIstDa) {
  // The names the components, the onboarding screens and the windows draw.
  const char* const namen[] = {"arrow.clockwise",
                               "arrow.up.left.and.arrow.down.right",
                               "arrow.down",
                               "arrow.down.circle",
                               "arrow.up",
                               "checkmark.circle",
                               "checkmark.circle.fill",
                               "chevron.down",
                               "chevron.right",
                               "desktopcomputer",
                               "doc.text",
                               "ellipsis",
                               "ellipsis.circle",
                               "exclamationmark.triangle",
                               "externaldrive",
                               "externaldrive.badge.checkmark",
                               "externaldrive.connected.to.line.below",
                               "externaldrive.fill",
                               "eye",
                               "eye.slash",
                               "film",
                               "film.fill",
                               "film.stack",
                               "folder",
                               "folder.badge.questionmark",
                               "folder.fill",
                               "forward.end.fill",
                               "forward.fill",
                               "gearshape",
                               "gobackward",
                               "info.circle",
                               "key",
                               "key.slash",
                               "line.3.horizontal",
                               "lock.trianglebadge.exclamationmark",
                               "magnifyingglass",
                               "paintpalette",
                               "pause.fill",
                               "pip.enter",
                               "pip.exit",
                               "play.fill",
                               "questionmark.folder",
                               "square.stack",
                               "text.bubble",
                               "trash",
                               "tv",
                               "wifi.exclamationmark"};
  // EXPECT rather than ASSERT lets the loop go on, so one run reports every name that is lacking.
  for (const char* name : namen) EXPECT_TRUE(Symbole::kennt(QString::fromLatin1(name))) << name;
}

}  // namespace
}  // namespace mavo::ui
