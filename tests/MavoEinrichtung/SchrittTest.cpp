// The setup model's values: step equality with payloads, and the error descriptions.
#include <gtest/gtest.h>

#include "MavoEinrichtung/Fehler.hpp"
#include "MavoEinrichtung/Schritt.hpp"

namespace mavo::einrichtung {
namespace {

TEST(Schritt, GleichNurBeiGleichemFallUndGleicherNutzlast) {
  const Bestand b{12, {"Testplatte"}, "192.168.1.20"};
  struct Fall {
    Schritt a, b;
    bool gleich;
  };
  // A default step equals pruefe. The same text under richteEin and fehler is not equal, nor are
  // two cases whose payload is empty. One differing field of the Bestand is enough, and the disk
  // names compare in order, so A, B is not B, A.
  const Fall faelle[] = {
      {Schritt(), Schritt::pruefe(), true},
      {Schritt::liestEin(), Schritt::liestEin(), true},
      {Schritt::liestEin(), Schritt::ohneMediathek(), false},
      {Schritt::richteEin("a"), Schritt::richteEin("a"), true},
      {Schritt::richteEin("a"), Schritt::fehler("a"), false},
      {Schritt::richteEin("a"), Schritt::richteEin("b"), false},
      {Schritt::laeuft(b), Schritt::laeuft(b), true},
      {Schritt::laeuft(b), Schritt::laeuft(Bestand{13, {"Testplatte"}, "192.168.1.20"}), false},
      {Schritt::laeuft(b), Schritt::laeuft(Bestand{12, {"Testplatte"}, ""}), false},
      {Schritt::zugriffFehlt({"A", "B"}), Schritt::zugriffFehlt({"A", "B"}), true},
      {Schritt::zugriffFehlt({"A", "B"}), Schritt::zugriffFehlt({"B", "A"}), false},
      {Schritt::nichtEingerichtet(), Schritt::zugriffFehlt({}), false},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(f.a == f.b, f.gleich) << f.a.beschreibung() << " gegen " << f.b.beschreibung();
}

// Each accessor gives a null pointer when the step's case carries no such payload, so callers must
// test the pointer or the case before reading through it. The pointers here are used within the
// expression that creates the temporary step and are not kept.
TEST(Schritt, NutzlastNachFall) {
  EXPECT_EQ(*Schritt::fehler("kaputt").text(), "kaputt");
  EXPECT_EQ(Schritt::fehler("kaputt").bestand(), nullptr);
  EXPECT_EQ(Schritt::laeuft({3, {"A"}, ""}).bestand()->titel, 3);
  EXPECT_EQ(*Schritt::zugriffFehlt({"A"}).platten(), std::vector<std::string>{"A"});
  EXPECT_EQ(Schritt::liestEin().text(), nullptr);
  // The description is the case's name with its payload in parentheses.
  EXPECT_EQ(Schritt::richteEin("Wird entfernt …").beschreibung(), "richteEin(Wird entfernt …)");
}

TEST(Kandidat, ZweiFehlendeFreiwerteSindGleich) {
  EXPECT_EQ((Kandidat{"A", "/media/A", std::nullopt, false}),
            (Kandidat{"A", "/media/A", std::nullopt, false}));
  // Unknown free space differs from 0 bytes free: an unreadable disk is not a full one.
  EXPECT_NE((Kandidat{"A", "/media/A", std::nullopt, false}), (Kandidat{"A", "/media/A", 0, false}));
}

TEST(Fehler, Beschreibungen) {
  struct Fall {
    Fehler fehler;
    Fehler::Art art;
    const char* text;
  };
  // A failed command shows its own output; when that is empty, a general sentence takes its place,
  // so the user never sees an empty message.
  const Fall faelle[] = {
      {Fehler::befehlGescheitert(""), Fehler::Art::befehlGescheitert, "Ein Schritt ist gescheitert."},
      {Fehler::befehlGescheitert("kaputt"), Fehler::Art::befehlGescheitert, "kaputt"},
      {Fehler::programmFehlt(), Fehler::Art::programmFehlt,
       "Im Programm fehlt der Dienst. Diese Fassung ist unvollständig gebaut worden."},
      {Fehler::nichtSigniert(), Fehler::Art::nichtSigniert,
       "Der mitgelieferte Dienst ist nicht richtig signiert."},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(f.fehler.art(), f.art);
    EXPECT_STREQ(f.fehler.what(), f.text);
  }
}

}  // namespace
}  // namespace mavo::einrichtung
