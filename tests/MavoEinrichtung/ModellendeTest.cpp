// The setup model's end delivers the settings changes asked for just before it: over a link to the service
// whose connections take 300 ms to be made (nothing of a request reaches the service before, and nothing at
// all when the client gives up first), the model ends right after a change was asked for, its owner loop
// never running again, as the application's does after Ctrl+Q; the service receives each change once. A
// systemctl that hangs holds the end only for its time.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "MavoEinrichtung/Dienstanfragen.hpp"
#include "Umfeld.hpp"
#include "support/Zoegerleitung.hpp"

namespace mavo::einrichtung {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Aenderung {
  const char* name;
  std::function<void(Einrichtung&)> frage;
  std::string methode, pfad;
};

TEST(Modellende, AenderungenErreichenDenDienstEinmal) {
  MAVO_IM_EIGENEN_NETZ();
  const std::vector<Aenderung> aenderungen = {
      {"Rolle", [](Einrichtung& e) { e.setzeRolle("series", "Filme"); }, "POST", "/api/settings/folder"},
      {"Schlüssel", [](Einrichtung& e) { e.hinterlege("eyJ-ein-Lesezugriffs-Token", "/api/settings/tmdb"); },
       "POST", "/api/settings/tmdb"},
      {"Ordner aufnehmen", [](Einrichtung& e) { e.nimmAuf("/media/Filme"); }, "POST", "/api/fundort"},
      {"Ordner entfernen", [](Einrichtung& e) { e.entferne("Filme"); }, "DELETE", "/api/fundort"},
  };
  for (const auto& a : aenderungen) {
    SCOPED_TRACE(a.name);
    test::Heim heim(std::string("modellende-") + std::to_string(&a - aenderungen.data()));
    heim.setzeProzess();
    test::Regie regie(heim.wurzel / "dienst");
    const auto port = mavo::test::freierPort();
    regie.werte["port"] = port;
    regie.schreibe();
    // The service behind the slow link, which takes the service's port.
    mavo::test::Zoegerleitung leitung(port, 300ms, static_cast<std::uint16_t>(dienstPort));
    test::Dienst dienst;
    ASSERT_TRUE(mavo::test::nimmtAn("127.0.0.1", port));
    test::Treiber t(test::vorgaben(heim, std::nullopt));
    t.fuehre(t->pruefe());
    const auto vorher = regie.anzahl(a.methode, a.pfad);
    a.frage(*t.modell);
    t.modell.reset();
    EXPECT_EQ(regie.anzahl(a.methode, a.pfad), vorher + 1);
  }
}

// A systemctl that hangs (a systemd that does not answer; one that ignores SIGTERM, too) holds the model's
// end no longer than its time: the stop asked for in the pane until the time for what the user asked for is
// up, the check's question at once; systemctl is ended then and reaped. It would hang five minutes; the end
// is given two.
TEST(Modellende, HaengendesSystemctlHaeltDasEndeNurSeineZeit) {
  MAVO_IM_EIGENEN_NETZ();
  struct Fall {
    const char* name;
    const char* befehl;
    std::function<plattform::Aufgabe<void>(Einrichtung&)> starte;
  };
  const std::vector<Fall> faelle = {
      {"Anhalten", "stop", [](Einrichtung& e) { return e.haltAn(); }},
      {"Prüfung", "show", [](Einrichtung& e) { return e.pruefe(); }},
  };
  for (const auto& fall : faelle) {
    for (const bool taub : {false, true}) {
      SCOPED_TRACE(std::string(fall.name) + (taub ? ", taub" : ""));
      test::Heim heim(std::string("modellende-systemctl-") + fall.befehl + (taub ? "-taub" : ""));
      heim.setzeProzess();
      test::Systemctl systemctl(heim.wurzel / "systemctl");
      systemctl.haengeBei(fall.befehl, std::chrono::minutes(5), taub);
      // Installed, so that the check asks systemd whether the service runs (none answers here).
      const auto programm = heim.orte().programm;
      fs::create_directories(programm.parent_path());
      fs::copy_file("/bin/true", programm);
      test::Treiber t(test::vorgaben(heim, std::nullopt));
      auto aufgabe = fall.starte(*t.modell);
      ASSERT_TRUE(test::treibe(t.schlange, t.uhr, [&] { return !systemctl.haengende().empty(); }));
      const pid_t haengend = systemctl.haengende().front();

      auto ende = std::async(std::launch::async, [&] { t.modell.reset(); });
      const bool rechtzeitig = ende.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
      // An end that waits for systemctl is let go, so that the test ends.
      if (!rechtzeitig) ::kill(haengend, SIGKILL);
      ende.wait();
      EXPECT_TRUE(rechtzeitig);
      EXPECT_FALSE(aufgabe.istFertig());
      EXPECT_TRUE(::kill(haengend, 0) != 0 && errno == ESRCH) << "systemctl still there";
    }
  }
}

}  // namespace
}  // namespace mavo::einrichtung
