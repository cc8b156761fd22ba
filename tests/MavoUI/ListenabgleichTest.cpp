// Bringing a list model to a new list by id: the rows end as the new list, Qt's row rules hold throughout
// (checked by Qt's own model tester), and a narrowing list only removes rows.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QSignalSpy>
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

// Random old and new lists, narrowing ones among them, against Qt's row rules.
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
}

}  // namespace
}  // namespace mavo::ui
