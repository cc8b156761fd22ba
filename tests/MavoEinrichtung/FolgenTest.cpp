// Another user's program on the service's port in every form a listener can take, and the step following
// the service that starts, stops or is replaced while the model lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include "MavoEinrichtung/Dienstanfragen.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

using test::Heim;
using test::Treiber;

const std::string fremdText = "Port 7847 gehört einem anderen Benutzer";

// The other user's program takes IPv4 connections to 127.0.0.1 in each form but the IPv6-only one, which
// must not be named: it cannot take the connection, and ours could still listen there.
TEST(Folgen, FremdeLauscherJederArt) {
  MAVO_IM_EIGENEN_NETZ();
  struct Fall {
    test::FremderDienst::Vorgaben wo;
    Lauscher lauscher;
  };
  const Fall faelle[] = {
      {{.host = "127.0.0.1"}, Lauscher::fremder},
      {{.host = "0.0.0.0"}, Lauscher::fremder},
      {{.host = "::"}, Lauscher::fremder},
      {{.host = "::", .nurIPv6 = true}, Lauscher::keiner},
  };
  for (const auto& f : faelle) {
    Heim heim("folgen-fremd");
    test::FremderDienst fremd(f.wo);
    EXPECT_EQ(lauscher(::geteuid()), f.lauscher) << fremd.name();
    Treiber t(test::vorgaben(heim, std::nullopt));
    t.fuehre(t->pruefe());
    if (f.lauscher == Lauscher::fremder)
      EXPECT_EQ(t->schritt().get(), Schritt::fehler(fremdText)) << fremd.name();
    else
      EXPECT_EQ(t->schritt().get(), Schritt::nichtEingerichtet()) << fremd.name();
    EXPECT_EQ(t.fuehre(t->setzeRolle("series", "Filme")).has_value(), true) << fremd.name();
    EXPECT_EQ(fremd.anfragen(), 0u) << fremd.name() << ": " << fremd.protokoll();
  }
}

// The service comes, goes, and another user's program takes its port, all after the first check: the step
// follows each within the interval, without a check of anyone's.
TEST(Folgen, SchrittFolgtDemDienst) {
  MAVO_IM_EIGENEN_NETZ();
  Heim heim("folgen-dienst");
  heim.setzeProzess();
  test::Regie regie(heim.wurzel / "dienst");
  regie.werte["anzahl"] = 7;
  regie.schreibe();
  Treiber t(test::vorgaben(heim, std::nullopt));
  t.fuehre(t->pruefe());
  ASSERT_EQ(t->schritt().get(), Schritt::nichtEingerichtet());
  auto folge = t->folgeDienst();
  // A second call starts nothing more.
  auto zweite = t->folgeDienst();
  EXPECT_TRUE(zweite.istFertig());

  const auto bis = [&](const std::function<bool()>& bedingung) {
    const double vorher = t.uhr.sekundenSeitStart();
    EXPECT_TRUE(test::treibe(t.schlange, t.uhr, bedingung));
    return t.uhr.sekundenSeitStart() - vorher;
  };
  const auto laeuft = [&] { return t->schritt().get().fall() == Schritt::Fall::laeuft; };

  std::optional<test::Dienst> dienst(std::in_place);
  EXPECT_LE(bis(laeuft), 5.0);
  ASSERT_EQ(t->schritt().get().bestand()->titel, 7);

  dienst.reset();
  EXPECT_LE(bis([&] { return !laeuft(); }), 5.0);
  EXPECT_EQ(t->schritt().get(), Schritt::nichtEingerichtet());

  {
    test::FremderDienst fremd;
    EXPECT_LE(bis([&] { return t->schritt().get() == Schritt::fehler(fremdText); }), 5.0);
    EXPECT_EQ(fremd.anfragen(), 0u) << fremd.protokoll();
  }
  EXPECT_LE(bis([&] { return t->schritt().get() == Schritt::nichtEingerichtet(); }), 5.0);

  dienst.emplace();
  EXPECT_LE(bis(laeuft), 5.0);
  EXPECT_FALSE(folge.istFertig());
}

// While the step fits the listener nothing is asked: no request reaches the service between the checks of
// others, however long the program runs.
TEST(Folgen, PassenderSchrittFragtNichts) {
  MAVO_IM_EIGENEN_NETZ();
  Heim heim("folgen-ruhig");
  heim.setzeProzess();
  test::Regie regie(heim.wurzel / "dienst");
  test::Dienst dienst;
  Treiber t(test::vorgaben(heim, std::nullopt));
  t.fuehre(t->pruefe());
  ASSERT_EQ(t->schritt().get().fall(), Schritt::Fall::laeuft);
  const auto vorher = regie.eintraege().size();
  auto folge = t->folgeDienst();
  EXPECT_TRUE(test::treibe(t.schlange, t.uhr, [&] { return t.uhr.sekundenSeitStart() >= 120.0; }));
  EXPECT_EQ(regie.eintraege().size(), vorher);
}

}  // namespace
}  // namespace mavo::einrichtung
