// DNS-SD over Avahi: TXT records as announced, services leaving, the bound on tracked services, cancelling,
// and our own announcements with their renames and withdrawal.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "MavoPlattform/DnsSd.hpp"
#include "support/Netzraum.hpp"

namespace mavo::plattform {
namespace {

using test::Hintergrund;

// The service type that the networked tests publish, browse for, announce and resolve, so a browse
// finds the services of its own test by this type alone.
constexpr const char* typ = "_mavotest._tcp";

TEST(DnsSdTxt, WertNachSchluessel) {
  // "Name" and "name" differ only in case, so looking up "NAME" matches both and yields the first,
  // "Erster". The other two entries set a key without a value against a key with an empty one.
  DnsSdTxt t({{"Name", "Erster"}, {"name", "Zweiter"}, {"flag", std::nullopt}, {"leer", ""}});
  EXPECT_EQ(t.wert("NAME"), "Erster");
  EXPECT_EQ(t.wert("flag"), std::nullopt);
  EXPECT_EQ(t.wert("leer"), "");
  // wert() answers nullopt here as it does for "flag", so it cannot tell an absent key from one
  // without a value; eintraege() can.
  EXPECT_EQ(t.wert("fehlt"), std::nullopt);
}

// Collects the reports of a browse and lets the test wait for a condition on them.
struct Mitschrift {
  // Guards the three members below. The callbacks write them under it, and a test that reads them
  // directly takes it too.
  std::mutex sperre;
  std::condition_variable signal;
  // Keeps the whole sequence of sets, not just the latest, so that a test can check a rule on the
  // intermediate ones as well.
  std::vector<std::vector<DnsSdErgebnis>> mengen;
  int bereit = 0;
  std::optional<DnsSdFehler> fehler;

  // The callbacks capture `this`, so the Mitschrift has to outlive the search; the tests declare
  // it first, which destroys it last.
  DnsSdSuche::Rueckrufe rueckrufe() {
    DnsSdSuche::Rueckrufe r;
    r.ergebnisse = [this](const std::vector<DnsSdErgebnis>& m) {
      std::lock_guard lock(sperre);
      mengen.push_back(m);
      signal.notify_all();
    };
    r.bereit = [this] {
      std::lock_guard lock(sperre);
      ++bereit;
      signal.notify_all();
    };
    r.gescheitert = [this](const DnsSdFehler& f) {
      std::lock_guard lock(sperre);
      fehler = f;
      signal.notify_all();
    };
    return r;
  }

  // Waits (with a guard against hanging) until the latest set satisfies `bedingung`.
  template <class B>
  std::vector<DnsSdErgebnis> warteAuf(B bedingung) {
    std::unique_lock lock(sperre);
    // The wait gives up the lock, which lets the callbacks in. The latest set is tested before
    // waiting, so a report that came before the call counts too.
    bool ok = signal.wait_for(lock, std::chrono::seconds(20),
                              [&] { return !mengen.empty() && bedingung(mengen.back()); });
    EXPECT_TRUE(ok) << "die erwartete Menge kam nicht";
    // A timeout fails the test but still returns the latest set, or an empty one, so callers check
    // the size before they index.
    return mengen.empty() ? std::vector<DnsSdErgebnis>{} : mengen.back();
  }
};

// An entry may stand in a set without its TXT record. Two services of which one has its record
// count as 1, which is why the tests wait on this number and not on the size.
std::size_t mitTxt(const std::vector<DnsSdErgebnis>& m) {
  std::size_t n = 0;
  for (const auto& e : m) n += e.txt.has_value();
  return n;
}

TEST(DnsSdImNetz, TxtWieAngekuendigtUndDienstVerschwindet) {
  MAVO_IM_EIGENEN_NETZ();
  test::starteSystembus();
  test::starteAvahi();
  // Held by pointer so that the reset below can end the publisher while the browse goes on.
  auto dienst = std::make_unique<Hintergrund>(std::vector<std::string>{
      "avahi-publish", "-s", "Eins", typ, "7000", "k=1", "K=2", "flag", "leer=", "z=ä"});
  Mitschrift m;
  DnsSdSuche suche(typ, m.rueckrufe());
  auto menge = m.warteAuf([](const auto& s) { return mitTxt(s) == 1; });
  ASSERT_EQ(menge.size(), 1u);
  EXPECT_EQ(menge[0].endpunkt.name, "Eins");
  EXPECT_EQ(menge[0].endpunkt.typ, typ);
  EXPECT_EQ(menge[0].endpunkt.domaene, "local");
  const auto& txt = *menge[0].txt;
  // Order, the two spellings "k" and "K", and the difference between "flag" and "leer=" all have
  // to survive the way through the daemon.
  std::vector<DnsSdTxt::Eintrag> erwartet{
      {"k", "1"}, {"K", "2"}, {"flag", std::nullopt}, {"leer", ""}, {"z", "ä"}};
  EXPECT_EQ(txt.eintraege(), erwartet);
  EXPECT_EQ(txt.wert("k"), "1");
  {
    std::lock_guard lock(m.sperre);
    EXPECT_GE(m.bereit, 1);
    EXPECT_FALSE(m.fehler);
  }

  dienst.reset();
  m.warteAuf([](const auto& s) { return s.empty(); });
}

TEST(DnsSdImNetz, HoechstensSovieleDiensteWieErlaubt) {
  MAVO_IM_EIGENEN_NETZ();
  test::starteSystembus();
  test::starteAvahi();
  Hintergrund a({"avahi-publish", "-s", "A", typ, "7000", "n=a"});
  Hintergrund b({"avahi-publish", "-s", "B", typ, "7000", "n=b"});
  Hintergrund c({"avahi-publish", "-s", "C", typ, "7000", "n=c"});
  Mitschrift m;
  DnsSdSuche::Grenzen grenzen;
  grenzen.hoechstensDienste = 2;
  DnsSdSuche suche(typ, m.rueckrufe(), grenzen);
  m.warteAuf([](const auto& s) { return mitTxt(s) == 2; });
  // Once a browse without the bound has all three, the bounded one has had every chance to take the third.
  Mitschrift vergleich;
  DnsSdSuche ohneGrenze(typ, vergleich.rueckrufe());
  vergleich.warteAuf([](const auto& s) { return mitTxt(s) == 3; });
  suche.abbrechen();
  std::lock_guard lock(m.sperre);
  // Goes through all reported sets, since a third service that showed up only briefly would be
  // gone from the last one.
  for (const auto& menge : m.mengen) EXPECT_LE(menge.size(), 2u);
}

TEST(DnsSdImNetz, AbbrechenAusEinemBerichtBeendetDieBerichte) {
  MAVO_IM_EIGENEN_NETZ();
  test::starteSystembus();
  test::starteAvahi();
  Hintergrund a({"avahi-publish", "-s", "A", typ, "7000", "n=a"});
  std::mutex sperre;
  std::condition_variable signal;
  int berichte = 0;
  DnsSdSuche* selbst = nullptr;
  DnsSdSuche::Rueckrufe r;
  r.ergebnisse = [&](const std::vector<DnsSdErgebnis>&) {
    std::lock_guard lock(sperre);
    ++berichte;
    // The call comes from inside a report, so abbrechen() must not wait for that same report to
    // end, or it would block forever.
    if (selbst) selbst->abbrechen();
    signal.notify_all();
  };
  {
    // Taken before the search exists: an early report blocks in the callback until wait_for
    // releases the lock, and by then `selbst` is set. Otherwise the first report could find null
    // and cancel nothing.
    std::unique_lock lock(sperre);
    auto suche = std::make_unique<DnsSdSuche>(typ, r);
    selbst = suche.get();
    ASSERT_TRUE(signal.wait_for(lock, std::chrono::seconds(20), [&] { return berichte > 0; }));
    // An unwanted further report must be able to get the lock and be counted; holding it here
    // would hide the report.
    lock.unlock();
    // A second service, seen by a second browse: the cancelled one reports nothing more.
    Hintergrund b({"avahi-publish", "-s", "B", typ, "7000", "n=b"});
    Mitschrift vergleich;
    DnsSdSuche zweite(typ, vergleich.rueckrufe());
    vergleich.warteAuf([](const auto& s) { return mitTxt(s) == 2; });
    lock.lock();
    EXPECT_EQ(berichte, 1);
    lock.unlock();
    suche.reset();
  }
}

// Collects the reports of an announcement.
struct Ankuendigungsbericht {
  std::mutex sperre;
  std::condition_variable signal;
  std::vector<std::string> namen;
  std::optional<DnsSdFehler> fehler;

  DnsSdAnkuendigung::Rueckrufe rueckrufe() {
    DnsSdAnkuendigung::Rueckrufe r;
    r.angekuendigt = [this](const std::string& name) {
      std::lock_guard lock(sperre);
      namen.push_back(name);
      signal.notify_all();
    };
    r.gescheitert = [this](const DnsSdFehler& f) {
      std::lock_guard lock(sperre);
      fehler = f;
      signal.notify_all();
    };
    return r;
  }

  std::string warteAufName() {
    std::unique_lock lock(sperre);
    // An error ends the wait as well, so a failed announcement returns an empty string at once
    // instead of after 20 seconds.
    EXPECT_TRUE(signal.wait_for(lock, std::chrono::seconds(20), [&] { return !namen.empty() || fehler; }));
    return namen.empty() ? std::string() : namen.back();
  }
};

TEST(DnsSdImNetz, AnkuendigungMitTxtUmbenennungUndRueckzug) {
  MAVO_IM_EIGENEN_NETZ();
  test::starteSystembus();
  test::starteAvahi();
  DnsSdTxt txt({{"v", "1"}, {"flag", std::nullopt}, {"leer", ""}, {"z", "ä=b"}});
  Ankuendigungsbericht erster, zweiter;
  auto a = std::make_unique<DnsSdAnkuendigung>("Gleich", typ, 7001, txt, erster.rueckrufe());
  // Waiting here settles the order: the first announcement holds "Gleich" before the second one
  // asks for it.
  EXPECT_EQ(erster.warteAufName(), "Gleich");
  // The same name a second time on this host: the daemon's alternative.
  DnsSdAnkuendigung b("Gleich", typ, 7002, txt, zweiter.rueckrufe());
  EXPECT_EQ(zweiter.warteAufName(), "Gleich #2");

  Mitschrift m;
  DnsSdSuche suche(typ, m.rueckrufe());
  auto menge = m.warteAuf([](const auto& s) { return mitTxt(s) == 2; });
  for (const auto& e : menge) {
    std::string t;
    for (const auto& [k, w] : e.txt->eintraege()) t += k + (w ? "=" + *w : std::string()) + ";";
    EXPECT_EQ(*e.txt, txt) << t;
  }
  auto ziel = loeseAuf(DnsSdEndpunkt{"Gleich", typ, "local", -1, -1}, std::chrono::seconds(10));
  ASSERT_TRUE(ziel);
  // Port 7001 belongs to the first announcement and 7002 to the renamed one, so the port shows
  // which was resolved.
  EXPECT_EQ(ziel->port, 7001);

  // Withdrawn while the object still lives, so the service must leave without the destructor. The
  // other one keeps "Gleich #2" although the plain name is free again.
  a->zurueckziehen();
  m.warteAuf([](const auto& s) { return s.size() == 1 && s[0].endpunkt.name == "Gleich #2"; });
  a.reset();
  std::lock_guard lock(erster.sperre);
  EXPECT_FALSE(erster.fehler);
}

TEST(DnsSdImNetz, AnkuendigungOhneDaemonScheitert) {
  MAVO_IM_EIGENEN_NETZ();
  // The bus runs but Avahi is not started, so the announcement finds a bus without the daemon.
  test::starteSystembus();
  Ankuendigungsbericht bericht;
  DnsSdAnkuendigung a("", typ, 7000, DnsSdTxt(), bericht.rueckrufe());
  bericht.warteAufName();
  std::lock_guard lock(bericht.sperre);
  ASSERT_TRUE(bericht.fehler);
  EXPECT_EQ(bericht.fehler->art, DnsSdFehlerArt::keinZugang);
}

}  // namespace
}  // namespace mavo::plattform
