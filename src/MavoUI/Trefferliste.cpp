// The hits of the search area: the client model's search for the trimmed term, folded in by id.
#include "MavoUI/Trefferliste.hpp"

#include <QPointer>
#include <QTextBoundaryFinder>

#include "MavoClient/AppModel.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"

namespace mavo::ui {

namespace {

client::AppModel* prozessmodell() {
  auto* adapter = AppModellAdapter::instanz();
  return adapter ? &adapter->modell() : nullptr;
}

bool leerraum(QChar c) {
  return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Characters as the user sees them (a letter with its accents counts once).
int zeichen(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (finder.toNextBoundary() > 0) ++n;
  return n;
}

}  // namespace

Trefferliste::Trefferliste(QObject* eltern) : Trefferliste(prozessmodell(), hauptausfuehrer(), eltern) {}

Trefferliste::Trefferliste(client::AppModel* modell, plattform::Ausfuehrer ausfuehrer, QObject* eltern)
    : QObject(eltern), modell_(modell), ausfuehrer_(std::move(ausfuehrer)), kacheln_(new Kachelliste(this)) {
  if (!modell_) return;
  // What the model's search is built from.
  const auto neu = [this] { vormerken(); };
  beobachtungen_.push_back(modell_->items.beobachte(neu));
  beobachtungen_.push_back(modell_->artworkBase.beobachte(neu));
  beobachtungen_.push_back(modell_->artworkVersion.beobachte(neu));
  beobachtungen_.push_back(modell_->storedFacts.beobachte(neu));
  beobachtungen_.push_back(modell_->watchFractions.beobachte(neu));
  bereiteVor();
}

Trefferliste::~Trefferliste() {
  *lebt_ = false;
}

QString Trefferliste::getrimmt(const QString& begriff) {
  qsizetype von = 0;
  qsizetype bis = begriff.size();
  while (von < bis && leerraum(begriff[von])) ++von;
  while (bis > von && leerraum(begriff[bis - 1])) --bis;
  return begriff.mid(von, bis - von);
}

void Trefferliste::setzeBegriff(const QString& begriff) {
  if (begriff == begriff_) return;
  begriff_ = begriff;
  emit begriffChanged();
  suche(false);
}

void Trefferliste::vormerken() {
  if (vorgemerkt_) return;
  vorgemerkt_ = true;
  QPointer<Trefferliste> selbst(this);
  ausfuehrer_([selbst] {
    if (!selbst) return;
    selbst->vorgemerkt_ = false;
    selbst->bereiteVor();
    selbst->suche(true);
  });
}

void Trefferliste::bereiteVor() {
  if (!modell_ || bereitetVor_ || modell_->sucheBereit()) return;
  bereitetVor_ = true;
  [](Trefferliste* selbst, std::shared_ptr<bool> lebt, client::AppModel* modell) -> plattform::Aufgabe<void> {
    co_await modell->bereiteSucheVor();
    if (!*lebt) co_return;
    selbst->bereitetVor_ = false;
    // A change during the build left it unready: once more for the new content.
    if (!modell->sucheBereit()) {
      selbst->bereiteVor();
      co_return;
    }
    if (std::exchange(selbst->wartet_, false)) selbst->suche(std::exchange(selbst->wartetGeaendert_, false));
  }(this, lebt_, modell_);
}

void Trefferliste::suche(bool bestandGeaendert) {
  const QString getrimmterBegriff = getrimmt(begriff_);
  const bool kurz = zeichen(getrimmterBegriff) < 2;
  if (kurz) {
    gesuchterBegriff_.clear();
    wartet_ = false;
    kacheln_->setzeEintraege({});
  } else if (modell_ && !modell_->sucheBereit() &&
             (bestandGeaendert || wartet_ || getrimmterBegriff != gesuchterBegriff_)) {
    // Searching now would build on this thread: the search follows the preparation.
    wartet_ = true;
    wartetGeaendert_ = wartetGeaendert_ || bestandGeaendert;
    bereiteVor();
  } else if (bestandGeaendert || getrimmterBegriff != gesuchterBegriff_) {
    gesuchterBegriff_ = getrimmterBegriff;
    std::vector<client::ShelfEntry> treffer;
    if (modell_) {
      treffer = modell_->search(getrimmterBegriff.toStdString());
      ++suchlaeufe_;
    }
    // Over an unchanged library a tile that stays is the same tile.
    kacheln_->setzeEintraege(std::move(treffer), !bestandGeaendert);
    if (modell_) emit gesucht();
  }
  if (kurz != zuKurz_) {
    zuKurz_ = kurz;
    emit zuKurzChanged();
  }
}

}  // namespace mavo::ui
