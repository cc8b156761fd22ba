#include "support/Hilfen.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

// Handed to every child started here, so changes made through Umgebungsvariablen reach the child
// too.
extern char** environ;

namespace mavo::test {

std::filesystem::path arbeitsordner() {
  std::filesystem::path p = MAVO_TEST_WORK_DIR;
  std::filesystem::create_directories(p);
  return p;
}

// The counter tells calls within one process apart, across threads as well: "812-40713-0" is
// followed by "812-40713-1".
std::string eigeneKennung() {
  static std::atomic<int> zaehler{0};
  // The process id alone is 1 in every private namespace; a random part keeps parallel tests apart.
  static const unsigned zufall = std::random_device{}();
  return std::to_string(::getpid()) + "-" + std::to_string(zufall) + "-" + std::to_string(zaehler++);
}

// Bound but not listening: connections to the port are refused, while no other program can be
// given it. sin_port stays 0, so the kernel picks a free port and getsockname tells which.
GeschlossenerPort::GeschlossenerPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof a;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &laenge) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("kein Port auf 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
}

GeschlossenerPort::~GeschlossenerPort() {
  ::close(fd_);
}

// Listens without an accept here: the kernel completes connections into the backlog, so a client
// is connected but hears nothing.
StummerLauscher::StummerLauscher(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Has to be set before bind, which could otherwise fail while old connections of this port are
  // still in TIME_WAIT.
  const int ja = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("127.0.0.1:" + std::to_string(port) + " ist belegt");
  }
}

StummerLauscher::~StummerLauscher() {
  ::close(fd_);
}

// The caller gets an empty folder of its own; nothing here removes it later.
std::filesystem::path frischerOrdner(const std::string& name) {
  auto p = arbeitsordner() / "tmp" / (name + "-" + eigeneKennung());
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

KurzerOrdner::KurzerOrdner(const std::string& name, std::filesystem::perms rechte) {
  std::string muster = "/tmp/mavo-" + name + "-XXXXXX";
  // mkdtemp puts the final letters in place of the X's in this very buffer, so muster holds the
  // real path afterwards.
  if (!::mkdtemp(muster.data())) throw std::runtime_error("mkdtemp " + muster);
  pfad_ = muster;
  // Set outright: the umask narrows what mkdtemp gives.
  std::filesystem::permissions(pfad_, rechte, std::filesystem::perm_options::replace);
}

// The error code overload keeps a failed removal from throwing out of the destructor.
KurzerOrdner::~KurzerOrdner() {
  std::error_code fehler;
  std::filesystem::remove_all(pfad_, fehler);
}

namespace {

// Runs a program with stdout into `ausgabe` and, when `fehlerdatei` is given, stderr into that file; fills
// `spitzeKiB` with the child's peak resident memory.
int laufe(const std::vector<std::string>& argumente, std::string* ausgabe,
          const std::filesystem::path* fehlerdatei, long* spitzeKiB) {
  // `argumente` must hold at least the program's name. The pointers refer to its strings, which
  // outlive the call.
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int rohr[2];
  if (::pipe(rohr) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
  posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
  // Standard input is empty, so a program that asks for input gets end of file instead of waiting
  // for a terminal.
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  if (fehlerdatei)
    posix_spawn_file_actions_addopen(&aktionen, 2, fehlerdatei->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &aktionen, nullptr, argv.data(), environ);
  // The parent's copy of the write end must be closed too, or the read loop below would never see
  // the end of the output.
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(rohr[1]);
  // 127 is also a shell's code for a command not found; a program that itself exits with 127 looks
  // the same to the caller.
  if (rc != 0) {
    ::close(rohr[0]);
    return 127;
  }
  // Read to the end before waiting: a child that fills the pipe blocks until someone reads, and
  // wait4 first would then never return.
  std::string text;
  char puffer[4096];
  ssize_t n;
  while ((n = ::read(rohr[0], puffer, sizeof puffer)) > 0) text.append(puffer, static_cast<size_t>(n));
  ::close(rohr[0]);
  int status = 0;
  struct rusage verbrauch {};
  ::wait4(pid, &status, 0, &verbrauch);
  if (ausgabe) *ausgabe = std::move(text);
  if (spitzeKiB) *spitzeKiB = verbrauch.ru_maxrss;
  // A child ended by a signal gives plain 128, without the signal's number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

// The child's stderr is not caught and goes where the test's own goes.
int fuehreAus(const std::vector<std::string>& argumente, std::string* ausgabe) {
  return laufe(argumente, ausgabe, nullptr, nullptr);
}

// stderr goes to a file because only one pipe is read; the folder of its own keeps parallel runs
// apart and is removed once the text is read.
Lauf fuehreAusGemessen(const std::vector<std::string>& argumente) {
  Lauf l;
  const auto fehler = frischerOrdner("lauf") / "stderr";
  l.code = laufe(argumente, &l.ausgabe, &fehler, &l.spitzeKiB);
  l.fehler = liesDatei(fehler);
  std::filesystem::remove_all(fehler.parent_path());
  return l;
}

// A fixture is made once and then reused, also by later runs. Changed arguments under the same
// name have no effect until the file is deleted.
std::filesystem::path medienDatei(const std::string& name, const std::vector<std::string>& ffmpegArgumente) {
  auto ordner = arbeitsordner() / "medien";
  std::filesystem::create_directories(ordner);
  auto ziel = ordner / name;
  if (std::filesystem::exists(ziel)) return ziel;
  // Written under a temporary name first so a killed run never leaves a half-made fixture behind; the name is
  // one of this call's own, since threads of one test, and tests in namespaces of their own, may make the
  // same fixture at once.
  auto tmp = ordner / ("tmp-" + eigeneKennung() + "-" + name);
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), ffmpegArgumente.begin(), ffmpegArgumente.end());
  // ffmpeg chooses the container by the file's ending, which is why the temporary name ends in
  // `name`.
  argv.push_back(tmp.string());
  if (fuehreAus(argv) != 0) throw std::runtime_error("ffmpeg konnte " + name + " nicht erzeugen");
  legeErstesAb(tmp, ziel);
  return ziel;
}

// The first one to arrive wins: RENAME_NOREPLACE leaves an existing target alone, and the later
// copy is deleted. On return `ziel` exists and `tmp` is gone. errno is saved before other calls
// can change it.
void legeErstesAb(const std::filesystem::path& tmp, const std::filesystem::path& ziel) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, ziel.c_str(), RENAME_NOREPLACE) == 0) return;
  const int fehler = errno;
  if (fehler != EEXIST && fehler != ENOTEMPTY)
    throw std::system_error(fehler, std::generic_category(), "rename " + tmp.string() + " " + ziel.string());
  std::filesystem::remove_all(tmp);
}

// Unlike medienDatei, ffmpeg writes into a pipe, where it cannot go back to complete what it wrote
// earlier. A pipe has no file ending either, so the format must be named.
std::filesystem::path gestreamteMedienDatei(const std::string& name, const std::string& format,
                                            const std::vector<std::string>& ffmpegArgumente) {
  const auto ziel = arbeitsordner() / "medien" / name;
  if (std::filesystem::exists(ziel)) return ziel;
  std::vector<std::string> argv{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), ffmpegArgumente.begin(), ffmpegArgumente.end());
  argv.insert(argv.end(), {"-f", format, "pipe:1"});
  std::string strom;
  if (fuehreAus(argv, &strom) != 0 || strom.empty())
    throw std::runtime_error("ffmpeg konnte " + name + " nicht erzeugen");
  auto tmp = ziel.parent_path() / ("tmp-" + eigeneKennung() + "-" + name);
  schreibeDatei(tmp, strom);
  legeErstesAb(tmp, ziel);
  return ziel;
}

// Shows the listeners of the caller's own network namespace only.
std::vector<Lauscherzeile> lauscherImNetz() {
  std::vector<Lauscherzeile> aus;
  for (const char* tabelle : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream f(tabelle);
    std::string zeile;
    std::getline(f, zeile);  // the heading
    while (std::getline(f, zeile)) {
      // "sl local_address rem_address st tx_queue:rx_queue ...": for a listener (st 0A) rx_queue is its
      // backlog of connections not yet accepted.
      std::istringstream z(zeile);
      std::string nummer, hier, dort, zustand, schlangen;
      z >> nummer >> hier >> dort >> zustand >> schlangen;
      if (zustand != "0A" || hier.find(':') == std::string::npos || schlangen.find(':') == std::string::npos)
        continue;
      // Both numbers are hexadecimal: "0100007F:1EA7" gives port 7847, and "00000000:00000002"
      // gives two waiting connections.
      aus.push_back({static_cast<int>(std::stoul(hier.substr(hier.rfind(':') + 1), nullptr, 16)),
                     std::stoul(schlangen.substr(schlangen.find(':') + 1), nullptr, 16)});
    }
  }
  return aus;
}

// Looks at least once, even with a `frist` of 0. A port without a listener also gives true, since
// nothing waits there.
bool allesAngenommen(int port, std::chrono::milliseconds frist) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (true) {
    bool wartet = false;
    for (const auto& l : lauscherImNetz()) wartet = wartet || (l.port == port && l.wartend > 0);
    if (!wartet) return true;
    if (std::chrono::steady_clock::now() >= ende) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Unset, empty, "false" and "0" mean no; other values such as "true" or "1" mean yes.
bool imCI() {
  const char* ci = std::getenv("CI");
  if (!ci || !*ci) return false;
  const std::string_view wert(ci);
  return wert != "false" && wert != "0";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string liesDatei(const std::filesystem::path& pfad) {
  std::ifstream f(pfad, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

Umgebungsvariablen::Umgebungsvariablen(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& werte) {
  for (const auto& [name, wert] : werte) {
    // Copied into a string at once, because setenv and unsetenv may invalidate what getenv
    // returned.
    const char* alt = std::getenv(name.c_str());
    vorher_.emplace_back(name, alt ? std::optional<std::string>(alt) : std::nullopt);
    if (wert)
      ::setenv(name.c_str(), wert->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

// Goes backwards so that, for a name listed twice, the value saved first is restored last.
Umgebungsvariablen::~Umgebungsvariablen() {
  for (auto it = vorher_.rbegin(); it != vorher_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

// Needs the right to give files away, normally root's. Only the last folder changes mode and
// owner; parents created on the way stay the caller's.
void legeFremdenOrdnerAn(const std::filesystem::path& pfad) {
  std::filesystem::create_directories(pfad);
  if (::chmod(pfad.c_str(), 0777) != 0 || ::lchown(pfad.c_str(), andererBenutzer, andererBenutzer) != 0)
    throw std::system_error(errno, std::system_category(), "fremder Ordner " + pfad.string());
}

// lchown changes the link itself and does not follow it, so the target keeps its owner and need
// not exist.
void legeFremdenVerweisAn(const std::filesystem::path& ziel, const std::filesystem::path& pfad) {
  std::filesystem::create_symlink(ziel, pfad);
  if (::lchown(pfad.c_str(), andererBenutzer, andererBenutzer) != 0)
    throw std::system_error(errno, std::system_category(), "fremder Verweis " + pfad.string());
}

// 01777 is the mode usual for /tmp: everyone may create entries, but the sticky bit keeps users
// from removing or renaming those of others. chmod is not narrowed by the umask.
void legeGeteiltenOrdnerAn(const std::filesystem::path& pfad) {
  std::filesystem::create_directories(pfad);
  if (::chmod(pfad.c_str(), 01777) != 0)
    throw std::system_error(errno, std::system_category(), "geteilter Ordner " + pfad.string());
}

// Written beside and renamed into place: tests of other processes may read the same shared fixture meanwhile.
void schreibeDatei(const std::filesystem::path& pfad, const std::string& inhalt) {
  std::filesystem::create_directories(pfad.parent_path());
  auto neben = pfad;
  neben += ".neu-" + eigeneKennung();
  {
    // The flush is checked before the rename, so a full disk throws and leaves the old file
    // untouched. The block closes the stream first. Here the last writer wins, unlike in
    // legeErstesAb.
    std::ofstream f(neben, std::ios::binary | std::ios::trunc);
    f << inhalt;
    if (!f.flush()) throw std::runtime_error("cannot write " + neben.string());
  }
  std::filesystem::rename(neben, pfad);
}

}  // namespace mavo::test
