// The setup model's end delivers the settings changes asked for just before it: over a link to the service
// whose connections take 300 ms to be made (nothing of a request reaches the service before, and nothing at
// all when the client gives up first), the model ends right after a change was asked for, its owner loop
// never running again, as the application's does after Ctrl+Q; the service receives each change once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MavoEinrichtung/Dienstanfragen.hpp"
#include "Umfeld.hpp"
#include "support/Zoegerleitung.hpp"

namespace mavo::einrichtung {
namespace {

using namespace std::chrono_literals;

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

}  // namespace
}  // namespace mavo::einrichtung
