// The retry and fallback sequence of the network image on the virtual clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MavoUI/NetzBildZustand.hpp"

namespace mavo::ui {
namespace {

using Adresse = NetzBildZustand::Adresse;

// One call of the load callback: the address it was asked for and the virtual second at which that
// happened. The address is optional, because the placeholder arrives through the same callback
// with none.
struct Ladung {
  Adresse adresse;
  double zeit;
};

// Plays both partners of the state machine. The load callback only records what is asked for and
// never answers, so each test decides with scheitert() or gelingt() how a load ends and moves the
// clock itself. Nothing waits in real time.
class NetzBildZustandTest : public ::testing::Test {
 protected:
  NetzBildZustandTest()
      : zustand(uhr, {[this](const Adresse& a, std::uint64_t g) {
                        ladungen.push_back({a, uhr.sekundenSeitStart()});
                        generation = g;
                      },
                      [this](bool da) { ausgaenge.push_back(da); }}) {}

  // Loaded addresses, the placeholder's "none" left out.
  std::vector<std::string> adressen() const {
    std::vector<std::string> aus;
    for (const auto& l : ladungen)
      if (l.adresse) aus.push_back(*l.adresse);
    return aus;
  }
  // Both helpers answer with the generation of the latest load callback. Calling scheitert() twice
  // in a row therefore answers two different loads only if the first failure started a new one at
  // once, without the clock moving.
  void scheitert() { zustand.ladenFehlgeschlagen(generation); }
  void gelingt() { zustand.bildGezeigt(generation); }

  plattform::VirtuelleUhr uhr;
  std::vector<Ladung> ladungen;
  std::vector<bool> ausgaenge;
  std::uint64_t generation = 0;
  // Declared last because it is built with the clock and with callbacks that write into the
  // members above. Members are constructed in this order and destroyed in reverse, so those exist
  // for as long as it does.
  NetzBildZustand zustand;
};

TEST_F(NetzBildZustandTest, BeideScheiternViermalDannPlatzhalterFuerImmer) {
  zustand.setzeURL("http://h/a");
  zustand.setzeErsatzURL("http://h/b");
  zustand.erscheint();
  scheitert();
  uhr.vorstellenSekunden(0.79);
  // At 0.79 s the pause is still running and only the first load exists. The next 0.01 s completes
  // the 0.8 s and starts the retry.
  EXPECT_EQ(adressen().size(), 1u);
  uhr.vorstellenSekunden(0.01);
  scheitert();
  scheitert();
  uhr.vorstellenSekunden(0.8);
  scheitert();
  // Far longer than any pause, so a fifth attempt would show up in the list if giving up were not
  // final.
  uhr.vorstellenSekunden(10);

  EXPECT_EQ(adressen(),
            (std::vector<std::string>{"http://h/a", "http://h/a?n=1", "http://h/b", "http://h/b?n=1"}));
  // Four addresses and the placeholder's empty entry, which adressen() drops. The size is asserted
  // because the lines below index up to 4.
  ASSERT_EQ(ladungen.size(), 5u);
  EXPECT_DOUBLE_EQ(ladungen[1].zeit - ladungen[0].zeit, 0.8);
  EXPECT_DOUBLE_EQ(ladungen[2].zeit, ladungen[1].zeit);  // the fallback without a pause
  EXPECT_DOUBLE_EQ(ladungen[3].zeit - ladungen[2].zeit, 0.8);
  EXPECT_FALSE(ladungen[4].adresse);  // the placeholder
  EXPECT_TRUE(zustand.aufgegeben());
  EXPECT_TRUE(zustand.zeigtPlatzhalter());
  // false at each of the three moves, once when the placeholder comes, never true
  EXPECT_EQ(ausgaenge, (std::vector<bool>{false, false, false, false, false}));
}

TEST_F(NetzBildZustandTest, OhneErsatzZweiLadungen) {
  zustand.setzeURL("http://h/a");
  zustand.erscheint();
  scheitert();
  uhr.vorstellenSekunden(0.8);
  scheitert();
  uhr.vorstellenSekunden(5);
  EXPECT_EQ(adressen(), (std::vector<std::string>{"http://h/a", "http://h/a?n=1"}));
  // Without a fallback the second failure gives up directly; the main address gets one retry and
  // no more.
  EXPECT_TRUE(zustand.aufgegeben());
}

TEST_F(NetzBildZustandTest, WiederholungHaengtNAnDieAbfrage) {
  struct Fall {
    const char* basis;
    const char* mitN;
  } const faelle[] = {
      {"http://h/artwork/a?v=2", "http://h/artwork/a?v=2&n=1"},
      {"http://h/artwork/a", "http://h/artwork/a?n=1"},
      {"http://h/a?", "http://h/a?n=1"},
      {"http://h/a?n=5", "http://h/a?n=5&n=1"},  // an existing "n" stays
      {"http://h/a?v=1#teil", "http://h/a?v=1&n=1#teil"},
  };
  // The separator depends on the address: "?" where there is no query, "&" after an existing one,
  // nothing after a bare "?". A fragment stays at the end, so the parameter goes in before
  // "#teil".
  for (const auto& f : faelle) EXPECT_EQ(NetzBildZustand::mitVersuch(f.basis, 1), f.mitN);

  zustand.setzeURL("http://h/artwork/a?v=2");
  zustand.erscheint();
  scheitert();
  uhr.vorstellenSekunden(0.8);
  EXPECT_EQ(adressen(), (std::vector<std::string>{"http://h/artwork/a?v=2", "http://h/artwork/a?v=2&n=1"}));
}

TEST_F(NetzBildZustandTest, OhneHauptadresseKeineLadungUndEinmalFalse) {
  zustand.setzeURL(std::nullopt);
  zustand.setzeErsatzURL("http://h/b");
  zustand.erscheint();
  uhr.vorstellenSekunden(10);
  EXPECT_TRUE(adressen().empty());
  EXPECT_EQ(ausgaenge, std::vector<bool>{false});
  // once per appearance
  zustand.verschwindet();
  zustand.erscheint();
  EXPECT_EQ(ausgaenge, (std::vector<bool>{false, false}));
  EXPECT_TRUE(adressen().empty());
}

TEST_F(NetzBildZustandTest, NeueAdresseWaehrendDesErsatzesLaedtSchlicht) {
  zustand.setzeURL("http://h/a");
  zustand.setzeErsatzURL("http://h/b");
  zustand.erscheint();
  scheitert();
  uhr.vorstellenSekunden(0.8);
  scheitert();  // now on the fallback
  ASSERT_EQ(adressen().back(), "http://h/b");
  // No clock step follows, so the new address must load within this call. It starts from the
  // beginning, with attempt 0, on the main address and without "n".
  zustand.setzeURL("http://h/c");
  EXPECT_EQ(adressen().back(), "http://h/c");
  EXPECT_EQ(zustand.versuch(), 0);
  EXPECT_FALSE(zustand.aufErsatz());
}

TEST_F(NetzBildZustandTest, NeueAdresseNachDemAufgebenLaedtSchlicht) {
  zustand.setzeURL("http://h/a");
  zustand.erscheint();
  scheitert();
  uhr.vorstellenSekunden(0.8);
  scheitert();
  ASSERT_TRUE(zustand.aufgegeben());
  zustand.setzeURL("http://h/c");
  EXPECT_EQ(adressen().back(), "http://h/c");
  EXPECT_FALSE(zustand.aufgegeben());
}

TEST_F(NetzBildZustandTest, NeueAdresseWaehrendDerPauseLaedtMitN) {
  zustand.setzeURL("http://h/a");
  zustand.setzeErsatzURL("http://h/b");
  zustand.erscheint();
  scheitert();
  uhr.vorstellenSekunden(0.4);
  zustand.setzeURL("http://h/c");
  // The failure has already counted the attempt, so an address set during the pause takes over the
  // retry: it loads at once, at 0.4 s instead of 0.8 s, and carries "n=1".
  EXPECT_EQ(adressen(), (std::vector<std::string>{"http://h/a", "http://h/c?n=1"}));
  uhr.vorstellenSekunden(5);  // the cut pause does not run again
  EXPECT_EQ(adressen().size(), 2u);
}

TEST_F(NetzBildZustandTest, ScheiternDannGelingenMeldetFalseDannTrue) {
  zustand.setzeURL("http://h/a");
  zustand.erscheint();
  scheitert();
  uhr.vorstellenSekunden(0.8);  // the retry starts and cuts the first watch short
  gelingt();
  uhr.vorstellenSekunden(10);
  EXPECT_EQ(ausgaenge, (std::vector<bool>{false, true}));
  EXPECT_TRUE(zustand.geladen());
}

TEST_F(NetzBildZustandTest, LangsamesBildMeldetNachDreiSekundenFalseDannTrue) {
  zustand.setzeURL("http://h/a");
  zustand.erscheint();
  uhr.vorstellenSekunden(2.99);
  EXPECT_TRUE(ausgaenge.empty());
  uhr.vorstellenSekunden(0.01);
  EXPECT_EQ(ausgaenge, std::vector<bool>{false});
  // Reporting false after three seconds does not end the load. The picture that comes at 3.5 s
  // still counts and adds a true.
  uhr.vorstellenSekunden(0.5);
  gelingt();
  EXPECT_EQ(ausgaenge, (std::vector<bool>{false, true}));
}

TEST_F(NetzBildZustandTest, SchnellesBildMeldetNurTrue) {
  zustand.setzeURL("http://h/a");
  zustand.erscheint();
  gelingt();
  uhr.vorstellenSekunden(10);
  // Neither the ten seconds, well past the three-second limit, nor disappearing adds a report once
  // the picture has been shown.
  zustand.verschwindet();
  EXPECT_EQ(ausgaenge, std::vector<bool>{true});
}

TEST_F(NetzBildZustandTest, VerschwindenInDerPauseZaehltDenVersuch) {
  zustand.setzeURL("http://h/a");
  zustand.erscheint();
  scheitert();
  uhr.vorstellenSekunden(0.3);
  zustand.verschwindet();
  // Disappearing 0.3 s into the pause does not take the attempt back, so the next appearance goes
  // on with the retry address instead of the plain one.
  EXPECT_EQ(zustand.versuch(), 1);
  EXPECT_EQ(zustand.aktuelle(), "http://h/a?n=1");
  uhr.vorstellenSekunden(5);
  zustand.erscheint();
  EXPECT_EQ(adressen().back(), "http://h/a?n=1");
}

TEST_F(NetzBildZustandTest, AlteGenerationZaehltNicht) {
  zustand.setzeURL("http://h/a");
  zustand.erscheint();
  const auto alt = generation;
  zustand.setzeURL("http://h/b");
  zustand.ladenFehlgeschlagen(alt);
  uhr.vorstellenSekunden(5);
  EXPECT_EQ(adressen(), (std::vector<std::string>{"http://h/a", "http://h/b"}));
  zustand.bildGezeigt(alt);
  EXPECT_FALSE(zustand.geladen());
}

TEST_F(NetzBildZustandTest, UnsichtbarLaedtNichts) {
  zustand.setzeURL("http://h/a");
  uhr.vorstellenSekunden(5);
  // Setting an address is not enough: until erscheint() neither a load nor the three-second watch
  // begins.
  EXPECT_TRUE(ladungen.empty());
  EXPECT_TRUE(ausgaenge.empty());
}

}  // namespace
}  // namespace mavo::ui
