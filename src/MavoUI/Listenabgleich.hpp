// `gleicheAb`: brings the rows a list model holds to a new list by id, as removals, moves, insertions and
// changes, so that rows that stay keep their delegates (and a strip its scroll position). Many moves (a
// list sorted anew), or removals or insertions in many places, end in one reset instead.
#pragma once

#include <QAbstractItemModel>
#include <QModelIndex>
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mavo::ui {

// A model that wants to be brought along opens its protected row signals to this helper.
struct Listenzugang {
  virtual ~Listenzugang() = default;
  virtual void entferne(int von, int bis) = 0;     // beginRemoveRows
  virtual void endeEntfernen() = 0;                // endRemoveRows
  virtual void fuegeEin(int von, int bis) = 0;     // beginInsertRows
  virtual void endeEinfuegen() = 0;                // endInsertRows
  virtual bool verschiebe(int von, int nach) = 0;  // beginMoveRows of one row; false when Qt refuses
  virtual void endeVerschieben() = 0;
  virtual void geaendert(int zeile) = 0;       // dataChanged
  virtual void setzeZurueck(bool anfang) = 0;  // begin/endResetModel
};

// The plain access of a list model `M` to its own row signals. `M` grants it with
// `template <class> friend struct Zeilenzugang;`.
template <class M>
struct Zeilenzugang final : Listenzugang {
  explicit Zeilenzugang(M& l) : liste(l) {}
  void entferne(int von, int bis) override { liste.beginRemoveRows({}, von, bis); }
  void endeEntfernen() override { liste.endRemoveRows(); }
  void fuegeEin(int von, int bis) override { liste.beginInsertRows({}, von, bis); }
  void endeEinfuegen() override { liste.endInsertRows(); }
  bool verschiebe(int von, int nach) override { return liste.beginMoveRows({}, von, von, {}, nach); }
  void endeVerschieben() override { liste.endMoveRows(); }
  void geaendert(int zeile) override {
    const auto stelle = liste.index(zeile);
    emit liste.dataChanged(stelle, stelle);
  }
  void setzeZurueck(bool anfang) override {
    if (anfang)
      liste.beginResetModel();
    else
      liste.endResetModel();
  }
  M& liste;
};

// Removes the rows of `alt` not marked in `bleibt`, one contiguous range at a time from the back, each with
// its own signal, so the list is whole after every one. Each range moves the rows behind it, so callers let
// only a few ranges come here.
template <class T>
void entferneAusser(std::vector<T>& alt, const std::vector<bool>& bleibt, Listenzugang& zugang) {
  for (std::size_t i = alt.size(); i-- > 0;) {
    if (bleibt[i]) continue;
    std::size_t von = i;
    while (von > 0 && !bleibt[von - 1]) --von;
    zugang.entferne(static_cast<int>(von), static_cast<int>(i));
    alt.erase(alt.begin() + static_cast<std::ptrdiff_t>(von), alt.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    zugang.endeEntfernen();
    i = von;
  }
}

// Whether removals or insertions at the unmarked rows of `markiert` (rows that go, or rows that come) go row
// by row: in at most `hoechstens` contiguous ranges, which together shift rows (each range the marked rows
// behind it) no more than about building a list of `zeilen` rows anew costs.
inline bool zeilenweise(const std::vector<bool>& markiert, std::size_t zeilen, std::size_t hoechstens) {
  std::size_t bereiche = 0, geschoben = 0, dahinter = 0;
  for (std::size_t i = markiert.size(); i-- > 0;) {
    if (markiert[i]) {
      ++dahinter;
    } else if (i == 0 || markiert[i - 1]) {
      ++bereiche;
      geschoben += dahinter;
    }
  }
  return bereiche <= hoechstens && geschoben <= 4 * zeilen + 65'536;
}

// `Id(const T&)` gives the row's id as a reference into the row; `uebernimm(T& alt, T&& neu)` brings a row
// that stays to its new content and says whether anything shown changed. Removals, insertions and moves each
// shift the rows behind them, so more than `hoechstens` of any kind, or removals and insertions that would
// shift more rows than building the list anew costs, make one reset instead: the cost stays linear in the
// rows, whatever the lists.
template <class T, class Id, class Uebernimm>
void gleicheAb(std::vector<T>& alt, std::vector<T> neu, Listenzugang& zugang, Id id, Uebernimm uebernimm,
               std::size_t hoechstens = 64) {
  // An empty list takes the new one whole.
  if (alt.empty()) {
    if (neu.empty()) return;
    zugang.fuegeEin(0, static_cast<int>(neu.size()) - 1);
    alt = std::move(neu);
    zugang.endeEinfuegen();
    return;
  }
  // The same ids in the same order (a list refreshed in place): row by row, without sets.
  if (alt.size() == neu.size() && std::equal(alt.begin(), alt.end(), neu.begin(),
                                             [&](const T& a, const T& n) { return id(a) == id(n); })) {
    for (std::size_t i = 0; i < neu.size(); ++i)
      if (uebernimm(alt[i], std::move(neu[i]))) zugang.geaendert(static_cast<int>(i));
    return;
  }
  // The whole list in one reset, where following it row by row cannot work or would cost too much.
  const auto ganzNeu = [&] {
    zugang.setzeZurueck(true);
    alt = std::move(neu);
    zugang.setzeZurueck(false);
  };
  // What goes and what comes, decided before anything changes: views into `alt` and `neu` stay valid only
  // while neither list moves its rows. A mask left all true (nothing goes, or nothing comes) adds no range.
  std::vector<bool> bleibt(alt.size(), true);
  std::vector<bool> schonDa(neu.size(), true);
  // Marks the rows of `lang` that are the rows of `kurz` in their order, in one walk; whether all were found.
  const auto inFolge = [&](const std::vector<T>& kurz, const std::vector<T>& lang,
                           std::vector<bool>& markiert) {
    std::fill(markiert.begin(), markiert.end(), false);
    std::size_t j = 0;
    for (std::size_t i = 0; i < lang.size() && j < kurz.size(); ++i)
      if (id(lang[i]) == id(kurz[j])) {
        markiert[i] = true;
        ++j;
      }
    return j == kurz.size();
  };
  // Fewer rows, all among the old ones in their order (a search that narrows): removals alone. More rows, all
  // old ones among them in their order (a search that widens): insertions alone. Both need no sets.
  const bool geordnet = (neu.size() < alt.size() && inFolge(neu, alt, bleibt)) ||
                        (neu.size() > alt.size() && inFolge(alt, neu, schonDa));
  if (!geordnet) {
    // The sets fill both masks whole, over what a failed walk left.
    std::unordered_set<std::string_view> neueIds;
    neueIds.reserve(neu.size());
    for (const auto& n : neu) neueIds.insert(id(n));
    std::unordered_set<std::string_view> alteIds;
    alteIds.reserve(alt.size());
    for (const auto& a : alt) alteIds.insert(id(a));
    // Repeated ids cannot be followed row by row.
    if (neueIds.size() != neu.size() || alteIds.size() != alt.size()) return ganzNeu();
    for (std::size_t i = 0; i < alt.size(); ++i) bleibt[i] = neueIds.contains(id(alt[i]));
    for (std::size_t k = 0; k < neu.size(); ++k) schonDa[k] = alteIds.contains(id(neu[k]));
  }
  // Rows gone from, or new rows scattered in, many places (a longer search term; the first page of a library,
  // then all of it): each range would shift the rows behind it, so the list comes whole.
  const auto zeilen = std::max(alt.size(), neu.size());
  if (!zeilenweise(bleibt, zeilen, hoechstens) || !zeilenweise(schonDa, zeilen, hoechstens)) return ganzNeu();
  entferneAusser(alt, bleibt, zugang);
  // Room for the longer list at once: an insertion that outgrew the rows' storage would move every row to new
  // storage (and copy them, where a row's move may throw). Moved over here once, before any signal.
  if (neu.size() > alt.capacity()) {
    std::vector<T> platz;
    platz.reserve(neu.size());
    platz.insert(platz.end(), std::make_move_iterator(alt.begin()), std::make_move_iterator(alt.end()));
    alt.swap(platz);
  }
  std::size_t verschoben = 0;
  for (std::size_t i = 0; i < neu.size(); ++i) {
    // Read before neu[i] is taken over below.
    const std::string& gesucht = id(neu[i]);
    if (i < alt.size() && id(alt[i]) == gesucht) {
      if (uebernimm(alt[i], std::move(neu[i]))) zugang.geaendert(static_cast<int>(i));
      continue;
    }
    std::size_t j = alt.size();
    if (schonDa[i]) {
      j = i + 1;
      while (j < alt.size() && id(alt[j]) != gesucht) ++j;
    }
    if (j < alt.size()) {
      if (++verschoben > hoechstens) {
        // The rows before i are already the new ones; the rest comes whole.
        zugang.setzeZurueck(true);
        alt.erase(alt.begin() + static_cast<std::ptrdiff_t>(i), alt.end());
        alt.insert(alt.end(), std::make_move_iterator(neu.begin() + static_cast<std::ptrdiff_t>(i)),
                   std::make_move_iterator(neu.end()));
        zugang.setzeZurueck(false);
        return;
      }
      if (zugang.verschiebe(static_cast<int>(j), static_cast<int>(i))) {
        T zeile = std::move(alt[j]);
        alt.erase(alt.begin() + static_cast<std::ptrdiff_t>(j));
        alt.insert(alt.begin() + static_cast<std::ptrdiff_t>(i), std::move(zeile));
        zugang.endeVerschieben();
      }
      if (uebernimm(alt[i], std::move(neu[i]))) zugang.geaendert(static_cast<int>(i));
      continue;
    }
    // New ids that follow each other go in at once.
    std::size_t bis = i;
    while (bis + 1 < neu.size() && !schonDa[bis + 1]) ++bis;
    zugang.fuegeEin(static_cast<int>(i), static_cast<int>(bis));
    alt.insert(alt.begin() + static_cast<std::ptrdiff_t>(i),
               std::make_move_iterator(neu.begin() + static_cast<std::ptrdiff_t>(i)),
               std::make_move_iterator(neu.begin() + static_cast<std::ptrdiff_t>(bis) + 1));
    zugang.endeEinfuegen();
    i = bis;
  }
}

}  // namespace mavo::ui
