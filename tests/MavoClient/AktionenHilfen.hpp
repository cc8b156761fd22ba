// What the tests of the model's actions share: a model connected to a stand-in, a device state over a real
// on-device catalogue in the test's folders, and awaiting an action to its result.
#pragma once

#include <memory>
#include <string>

#include "AppModelHilfen.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/QuellenEintrag.hpp"

namespace mavo::client::test {

// Runs the loop until the action has ended and gives its result (or throws its error).
template <class T>
T ergebnis(Umfeld& u, const plattform::Aufgabe<T>& aufgabe) {
  EXPECT_TRUE(u.laufeBis([&] { return aufgabe.istFertig(); })) << "Aufgabe endet nicht";
  if constexpr (std::is_void_v<T>)
    aufgabe.ergebnis();
  else
    return aufgabe.ergebnis();
}

// A new model that has loaded the stand-in's library.
inline AppModel& verbunden(Umfeld& u, const mavo::test::Bibliotheksdienst& dienst) {
  auto& m = u.neuesModell();
  m.libraries.set({eintragFuer(dienst)});
  ergebnis(u, m.select(dienst.libraryID()));
  EXPECT_EQ(m.status.get(), AppModel::Status::ready());
  return m;
}

// Device mode on a fresh catalogue of the demo entry in the test's folders; no source is needed here.
inline AppModel::Geraetebetrieb geraetebetrieb(Umfeld& u) {
  auto eintrag = quellen::QuellenEintrag::vorfuehrung("");
  return {eintrag, std::make_shared<quellen::Geraetekatalog>(eintrag, u.umgebung()), nullptr};
}

// A script rule that answers with a status.
inline mavo::test::Skriptregel antwort(std::string pfad, int status, std::string methode = {},
                                       std::string koerper = {}) {
  auto r = regel(std::move(pfad));
  r.methode = std::move(methode);
  r.status = status;
  r.koerper = std::move(koerper);
  return r;
}

// The requests with exactly this method and path.
inline std::vector<model::Json> anfragen(const mavo::test::Bibliotheksdienst& d, const std::string& methode,
                                         const std::string& pfad) {
  std::vector<model::Json> aus;
  for (const auto& e : d.anfragen(pfad))
    if (e["pfad"] == pfad && e["methode"] == methode) aus.push_back(e);
  return aus;
}

inline Zahlentabelle anteile(const AppModel& m) {
  return *m.watchFractions.get();
}

}  // namespace mavo::client::test
