// Library discovery: the browse runs on a thread of its own, resolves one announced library at a time and
// hands it to the owner thread, where it is folded into the known libraries and may start a connect.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "MavoClient/AppModel.hpp"

namespace mavo::client {

namespace {

// Resolution of one service's endpoint waits at most this long.
constexpr double aufloesefrist = 5.0;

// The browse thread waits here until the owner thread has absorbed the service it handed over.
struct Handschlag {
  std::mutex sperre;
  std::condition_variable_any signal;
  bool erledigt = false;

  void melde() {
    {
      std::lock_guard lock(sperre);
      erledigt = true;
    }
    signal.notify_all();
  }
  void warte(std::stop_token halt) {
    std::unique_lock lock(sperre);
    signal.wait(lock, halt, [this] { return erledigt; });
  }
};

}  // namespace

// One browse: its thread and the stop source that ends it. Owned by the model until the thread is joined.
struct AppModel::Suchlauf {
  std::stop_source halt;
  std::thread faden;
  std::atomic<bool> fertig{false};
};

void AppModel::startBrowsing() {
  if (browseTask_.get()) return;
  const auto& bekannt = libraries.get();
  if (bekannt.empty()) status.set(Status::searching());
  if (!selected.get() && !geraetbetriebKommt() && !bekannt.empty() &&
      !voreinstellungen_.text(aktiveQuelleSchluessel))
    waehleSelbst(bekannt.front().id, laufenderVersuch_.get(), "Verbinden beim Start");

  auto lauf = std::make_shared<Suchlauf>();
  browseTask_.set(lauf);
  // The thread reaches its browse by reference: the model keeps it until the thread is joined.
  lauf->faden = std::thread([this, &l = *lauf] { durchsuche(l); });
}

void AppModel::durchsuche(Suchlauf& lauf) {
  const auto halt = lauf.halt.get_token();
  {
    // Access reports may come on any thread, also after this browse; the owner thread drops them once the
    // model is gone.
    auto strom = browser_->services(
        [this, ausfuehrer = anschluesse_.ausfuehrer, wach = std::weak_ptr(lebenszeichen_)](bool erlaubt) {
          ausfuehrer([this, wach, erlaubt] {
            if (wach.lock()) heimnetzErlaubt.set(erlaubt);
          });
        });
    while (!halt.stop_requested()) {
      auto dienst = strom.naechster(halt);
      if (!dienst) break;
      auto aufgeloest = browser_->resolve(*dienst, aufloesefrist, halt);
      if (halt.stop_requested()) break;
      // The next service is taken only once this one has been absorbed.
      auto handschlag = std::make_shared<Handschlag>();
      bank_.poste([this, handschlag, aufgeloest = std::move(aufgeloest)] {
        absorb(aufgeloest);
        handschlag->melde();
      });
      handschlag->warte(halt);
    }
  }
  lauf.fertig = true;
}

void AppModel::absorb(const discovery::DiscoveredService& service) {
  if (service.addresses.empty()) return;
  auto liste = libraries.get();
  merger_.merge(service, liste);
  libraries.set(std::move(liste));
  persist();

  const auto gewaehlt = selected.get();
  if (!gewaehlt) {
    // The first known library, which need not be the one just found; none in device mode or while a
    // device source is being entered.
    if (!geraetbetriebKommt() && !libraries.get().empty())
      waehleSelbst(libraries.get().front().id, laufenderVersuch_.get(), "Verbinden nach dem Fund");
    return;
  }
  // A selected library whose attempt failed is connected again when it shows up again.
  if (!geraetbetriebKommt() && service.announcement.libraryID == *gewaehlt &&
      status.get().fall() == Status::Fall::failed)
    waehleSelbst(*gewaehlt, laufenderVersuch_.get(), "Erneutes Verbinden");
}

void AppModel::waehleSelbst(model::LibraryID id, std::uint64_t versuch, std::string wobei) {
  // Decided now, run a moment later: by then the user may have chosen a library or a source, which wins.
  bank_.poste([this, id, versuch, wobei = std::move(wobei)] {
    if (!istAktuell(versuch) || geraetbetriebKommt()) return;
    begleite(select(id), wobei);
  });
}

void AppModel::sucheNachErlaubnisNeu() {
  if (heimnetzErlaubt.get()) return;
  if (auto alt = browseTask_.get()) {
    alt->halt.request_stop();
    alteSuchlaeufe_.push_back(std::move(alt));
  }
  // Threads that have ended already are joined now; the others end by themselves and wait for later.
  std::erase_if(alteSuchlaeufe_, [](const std::shared_ptr<Suchlauf>& l) {
    if (!l->fertig) return false;
    l->faden.join();
    return true;
  });
  browseTask_.set(nullptr);
  startBrowsing();
}

void AppModel::beendeSuche() {
  auto alle = std::move(alteSuchlaeufe_);
  if (auto lauf = browseTask_.get()) alle.push_back(std::move(lauf));
  for (const auto& l : alle) l->halt.request_stop();
  for (const auto& l : alle)
    if (l->faden.joinable()) l->faden.join();
}

}  // namespace mavo::client
