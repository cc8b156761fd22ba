// The stream of discovered services: the bounded pending set, the order, and how the stream ends.
#include <gtest/gtest.h>

#include <thread>

#include "MavoDiscovery/DienstStrom.hpp"

namespace mavo::discovery {
namespace {

DiscoveredService dienst(int nummer, std::optional<plattform::DnsSdEndpunkt> ep = std::nullopt,
                         std::string name = "Mediathek") {
  model::Uuid u{};
  u.bytes[15] = static_cast<std::uint8_t>(nummer & 0xff);
  u.bytes[14] = static_cast<std::uint8_t>(nummer >> 8);
  return DiscoveredService{
      model::ServiceAnnouncement{model::LibraryID(u), std::move(name), model::Uuid{}, true, "0"},
      {},
      std::move(ep)};
}

TEST(DienstStrom, WiederholungErsetztDenWartendenWert) {
  DienstKanal k;
  for (int i = 0; i < 1000; ++i) k.liefere(dienst(1, std::nullopt, "Name " + std::to_string(i)));
  k.liefere(dienst(2));
  EXPECT_EQ(k.ausstehend(), 2u);
  auto erster = k.naechster({});
  ASSERT_TRUE(erster);
  EXPECT_EQ(erster->announcement.displayName, "Name 999");
  EXPECT_EQ(k.naechster({}), dienst(2));
}

TEST(DienstStrom, FlutBleibtBegrenzt) {
  DienstKanal k;
  for (int i = 0; i < 5000; ++i) k.liefere(dienst(i));
  EXPECT_EQ(k.ausstehend(), DienstKanal::hoechstensAusstehend);
  // What waits is the first ones, in order; a known key is still updated when the set is full.
  k.liefere(dienst(0, std::nullopt, "neu"));
  EXPECT_EQ(k.ausstehend(), DienstKanal::hoechstensAusstehend);
  EXPECT_EQ(k.naechster({})->announcement.displayName, "neu");
  EXPECT_EQ(k.naechster({}), dienst(1));
}

model::ServerAddress adresse(std::string host) {
  return model::ServerAddress{std::move(host), 7847, model::ServerAddress::Origin::discovered, std::nullopt,
                              std::nullopt};
}

// One place per library: endpoints of one library fold into it with their usable addresses, so 256 bogus
// announcements under a real library's id neither fill the set nor push the real addresses out.
TEST(DienstStrom, SchluesselIstDieBibliothek) {
  DienstKanal k;
  for (int i = 0; i < 256; ++i) {
    auto boese =
        dienst(1, plattform::DnsSdEndpunkt{"Falsch " + std::to_string(i), "_mavopro._tcp", "local", 1, 0});
    boese.addresses = {adresse("user:pw@10.0.0." + std::to_string(i % 250))};
    k.liefere(boese);
  }
  auto echt = dienst(1, plattform::DnsSdEndpunkt{"Echt", "_mavopro._tcp", "local", 1, 0}, "Keller");
  echt.addresses = {adresse("10.0.1.5")};
  k.liefere(echt);
  k.liefere(dienst(2));
  EXPECT_EQ(k.ausstehend(), 2u);
  auto erster = k.naechster({});
  ASSERT_TRUE(erster);
  EXPECT_EQ(erster->announcement.displayName, "Keller");
  EXPECT_EQ(erster->addresses, std::vector<model::ServerAddress>{adresse("10.0.1.5")});
  EXPECT_EQ(k.naechster({}), dienst(2));
}

// A full set of libraries handed out before cannot keep a new one out: it takes the place of a repeat and
// is handed out first.
TEST(DienstStrom, NeueBibliothekGehtWiederholungenVor) {
  DienstKanal k;
  for (int i = 0; i < 256; ++i) k.liefere(dienst(i));
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(k.naechster({}));
  for (int i = 0; i < 256; ++i) k.liefere(dienst(i));
  EXPECT_EQ(k.ausstehend(), 256u);
  k.liefere(dienst(1000, std::nullopt, "Neu"));
  EXPECT_EQ(k.ausstehend(), 256u);
  EXPECT_EQ(k.naechster({})->announcement.displayName, "Neu");
  EXPECT_EQ(k.naechster({}), dienst(0));
}

TEST(DienstStrom, EndeDerQuelleLiefertDenRestUndDannNichts) {
  auto k = std::make_shared<DienstKanal>();
  std::thread::id endeAuf;
  int enden = 0;
  k->setzeBeiEnde([&] {
    ++enden;
    endeAuf = std::this_thread::get_id();
  });
  std::thread quelle([&] {
    k->liefere(dienst(1));
    k->endeVonQuelle();
    k->liefere(dienst(2));
  });
  quelle.join();
  EXPECT_EQ(enden, 0);  // never on the producer's thread
  DienstStrom s(k);
  EXPECT_EQ(s.naechster(), dienst(1));
  EXPECT_FALSE(s.naechster());
  EXPECT_EQ(enden, 1);
  EXPECT_EQ(endeAuf, std::this_thread::get_id());
  EXPECT_FALSE(s.naechster());
  EXPECT_EQ(enden, 1);
}

TEST(DienstStrom, AbbruchDesVerbrauchersBeendetDenStrom) {
  auto k = std::make_shared<DienstKanal>();
  int enden = 0;
  k->setzeBeiEnde([&] { ++enden; });
  DienstStrom s(k);
  std::stop_source halt;
  std::thread verbraucher([&] { EXPECT_FALSE(s.naechster(halt.get_token())); });
  halt.request_stop();
  verbraucher.join();
  EXPECT_EQ(enden, 1);
  k->liefere(dienst(1));
  EXPECT_EQ(k->ausstehend(), 0u);
}

TEST(DienstStrom, WegwerfenBeendetDenStrom) {
  auto k = std::make_shared<DienstKanal>();
  int enden = 0;
  k->setzeBeiEnde([&] { ++enden; });
  { DienstStrom s(k); }
  EXPECT_EQ(enden, 1);
  // An end action set afterwards runs at once.
  k->setzeBeiEnde([&] { ++enden; });
  EXPECT_EQ(enden, 2);
}

TEST(DienstStrom, AbschliessenLiefertWartendeNoch) {
  auto k = std::make_shared<DienstKanal>();
  DienstStrom s(k);
  k->liefere(dienst(1));
  k->beende(true);
  EXPECT_EQ(s.naechster(), dienst(1));
  EXPECT_FALSE(s.naechster());
}

}  // namespace
}  // namespace mavo::discovery
