// Invitations: JSON form, the value that only decoding fills in, and expiry against a given clock.
#include <gtest/gtest.h>

#include <chrono>

#include "MavoModel/Invitation.hpp"

using namespace mavo::model;
using namespace std::chrono_literals;

namespace {
// Creates invitations of chosen age and state around this fixed moment, checks when they expire,
// and then checks their JSON with ISO dates. Expiry is worked out from creation time and state and
// is not stored, so the result depends on the clock passed in.
const Date jetzt = *ausIso8601("2026-12-13T09:41:30Z");

Invitation einladung(Invitation::State s, Date erstellt) {
  return Invitation("K7Q2", "6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11", "Mediathek", "mac.local", erstellt, s,
                    {});
}
}  // namespace

TEST(Invitation, Ablauf) {
  using S = Invitation::State;
  // Only open invitations expire, and only after more than 1800 seconds: exactly 1800 is still
  // valid, 1800.5 is not. A creation date in the future counts as not expired.
  struct Fall {
    S state;
    std::chrono::nanoseconds alter;
    bool abgelaufen;
  } faelle[] = {
      {S::offen, 1800s, false}, {S::offen, 1800500ms, true}, {S::offen, -1h, false},
      {S::offen, 0s, false},    {S::angenommen, 24h, false}, {S::abgelehnt, 24h, false},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(einladung(f.state, jetzt - f.alter).istAbgelaufen(jetzt), f.abgelaufen)
        << rawValue(f.state) << " " << f.alter.count();
  EXPECT_EQ(Invitation::gueltigkeit, 1800.0);
  EXPECT_FALSE(einladung(S::offen, std::chrono::system_clock::now()).istAbgelaufen());
  // The distance between the smallest and the largest date does not fit the clock's signed tick
  // count, so a plain subtraction would overflow here.
  EXPECT_TRUE(einladung(S::offen, Date::min()).istAbgelaufen(Date::max()));
}

TEST(Invitation, Json) {
  auto e = einladung(Invitation::State::angenommen, jetzt);
  e.sharedFolder = "Filme";
  EXPECT_EQ(e.id(), "K7Q2");
  EXPECT_FALSE(e.mergedAs);
  const std::string text = alsJsonText(e, {.datum = Datumsform::iso8601});
  EXPECT_EQ(
      text,
      R"({"code":"K7Q2","libraryID":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","libraryName":"Mediathek",)"
      R"("fromHost":"mac.local","createdAt":"2026-12-13T09:41:30Z","state":"angenommen","sharedFolder":"Filme"})");
  EXPECT_EQ(ausJsonText<Invitation>(text, Datumsform::iso8601), e);

  // The libraryID is plain text and is not checked as a UUID. A null sharedFolder reads as absent.
  auto mitMerge = ausJsonText<Invitation>(
      R"({"code":"c","libraryID":"nicht geprüft","libraryName":"n","fromHost":"h","createdAt":"2026-12-13T09:41:30Z",)"
      R"("state":"offen","sharedFolder":null,"mergedAs":"Mediathek 2"})",
      Datumsform::iso8601);
  EXPECT_EQ(mitMerge.mergedAs, "Mediathek 2");
  EXPECT_FALSE(mitMerge.sharedFolder);
  EXPECT_EQ(
      ausJsonText<Invitation>(alsJsonText(mitMerge, {.datum = Datumsform::iso8601}), Datumsform::iso8601),
      mitMerge);

  // In order: abgelaufen is no stored state, a numeric date does not fit the ISO form, and
  // fromHost is missing.
  const char* schlecht[] = {
      R"({"code":"c","libraryID":"l","libraryName":"n","fromHost":"h","createdAt":"2026-12-13T09:41:30Z","state":"abgelaufen"})",
      R"({"code":"c","libraryID":"l","libraryName":"n","fromHost":"h","createdAt":1.0,"state":"offen"})",
      R"({"code":"c","libraryID":"l","libraryName":"n","createdAt":"2026-12-13T09:41:30Z","state":"offen"})",
  };
  for (const char* s : schlecht)
    EXPECT_THROW(ausJsonText<Invitation>(s, Datumsform::iso8601), DecodingError) << s;
}
