// The stand-in library service as its own program: port on standard output, script file, JSON-lines log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "MavoAPI/LibraryClient.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"

extern char** environ;

namespace mavo::api {
namespace {

TEST(BibliotheksdienstProgramm, DientNachSkriptUndSchreibtProtokoll) {
  auto ordner = test::frischerOrdner("dienstprogramm");
  auto protokoll = ordner / "anfragen.jsonl";
  test::schreibeDatei(ordner / "regeln.json",
                      R"([{"methode":"GET","pfad":"/api/genres","status":503,"mal":1}])");
  std::vector<std::string> argumente{MAVO_BIBLIOTHEKSDIENST,
                                     "--anzahl",
                                     "2500",
                                     "--name",
                                     "Keller",
                                     "--protokoll",
                                     protokoll.string(),
                                     "--skript",
                                     (ordner / "regeln.json").string()};
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rohr[2];
  ASSERT_EQ(::pipe(rohr), 0);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
  posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &aktionen, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(rohr[1]);
  struct Ende {
    pid_t pid;
    int fd;
    ~Ende() {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ::close(fd);
    }
  } ende{pid, rohr[0]};
  std::string zeile;
  char c;
  while (::read(rohr[0], &c, 1) == 1 && c != '\n') zeile += c;
  const int port = std::stoi(zeile);

  model::KnownLibrary lib{
      test::Bibliotheksdienst::standardID(),
      "Keller",
      {{"127.0.0.1", port, model::ServerAddress::Origin::manual, std::nullopt, std::nullopt}},
      std::nullopt};
  LibraryClient client(
      std::make_shared<transport::LibraryConnection>(lib, transport::TransportConfiguration{}, std::nullopt));
  auto o = client.overview();
  EXPECT_EQ(o.displayName, "Keller");
  EXPECT_EQ(o.itemCount, 2500);
  std::size_t gesamt = 0;
  std::optional<std::int64_t> offset = 0;
  while (offset) {
    auto seite = client.items(*offset, 1000);
    gesamt += seite.items.size();
    offset = seite.nextOffset;
  }
  EXPECT_EQ(gesamt, 2500u);
  EXPECT_THROW(client.genres(), transport::TransportError);
  EXPECT_FALSE(client.genres().empty());

  std::ifstream f(protokoll);
  std::vector<model::Json> eintraege;
  for (std::string z; std::getline(f, z);) eintraege.push_back(model::parse(z));
  ASSERT_EQ(eintraege.size(), 7u);
  EXPECT_EQ(eintraege[0]["ziel"], "/api/hello");
  EXPECT_EQ(eintraege[2]["query"], "limit=1000&offset=0");
  EXPECT_EQ(eintraege[4]["query"], "limit=1000&offset=2000");
}

}  // namespace
}  // namespace mavo::api
