// Data that does not decode: the window shows a German text from the catalogue, the decoder's own words
// (English, with the coding path) go to the log, and the log reaches standard error only when the
// environment asks for it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AppModelHilfen.hpp"
#include "MavoAPI/ItemPage.hpp"
#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using test::Meldungen;
using test::regel;
using test::Umfeld;

const std::string nichtLesbar = "Die Daten ließen sich nicht lesen.";

// An overview of the library whose item count is `anzahl` as written.
std::string uebersicht(const std::string& anzahl) {
  return R"({"libraryID":"5A0B6C1E-3F2D-4E8A-9B7C-1D2E3F4A5B6C","displayName":"M","volumes":[],)"
         R"("isComplete":true,"itemCount":)" +
         anzahl + R"(,"revision":"r"})";
}

std::exception_ptr fehlerVon(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(Decodierfehler, DeutscherTextUndTechnischeAngabe) {
  struct Fall {
    const char* was;
    std::exception_ptr fehler;
    std::string text;
    std::optional<std::string> angabe;
  };
  const std::vector<Fall> faelle = {
      {"kein JSON", fehlerVon([] { model::parse("{\"a\":"); }), nichtLesbar,
       "Nicht lesbar: The given data was not valid JSON."},
      {"Zahl zu groß", fehlerVon([] { model::decodiere<std::int64_t>(model::parse("1e30")); }), nichtLesbar,
       "Nicht lesbar: Number 1e+30 does not fit in Int."},
      {"mit Pfad", fehlerVon([] { api::LibraryOverview::ausJson(model::parse(uebersicht("1e30"))); }),
       nichtLesbar, "Nicht lesbar: itemCount: Number 1e+30 does not fit in Int."},
      {"JSON-Bibliothek selbst", fehlerVon([] { (void)nlohmann::json::parse("{"); }), nichtLesbar,
       std::nullopt},
      {"Transportfehler", std::make_exception_ptr(transport::TransportError::badResponse(500)),
       "Unerwartete Antwort (500).", std::nullopt},
      {"eigener Text", std::make_exception_ptr(std::runtime_error("Eigener Text.")), "Eigener Text.",
       std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    ASSERT_TRUE(f.fehler);
    EXPECT_EQ(AppModel::describe(f.fehler), f.text);
    const auto angabe = AppModel::technischeAngabe(f.fehler);
    if (f.angabe) EXPECT_EQ(angabe, f.angabe);
    // The decoder's words stay for the log, and only for data that did not decode.
    EXPECT_EQ(angabe.has_value(), f.text == nichtLesbar) << angabe.value_or("-");
    if (angabe) EXPECT_TRUE(angabe->starts_with("Nicht lesbar: ")) << *angabe;
  }

  // The text follows the language, as every catalogue text does.
  plattform::katalog().setzeSprachen({"en"});
  EXPECT_EQ(AppModel::describe(faelle[0].fehler), "The data could not be read.");
  plattform::katalog().folgeUmgebung();
}

// The connect sequence with an overview or a page that does not decode: the status says so in German and
// marks the failure as an answer that could not be read (the window's heading depends on it), the log keeps
// what exactly did not decode. An answer with an unexpected status is no such failure.
TEST(Decodierfehler, VerbindenZeigtDeutschUndProtokolliertDieEinzelheit) {
  Umfeld u("decodierfehler-verbinden");
  Bibliotheksdienst dienst;
  struct Fall {
    const char* pfad;
    int status;
    std::string koerper;
    std::string text;
    std::vector<std::string> protokoll;
  };
  const Fall faelle[] = {
      {"/api/library",
       200,
       "{\"itemCount\":",
       nichtLesbar,
       {"Nicht lesbar: The given data was not valid JSON."}},
      {"/api/library",
       200,
       uebersicht("1e30"),
       nichtLesbar,
       {"Nicht lesbar: itemCount: Number 1e+30 does not fit in Int."}},
      {"/api/items", 200, "[", nichtLesbar, {"Nicht lesbar: The given data was not valid JSON."}},
      {"/api/library", 500, "{", "Unerwartete Antwort (500).", {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.koerper);
    dienst.vergissSkripte();
    auto r = regel(f.pfad);
    r.status = f.status;
    r.koerper = f.koerper;
    dienst.skripte(r);
    u.entferneModelle();
    u.protokoll.clear();
    auto& m = u.neuesModell();
    m.libraries.set({test::eintragFuer(dienst)});
    u.warte(m.select(dienst.libraryID()));
    EXPECT_EQ(Meldungen::text(m.status.get()), "failed " + f.text);
    EXPECT_EQ(m.status.get().unlesbar(), f.text == nichtLesbar);
    EXPECT_EQ(u.protokoll, f.protokoll);
  }
}

// Without a log hook the model writes to standard error only when MAVO_PROTOKOLL is in its environment.
TEST(Decodierfehler, ProtokollNurAufVerlangen) {
  Umfeld u("decodierfehler-stderr");
  Bibliotheksdienst dienst;
  auto r = regel("/api/library");
  r.status = 200;
  r.koerper = "{";
  dienst.skripte(r);
  for (const bool verlangt : {false, true}) {
    SCOPED_TRACE(verlangt);
    auto a = u.anschluesse();
    a.protokoll = nullptr;
    const auto umgebung = a.umgebung;
    a.umgebung = [umgebung, verlangt](const std::string& name) -> std::optional<std::string> {
      if (name == AppModel::protokollVariable)
        return verlangt ? std::optional<std::string>("") : std::nullopt;
      return umgebung(name);
    };
    AppModel m(a);
    m.libraries.set({test::eintragFuer(dienst)});
    testing::internal::CaptureStderr();
    u.warte(m.select(dienst.libraryID()));
    const auto fehlerausgabe = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Meldungen::text(m.status.get()), "failed " + nichtLesbar);
    EXPECT_EQ(fehlerausgabe,
              verlangt ? "Mavo Pro: Nicht lesbar: The given data was not valid JSON.\n" : std::string());
  }
}

}  // namespace
}  // namespace mavo::client
