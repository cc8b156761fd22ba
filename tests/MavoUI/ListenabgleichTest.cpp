// Bringing a list model to a new list by id: the rows end as the new list, Qt's row rules hold throughout
// (checked by Qt's own model tester), a view that follows the signals ends with the same rows, a narrowing
// list only removes rows, and changes in many places come as one reset.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MavoUI/Listenabgleich.hpp"

namespace mavo::ui {
namespace {

struct Zeile {
  std::string id;
  int wert = 0;
};

class Probeliste : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& eltern = {}) const override {
    return eltern.isValid() ? 0 : static_cast<int>(zeilen.size());
  }
  QVariant data(const QModelIndex& stelle, int rolle) const override {
    if (!stelle.isValid() || stelle.row() >= rowCount() || rolle != Qt::DisplayRole) return {};
    const auto& z = zeilen[static_cast<std::size_t>(stelle.row())];
    return QString::fromStdString(z.id + "=" + std::to_string(z.wert));
  }
  void setze(std::vector<Zeile> neu) {
    Zeilenzugang<Probeliste> zugang(*this);
    gleicheAb(
        zeilen, std::move(neu), zugang, [](const Zeile& z) -> const std::string& { return z.id; },
        [](Zeile& alt, Zeile&& n) {
          if (alt.wert == n.wert) return false;
          alt = std::move(n);
          return true;
        });
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> r;
    for (const auto& z : zeilen) r.push_back(z.id + "=" + std::to_string(z.wert));
    return r;
  }
  std::vector<Zeile> zeilen;

 private:
  friend struct Zeilenzugang<Probeliste>;
};

std::vector<Zeile> aus(const std::string& ids, int wert = 0) {
  std::vector<Zeile> r;
  for (char c : ids) r.push_back({std::string(1, c), wert});
  return r;
}

std::vector<std::string> erwartet(const std::vector<Zeile>& neu) {
  std::vector<std::string> r;
  for (const auto& z : neu) r.push_back(z.id + "=" + std::to_string(z.wert));
  return r;
}

TEST(Listenabgleich, EndetAlsDieNeueListe) {
  struct Fall {
    const char* alt;
    const char* neu;
    bool nurEntfernt;  // a narrowing list: removals and changes only
  } const faelle[] = {
      {"abcdef", "bdf", true},                         // every other row goes
      {"abcdef", "abc", true},                         // the tail goes
      {"abcdef", "", true},                            // everything goes
      {"abcdef", "fdb", false},                        // fewer, but in another order
      {"abcdef", "bxf", false},                        // fewer, with a new one
      {"abc", "abcd", false},                          // one more
      {"abc", "cab", false},                           // moved
      {"", "ab", false},        {"abca", "aa", true},  // a repeated id that still follows the old order
  };
  for (const auto& f : faelle) {
    Probeliste liste;
    liste.zeilen = aus(f.alt);
    QAbstractItemModelTester pruefer(&liste, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy eingefuegt(&liste, &QAbstractItemModel::rowsInserted);
    QSignalSpy verschoben(&liste, &QAbstractItemModel::rowsMoved);
    QSignalSpy zurueck(&liste, &QAbstractItemModel::modelReset);
    QSignalSpy geaendert(&liste, &QAbstractItemModel::dataChanged);
    const auto neu = aus(f.neu, 1);
    liste.setze(neu);
    EXPECT_EQ(liste.ids(), erwartet(neu)) << f.alt << " → " << f.neu;
    if (f.nurEntfernt) {
      EXPECT_EQ(eingefuegt.count() + verschoben.count() + zurueck.count(), 0) << f.alt << " → " << f.neu;
      // Every row that stays shows its new value.
      EXPECT_EQ(geaendert.count(), static_cast<int>(neu.size())) << f.alt << " → " << f.neu;
    }
  }
}

// New rows in many places between the old ones (a library's first page, then all of it) come as one reset;
// in a few places as insertions.
TEST(Listenabgleich, EinfuegungenAnVielenStellenAlsEinNeuanfang) {
  struct Fall {
    int stellen;
    bool zurueck;
  } const faelle[] = {{3, false}, {64, false}, {65, true}, {500, true}};
  for (const auto& f : faelle) {
    std::vector<Zeile> alt, neu;
    for (int i = 0; i < f.stellen; ++i) {
      alt.push_back({"a" + std::to_string(i), 0});
      neu.push_back({"a" + std::to_string(i), 1});
      neu.push_back({"n" + std::to_string(i), 1});
    }
    Probeliste liste;
    liste.zeilen = alt;
    QAbstractItemModelTester pruefer(&liste, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy eingefuegt(&liste, &QAbstractItemModel::rowsInserted);
    QSignalSpy zurueck(&liste, &QAbstractItemModel::modelReset);
    liste.setze(neu);
    EXPECT_EQ(liste.ids(), erwartet(neu)) << f.stellen;
    EXPECT_EQ(zurueck.count(), f.zurueck ? 1 : 0) << f.stellen;
    EXPECT_EQ(eingefuegt.count(), f.zurueck ? 0 : f.stellen) << f.stellen;
  }
}

// What a view sees: the rows it would show, kept by following the signals alone (reading a row only when
// it comes or changes), how many signals of each kind came, and all of them in order ("+von..bis",
// "-von..bis", "~zeile", "von..bis>nach", "neu").
struct Spiegel {
  explicit Spiegel(Probeliste& l) : liste(l) {
    const auto lies = [this](int zeile) { return liste.data(liste.index(zeile), Qt::DisplayRole).toString(); };
    QObject::connect(&liste, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int von, int bis) {
      ++entfernt;
      folge.push_back("-" + std::to_string(von) + ".." + std::to_string(bis));
      zeilen.erase(zeilen.begin() + von, zeilen.begin() + bis + 1);
    });
    QObject::connect(&liste, &QAbstractItemModel::rowsInserted,
                     [this, lies](const QModelIndex&, int von, int bis) {
                       ++eingefuegt;
                       folge.push_back("+" + std::to_string(von) + ".." + std::to_string(bis));
                       for (int i = von; i <= bis; ++i) zeilen.insert(zeilen.begin() + i, lies(i));
                     });
    QObject::connect(
        &liste, &QAbstractItemModel::rowsMoved,
        [this](const QModelIndex&, int von, int bis, const QModelIndex&, int nach) {
          ++verschoben;
          folge.push_back(std::to_string(von) + ".." + std::to_string(bis) + ">" + std::to_string(nach));
          std::vector<QString> teil(zeilen.begin() + von, zeilen.begin() + bis + 1);
          zeilen.erase(zeilen.begin() + von, zeilen.begin() + bis + 1);
          if (nach > von) nach -= bis - von + 1;
          zeilen.insert(zeilen.begin() + nach, teil.begin(), teil.end());
        });
    QObject::connect(&liste, &QAbstractItemModel::modelReset, [this, lies] {
      ++zurueck;
      folge.push_back("neu");
      zeilen.clear();
      for (int i = 0; i < liste.rowCount(); ++i) zeilen.push_back(lies(i));
    });
    QObject::connect(&liste, &QAbstractItemModel::dataChanged,
                     [this, lies](const QModelIndex& oben, const QModelIndex& unten) {
                       ++geaendert;
                       for (int i = oben.row(); i <= unten.row(); ++i)
                         folge.push_back("~" + std::to_string(i));
                       for (int i = oben.row(); i <= unten.row(); ++i)
                         zeilen[static_cast<std::size_t>(i)] = lies(i);
                     });
    for (int i = 0; i < liste.rowCount(); ++i) zeilen.push_back(lies(i));
  }
  std::vector<std::string> gezeigt() const {
    std::vector<std::string> r;
    for (const auto& z : zeilen) r.push_back(z.toStdString());
    return r;
  }
  Probeliste& liste;
  std::vector<QString> zeilen;
  std::vector<std::string> folge;
  int entfernt = 0, eingefuegt = 0, verschoben = 0, zurueck = 0, geaendert = 0;
};

// Rows "r0" … "r<n-1>" of the given value.
std::vector<Zeile> reihe(int n, int wert = 0) {
  std::vector<Zeile> r;
  for (int i = 0; i < n; ++i) r.push_back({"r" + std::to_string(i), wert});
  return r;
}

// The rows whose place `behalte` accepts.
std::vector<Zeile> nur(std::vector<Zeile> z, const std::function<bool(int)>& behalte) {
  std::vector<Zeile> r;
  for (int i = 0; i < static_cast<int>(z.size()); ++i)
    if (behalte(i)) r.push_back(z[static_cast<std::size_t>(i)]);
  return r;
}

// Narrowing, widening and reordering lists of 1,000 and 3,000 rows against the new list itself: the model
// ends as it, a view following the signals ends as it, and the signals are few: removals and insertions in
// up to 64 places row by row, in more one reset, and one reset too where the rows they shift would cost more
// than the whole list; a narrowing list never inserts, a widening one never removes.
TEST(Listenabgleich, TabelleGegenDieNeueListe) {
  constexpr int n = 1000;
  struct Fall {
    const char* name;
    std::vector<Zeile> alt;
    std::vector<Zeile> neu;  // value 1 throughout, so every row that stays changes
    int entfernt, eingefuegt, verschoben, zurueck;
  };
  const auto jedeZweite = nur(reihe(n, 1), [](int i) { return i % 2 == 0; });
  const auto anStellen = [](int stellen) {
    return [stellen](int i) { return !(i % (n / stellen) == 1 && i / (n / stellen) < stellen); };
  };
  // Without the rows 1, 3, 5, … at the front, `stellen` of them.
  constexpr int lang = 3000;
  const auto vorn = [](int stellen) { return [stellen](int i) { return i % 2 == 0 || i >= 2 * stellen; }; };
  auto umgedreht = reihe(n, 1);
  std::reverse(umgedreht.begin(), umgedreht.end());
  auto einerVerschoben = reihe(n, 1);
  std::rotate(einerVerschoben.begin() + 10, einerVerschoben.begin() + 500, einerVerschoben.begin() + 501);
  auto mitNeuem = nur(reihe(n, 1), anStellen(65));
  mitNeuem.insert(mitNeuem.begin() + 3, {"neu", 1});
  const std::vector<Fall> faelle = {
      {"jede zweite bleibt", reihe(n), jedeZweite, 0, 0, 0, 1},
      {"weg an 64 Stellen", reihe(n), nur(reihe(n, 1), anStellen(64)), 64, 0, 0, 0},
      {"weg an 65 Stellen", reihe(n), nur(reihe(n, 1), anStellen(65)), 0, 0, 0, 1},
      {"das Ende weg", reihe(n), nur(reihe(n, 1), [](int i) { return i < 10; }), 1, 0, 0, 0},
      {"alles weg", reihe(n), {}, 1, 0, 0, 0},
      {"weg an 65 Stellen, einer neu", reihe(n), mitNeuem, 0, 0, 0, 1},
      {"jede zweite kommt dazu", nur(reihe(n), [](int i) { return i % 2 == 0; }), reihe(n, 1), 0, 0, 0, 1},
      {"neu an 64 Stellen", nur(reihe(n), anStellen(64)), reihe(n, 1), 0, 64, 0, 0},
      {"neu an 65 Stellen", nur(reihe(n), anStellen(65)), reihe(n, 1), 0, 0, 0, 1},
      {"einer verschoben", reihe(n), einerVerschoben, 0, 0, 1, 0},
      {"umgedreht", reihe(n), umgedreht, 0, 0, 64, 1},
      // Fewer than 64 ranges, but each shifts nearly the whole list behind it.
      {"vorn 20 weg von 3.000", reihe(lang), nur(reihe(lang, 1), vorn(20)), 20, 0, 0, 0},
      {"vorn 40 weg von 3.000", reihe(lang), nur(reihe(lang, 1), vorn(40)), 0, 0, 0, 1},
      {"vorn 20 neu in 3.000", nur(reihe(lang), vorn(20)), reihe(lang, 1), 0, 20, 0, 0},
      {"vorn 40 neu in 3.000", nur(reihe(lang), vorn(40)), reihe(lang, 1), 0, 0, 0, 1},
      {"doppelte alte Ids", {{"a", 0}, {"a", 0}, {"b", 0}}, {{"b", 1}, {"a", 1}}, 0, 0, 0, 1},
      {"doppelte neue Ids", reihe(3), {{"r1", 1}, {"r1", 1}}, 0, 0, 0, 1},
  };
  for (const auto& f : faelle) {
    Probeliste liste;
    liste.zeilen = f.alt;
    QAbstractItemModelTester pruefer(&liste, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Spiegel ansicht(liste);
    liste.setze(f.neu);
    EXPECT_EQ(liste.ids(), erwartet(f.neu)) << f.name;
    EXPECT_EQ(ansicht.gezeigt(), erwartet(f.neu)) << f.name;
    EXPECT_EQ(ansicht.entfernt, f.entfernt) << f.name;
    EXPECT_EQ(ansicht.eingefuegt, f.eingefuegt) << f.name;
    EXPECT_EQ(ansicht.verschoben, f.verschoben) << f.name;
    EXPECT_EQ(ansicht.zurueck, f.zurueck) << f.name;
    // Row by row, every row that stays shows its new value; a reset shows them all anew.
    if (f.zurueck == 0) {
      const auto bleiben = std::count_if(f.neu.begin(), f.neu.end(), [&](const Zeile& z) {
        return std::any_of(f.alt.begin(), f.alt.end(), [&](const Zeile& a) { return a.id == z.id; });
      });
      EXPECT_EQ(ansicht.geaendert, static_cast<int>(bleiben)) << f.name;
    }
  }
}

// Random old and new lists, narrowing and widening ones among them, against Qt's row rules.
TEST(Listenabgleich, ZufaelligeListenNachQtsZeilenregeln) {
  std::mt19937 zufall(7);
  const std::string zeichen = "abcdefghijklmnopqrstuvwxyz";
  for (int runde = 0; runde < 2000; ++runde) {
    std::string alt = zeichen;
    std::shuffle(alt.begin(), alt.end(), zufall);
    alt.resize(zufall() % 20);
    std::string neu;
    if (runde % 2 == 0) {
      for (char c : alt)
        if (zufall() % 3 != 0) neu.push_back(c);  // narrowing: a subsequence
    } else {
      neu = zeichen;
      std::shuffle(neu.begin(), neu.end(), zufall);
      neu.resize(zufall() % 20);
    }
    Probeliste liste;
    liste.zeilen = aus(alt);
    QAbstractItemModelTester pruefer(&liste, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto ziel = aus(neu, static_cast<int>(zufall() % 2));
    liste.setze(ziel);
    ASSERT_EQ(liste.ids(), erwartet(ziel)) << alt << " → " << neu;
  }
  // Widening: the old rows in their order with new ones between them; a view following the signals too, and
  // the signals themselves: from the front, each run of new rows inserted where it ends up and each old row
  // whose value changed reported at its place.
  for (int runde = 0; runde < 1000; ++runde) {
    std::string frei = zeichen;
    std::shuffle(frei.begin(), frei.end(), zufall);
    const std::string alt = frei.substr(0, zufall() % 20);
    std::string neu;
    std::size_t naechster = 20;
    for (std::size_t i = 0; i <= alt.size(); ++i) {
      while (naechster < frei.size() && zufall() % 3 == 0) neu.push_back(frei[naechster++]);
      if (i < alt.size()) neu.push_back(alt[i]);
    }
    Probeliste liste;
    liste.zeilen = aus(alt);
    QAbstractItemModelTester pruefer(&liste, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Spiegel ansicht(liste);
    const auto ziel = aus(neu, static_cast<int>(zufall() % 2));
    liste.setze(ziel);
    ASSERT_EQ(liste.ids(), erwartet(ziel)) << alt << " → " << neu;
    ASSERT_EQ(ansicht.gezeigt(), erwartet(ziel)) << alt << " → " << neu;
    ASSERT_EQ(ansicht.entfernt, 0) << alt << " → " << neu;
    std::vector<std::string> folge;
    for (std::size_t i = 0; i < neu.size(); ++i) {
      if (alt.find(neu[i]) != std::string::npos) {
        if (ziel[i].wert != 0) folge.push_back("~" + std::to_string(i));
        continue;
      }
      std::size_t bis = i;
      while (bis + 1 < neu.size() && alt.find(neu[bis + 1]) == std::string::npos) ++bis;
      folge.push_back("+" + std::to_string(i) + ".." + std::to_string(bis));
      i = bis;
    }
    ASSERT_EQ(ansicht.folge, folge) << alt << " → " << neu;
  }
}

}  // namespace
}  // namespace mavo::ui
