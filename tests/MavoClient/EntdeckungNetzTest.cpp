// Discovery end to end in a network namespace of its own: Avahi announces the stand-in library, the model's
// browse finds it, remembers it and connects.
#include <gtest/gtest.h>

#include "AppModelHilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using test::Umfeld;
using namespace std::chrono_literals;

// The known libraries as the file holds them, read by a store of its own.
std::string gespeichert(const Umfeld& u) {
  plattform::Voreinstellungen datei(u.defaultsDatei());
  return datei.daten(AppModel::knownLibrariesSchluessel).value_or("");
}

TEST(EntdeckungImNetz, AngekuendigteBibliothekWirdGemerktUndVerbunden) {
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::starteSystembus();
  mavo::test::starteAvahi();
  Bibliotheksdienst dienst({.host = "127.0.0.1", .port = 7847});
  const auto id = dienst.libraryID().description();

  Umfeld u("entdeckung-netz");
  auto& m = u.neuesModell();
  m.startBrowsing();
  EXPECT_EQ(m.status.get(), AppModel::Status::searching());

  mavo::test::Hintergrund ankuendigung({"avahi-publish", "-s", "Lib", "_mavopro._tcp", "7847", "lid=" + id,
                                        "iid=" + model::Uuid::zufaellig().text(), "addr=127.0.0.1"});
  const auto bekannt = [&] {
    const auto& l = m.libraries.get();
    return l.size() == 1 && l[0].id == dienst.libraryID() && gespeichert(u).find(id) != std::string::npos;
  };
  EXPECT_TRUE(u.pruefeBis(bekannt, 60s));
  ASSERT_TRUE(u.pruefeBis([&] { return m.status.get() == AppModel::Status::ready(); }));
  EXPECT_EQ(m.selected.get(), dienst.libraryID());
  EXPECT_TRUE(m.heimnetzErlaubt.get());
}

}  // namespace
}  // namespace mavo::client
