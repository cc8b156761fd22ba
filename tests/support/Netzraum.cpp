// Tests in namespaces of their own: the outer run makes and removes the network namespaces (one, or two
// joined by a veth pair), the inner runs (the same test binary, filtered to one test) get a private /run
// and may start daemons there.
#include "support/Netzraum.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// Handed to posix_spawn below, so the programs started here inherit this process's environment.
extern char** environ;

namespace mavo::test {

namespace {

// Set by the outer run through env. A non-empty value tells the same test code that it is now the
// inner run; it is "1" for a single namespace and the role for two hosts.
constexpr const char* innenVariable = "MAVO_NETZRAUM";
// Carries the inode of the outer run's network namespace, so the inner run can prove that it is
// somewhere else.
constexpr const char* heimVariable = "MAVO_HEIMNETZ";
constexpr const char* ablageVariable = "MAVO_ABLAGE";
constexpr const char* rolleHier = "hier";
constexpr const char* rolleNachbar = "nachbar";
// The process id of the outer run follows directly after this prefix and ends at a "-".
// raeumeVerwaisteAuf() parses names by that layout, so both must change together.
constexpr std::string_view namensvorsatz = "mavo-test-";

// Looks through PATH first and then the usual system folders, since a test's PATH may lack the
// sbin ones. If nothing executable is found the bare name comes back; posix_spawn does not search
// PATH, so the start then normally fails there.
std::string programm(const std::string& name) {
  std::string pfade = "/usr/sbin:/sbin:/usr/bin:/bin";
  if (const char* p = std::getenv("PATH")) pfade = std::string(p) + ":" + pfade;
  std::istringstream s(pfade);
  std::string ordner;
  while (std::getline(s, ordner, ':')) {
    if (ordner.empty()) continue;
    auto kandidat = std::filesystem::path(ordner) / name;
    if (::access(kandidat.c_str(), X_OK) == 0) return kandidat.string();
  }
  return name;
}

// Runs a program with stdout and stderr going to `protokoll` (a file, so that a daemon that forks and keeps
// them open cannot block us) and returns its exit status; the file's text lands in `ausgabe`.
int laufe(const std::vector<std::string>& argumente, const std::filesystem::path& protokoll,
          std::string* ausgabe) {
  // The pointers refer to the strings in `argumente`, which must stay unchanged until the spawn
  // has returned. The closing null pointer ends the list for exec.
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  // The actions run in this order in the child: descriptor 1 must be the log before 2 is
  // duplicated from it. Both then share one file offset, so stdout and stderr do not overwrite
  // each other.
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 1, protokoll.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  // posix_spawn returns the error number itself rather than setting errno. 127 follows the shell's
  // status for a command that could not be started.
  if (rc != 0) {
    if (ausgabe) *ausgabe = argumente[0] + ": " + std::strerror(rc);
    return 127;
  }
  int status = 0;
  // A signal handled here can interrupt the wait; it is repeated so that `status` really comes
  // from the child.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Read once the direct child has ended. A daemon it left behind may still hold the file open,
  // but nothing here waits for that.
  if (ausgabe) {
    std::ifstream f(protokoll, std::ios::binary);
    std::ostringstream t;
    t << f.rdbuf();
    *ausgabe = t.str();
  }
  std::error_code ignoriert;
  std::filesystem::remove(protokoll, ignoriert);
  // A death by signal is reported as the shell does it: SIGKILL (9) gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// `wofuer` keeps the logs of steps apart that exist at the same time, such as "lauf" and
// "nachbar".
std::filesystem::path protokollpfad(const std::string& wofuer) {
  auto ordner = std::filesystem::temp_directory_path();
  return ordner / ("mavo-netzraum-" + eigeneKennung() + "-" + wofuer + ".log");
}

// The inode behind this link identifies the network namespace, so two processes share one if the
// numbers agree. Empty on failure, which richteInnenEin() treats as a reason to stop.
std::string netzInode() {
  struct stat s {};
  if (::stat("/proc/self/ns/net", &s) != 0) return {};
  return std::to_string(s.st_ino);
}

// The numbers are written without leading zeros and cut to at most eight digits: 0x1f and
// 0xabcdef01 give "1fabcdef".
std::string zufallsHex() {
  std::random_device r;
  std::ostringstream s;
  s << std::hex << r() << r();
  return s.str().substr(0, 8);
}

// Namespaces left behind by a run that was killed before it could remove them.
void raeumeVerwaisteAuf() {
  // With an error code a missing /run/netns yields an empty iteration instead of an exception.
  std::error_code f;
  for (const auto& e : std::filesystem::directory_iterator("/run/netns", f)) {
    auto name = e.path().filename().string();
    if (name.rfind(namensvorsatz, 0) != 0) continue;
    auto rest = name.substr(namensvorsatz.size());
    auto strich = rest.find('-');
    // For "mavo-test-4711-1fabcdef-a" the rest begins with "4711-", so the process id is 4711.
    // Text that is no number gives 0.
    pid_t pid = static_cast<pid_t>(std::atoi(rest.substr(0, strich).c_str()));
    // Signal 0 merely asks whether the process exists. An error other than ESRCH, such as EPERM,
    // also means it exists, so namespaces of a test run going on beside this one are kept.
    if (pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
    laufe({programm("ip"), "netns", "delete", name}, protokollpfad("aufraeumen"), nullptr);
  }
}

// Removes the namespace on whichever path the owning function is left. An empty name means there
// is nothing to remove, which is how callers disarm it when the creation failed.
struct NetzraumWaechter {
  std::string name;
  ~NetzraumWaechter() {
    if (!name.empty()) laufe({programm("ip"), "netns", "delete", name}, protokollpfad("loeschen"), nullptr);
  }
};

Netzlauf richteInnenEin(const char* rechnername = nullptr) {
  // Never start daemons in the machine's own network namespace.
  const char* heim = std::getenv(heimVariable);
  // Being process 1 shows that unshare made a process namespace, and a differing inode that the
  // network is another one. A mismatch is a failure and not a skip, because the outer run has
  // already probed that namespaces work.
  if (!heim || netzInode().empty() || netzInode() == heim || ::getpid() != 1) {
    ADD_FAILURE() << "Innerer Lauf nicht in einem eigenen Netz- und Prozessraum; nichts gestartet";
    return Netzlauf::erledigt;
  }
  // The mount namespace has private propagation, so this covers /run for the inner run alone. The
  // logs and sockets written to /run from here on vanish with it.
  if (::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    ADD_FAILURE() << "tmpfs auf /run: " << std::strerror(errno);
    return Netzlauf::erledigt;
  }
  std::string ausgabe;
  auto ip = programm("ip");
  // In a new network namespace loopback starts down, and it does not carry the multicast flag by
  // itself, which mDNS relies on.
  if (laufe({ip, "link", "set", "lo", "up"}, "/run/ip.log", &ausgabe) != 0 ||
      laufe({ip, "link", "set", "lo", "multicast", "on"}, "/run/ip.log", &ausgabe) != 0) {
    ADD_FAILURE() << "Loopback nicht aktiv: " << ausgabe;
    return Netzlauf::erledigt;
  }
  // Needs a UTS namespace of its own, or the machine would be renamed. inZweiNetzen() passes a
  // name and has its inner runs started with --uts; imEigenenNetz() passes none.
  if (rechnername && ::sethostname(rechnername, std::strlen(rechnername)) != 0) {
    ADD_FAILURE() << "Rechnername nicht gesetzt: " << std::strerror(errno);
    return Netzlauf::erledigt;
  }
  return Netzlauf::drinnen;
}

// Starts a program in the background with its output going to `protokoll`.
pid_t starteImHintergrund(const std::vector<std::string>& argumente, const std::filesystem::path& protokoll) {
  // Same descriptors as in laufe(), but without waiting: the caller must reap the process and read
  // and remove the log itself.
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 1, protokoll.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  return rc == 0 ? pid : -1;
}

// The exit status once the process has ended by `ende`, or none.
std::optional<int> warteAufProzess(pid_t pid, std::chrono::steady_clock::time_point ende) {
  int status = 0;
  while (true) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    // The process cannot be waited for, for instance because it was reaped already. -1 is a status
    // here, so the caller reports it as a failed run rather than as one still going.
    if (r < 0 && errno != EINTR) return -1;
    // Checked after waitpid, so a process that has ended is noticed even when the deadline has
    // already passed.
    if (std::chrono::steady_clock::now() > ende) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The seconds a run inside may take: just below the test's own limit in CTest (600 s), so that a run that
// hangs is still reported with its output, and far above what any test needs on a loaded machine.
constexpr const char* innereFrist = "580";

// The command that runs this test again inside namespace `netz`.
std::vector<std::string> innererLauf(const std::string& netz, const std::string& rolle,
                                     const std::vector<std::string>& mehr, bool eigenerRechnername) {
  // Each program starts the next: timeout, ip netns exec, env, unshare, then what the caller
  // appends. netzInode() is evaluated here, outside, and so names the home namespace. With
  // --kill-after=5 a hanging run is gone after 580 + 5 = 585 s, still below 600.
  std::vector<std::string> v{programm("timeout"),
                             "--kill-after=5",
                             innereFrist,
                             programm("ip"),
                             "netns",
                             "exec",
                             netz,
                             programm("env"),
                             std::string(innenVariable) + "=" + rolle,
                             std::string(heimVariable) + "=" + netzInode()};
  // These must be NAME=value words and stand before unshare, since env takes the first word
  // without "=" as the program to run.
  v.insert(v.end(), mehr.begin(), mehr.end());
  // --fork makes the test process 1 of the new process namespace, and --mount-proc gives it a
  // matching /proc. --kill-child ends it when unshare dies, and the death of process 1 takes the
  // daemons along.
  v.insert(v.end(), {programm("unshare"), "--mount", "--pid", "--fork", "--mount-proc", "--propagation",
                     "private", "--kill-child"});
  // Still an option of unshare, so it has to come before the test's own command is appended.
  if (eigenerRechnername) v.push_back("--uts");
  return v;
}

// The filter names exactly the running test, so the inner run repeats that one alone. Must be
// called while a test runs, as there is no current test info otherwise.
std::vector<std::string> dieserTest() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return {std::filesystem::read_symlink("/proc/self/exe").string(),
          std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name(), "--gtest_color=no"};
}

}  // namespace

Netzlauf imEigenenNetz(std::string& grund) {
  // The inner run executes the same test body and arrives here again; the variable sends it to the
  // setup instead of into another round of namespaces.
  if (const char* drin = std::getenv(innenVariable); drin && *drin) return richteInnenEin();

  if (::geteuid() != 0) {
    grund = "Netz-Namensräume brauchen root; dieser Test läuft nur so (in CI als root)";
    return Netzlauf::uebersprungen;
  }
  raeumeVerwaisteAuf();
  // Made before the namespace itself, so that every later return removes it.
  NetzraumWaechter waechter{std::string(namensvorsatz) + std::to_string(::getpid()) + "-" + zufallsHex()};
  std::string ausgabe;
  if (laufe({programm("ip"), "netns", "add", waechter.name}, protokollpfad("anlegen"), &ausgabe) != 0) {
    // Nothing was created, so the guard must not try to delete it.
    waechter.name.clear();
    grund = "Netz-Namensraum lässt sich hier nicht anlegen: " + ausgabe;
    return Netzlauf::uebersprungen;
  }
  std::vector<std::string> vorsatz{programm("timeout"),
                                   "--kill-after=5",
                                   innereFrist,
                                   programm("ip"),
                                   "netns",
                                   "exec",
                                   waechter.name,
                                   programm("env"),
                                   std::string(innenVariable) + "=1",
                                   std::string(heimVariable) + "=" + netzInode(),
                                   programm("unshare"),
                                   "--mount",
                                   "--pid",
                                   "--fork",
                                   "--mount-proc",
                                   "--propagation",
                                   "private",
                                   "--kill-child"};
  // Running `true` through the same chain separates a machine that forbids these namespaces (skip)
  // from a test that fails inside them (failure).
  auto probe = vorsatz;
  probe.push_back(programm("true"));
  if (laufe(probe, protokollpfad("probe"), &ausgabe) != 0) {
    grund = "Mount- und Prozess-Namensräume lassen sich hier nicht anlegen: " + ausgabe;
    return Netzlauf::uebersprungen;
  }

  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto lauf = vorsatz;
  lauf.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  lauf.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
  lauf.push_back("--gtest_color=no");
  int rc = laufe(lauf, protokollpfad("lauf"), &ausgabe);
  // A failed inner test makes its binary exit with a non-zero status, and its whole output is
  // passed on here. A skipped one exits with 0, so the skip has to be found in the text.
  if (rc != 0) {
    ADD_FAILURE() << "Lauf im Netz-Namensraum gescheitert (Status " << rc << "):\n" << ausgabe;
  } else if (ausgabe.find("[  SKIPPED ]") != std::string::npos) {
    grund = "im Netz-Namensraum übersprungen:\n" + ausgabe;
    return Netzlauf::uebersprungen;
  }
  return Netzlauf::erledigt;
}

Netzlauf inZweiNetzen(std::string& grund) {
  if (const char* drin = std::getenv(innenVariable); drin && *drin) {
    // The role chooses the host name; a value other than the neighbour's counts as this side.
    return richteInnenEin(std::string_view(drin) == rolleNachbar ? rechnerNachbar : rechnerHier);
  }
  if (::geteuid() != 0) {
    grund = "Netz-Namensräume brauchen root; dieser Test läuft nur so (in CI als root)";
    return Netzlauf::uebersprungen;
  }
  raeumeVerwaisteAuf();
  // Shared by both namespaces and the exchange folder, so that what belongs to one run can be
  // recognised.
  auto kennung = std::to_string(::getpid()) + "-" + zufallsHex();
  NetzraumWaechter hier{std::string(namensvorsatz) + kennung + "-a"};
  NetzraumWaechter nachbar{std::string(namensvorsatz) + kennung + "-b"};
  auto ip = programm("ip");
  std::string ausgabe;
  // Runs one `ip` command and fills `grund` on failure. Returning a bool lets the chains below
  // stop at the first step that fails.
  auto schritt = [&](std::vector<std::string> befehl) {
    befehl.insert(befehl.begin(), ip);
    if (laufe(befehl, protokollpfad("netz"), &ausgabe) == 0) return true;
    grund = "Netz-Namensräume lassen sich hier nicht verbinden: " + ausgabe;
    return false;
  };
  // Neither namespace exists yet, so both guards are disarmed. If the second creation fails, the
  // first guard stays armed and removes its namespace.
  if (!schritt({"netns", "add", hier.name})) {
    hier.name.clear();
    nachbar.name.clear();
    return Netzlauf::uebersprungen;
  }
  if (!schritt({"netns", "add", nachbar.name})) {
    nachbar.name.clear();
    return Netzlauf::uebersprungen;
  }
  // The pair is made here under names unique on this machine and then moved; it goes with the namespaces.
  auto hex = zufallsHex();
  // At most 3 + 8 = 11 characters, within Linux's limit of 15 for interface names.
  std::string a = "mva" + hex, b = "mvb" + hex;
  // The ends are moved before they get addresses and are set up, because moving an interface to
  // another namespace takes it down and drops its addresses.
  if (!schritt({"link", "add", a, "type", "veth", "peer", "name", b}) ||
      !schritt({"link", "set", a, "netns", hier.name}) ||
      !schritt({"link", "set", b, "netns", nachbar.name}) ||
      !schritt({"-n", hier.name, "addr", "add", "10.88.0.1/24", "dev", a}) ||
      !schritt({"-n", nachbar.name, "addr", "add", "10.88.0.2/24", "dev", b}) ||
      !schritt({"-n", hier.name, "link", "set", a, "up"}) ||
      !schritt({"-n", nachbar.name, "link", "set", b, "up"})) {
    return Netzlauf::uebersprungen;
  }
  // Avahi announces the IPv6 link-local addresses too, and a connection from one still under duplicate
  // address detection fails with EADDRNOTAVAIL: a host's link has long settled, so the test waits for that.
  auto eingeschwungen = [&](const std::string& raum, const std::string& geraet) {
    auto anfang = std::chrono::steady_clock::now();
    // An upper limit, not an error: after 15 s the test starts anyway.
    auto ende = anfang + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < ende) {
      std::string adressen;
      laufe({ip, "-n", raum, "-6", "addr", "show", "dev", geraet, "scope", "link"}, protokollpfad("netz"),
            &adressen);
      // Without IPv6 on the link no address ever comes.
      bool ohneIpv6 = std::chrono::steady_clock::now() - anfang > std::chrono::seconds(3);
      // Returns once no address is tentative and either one is present or 3 s have passed. No
      // address after 1 s means asking again, after 4 s it is accepted; a tentative one is waited
      // for up to the full 15 s.
      if ((adressen.find("inet6") != std::string::npos || ohneIpv6) &&
          adressen.find("tentative") == std::string::npos)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  eingeschwungen(hier.name, a);
  eingeschwungen(nachbar.name, b);

  // Lies outside /run, which each inner run covers with its own tmpfs, so that both sides see the
  // same files here.
  auto ablage = std::filesystem::temp_directory_path() / ("mavo-netzraum-" + kennung);
  std::filesystem::create_directories(ablage);
  // Declared after the namespace guards and therefore destroyed before them; errors while removing
  // are ignored.
  struct AblageWaechter {
    std::filesystem::path pfad;
    ~AblageWaechter() {
      std::error_code f;
      std::filesystem::remove_all(pfad, f);
    }
  } ablageWaechter{ablage};
  std::vector<std::string> mehr{std::string(ablageVariable) + "=" + ablage.string()};

  auto probe = innererLauf(hier.name, rolleHier, mehr, true);
  probe.push_back(programm("true"));
  if (laufe(probe, protokollpfad("probe"), &ausgabe) != 0) {
    grund = "Mount-, Prozess- und Rechnernamen-Namensräume lassen sich hier nicht anlegen: " + ausgabe;
    return Netzlauf::uebersprungen;
  }

  // The neighbour starts first and in the background, since laufe() below blocks until this side
  // has finished.
  auto nachbarLauf = innererLauf(nachbar.name, rolleNachbar, mehr, true);
  for (auto& t : dieserTest()) nachbarLauf.push_back(t);
  auto nachbarProtokoll = protokollpfad("nachbar");
  pid_t nachbarPid = starteImHintergrund(nachbarLauf, nachbarProtokoll);
  if (nachbarPid < 0) {
    ADD_FAILURE() << "Nachbar startet nicht";
    return Netzlauf::erledigt;
  }

  auto lauf = innererLauf(hier.name, rolleHier, mehr, true);
  for (auto& t : dieserTest()) lauf.push_back(t);
  int rc = laufe(lauf, protokollpfad("lauf"), &ausgabe);

  // The neighbour may wait for this side's end; it gets a few seconds to finish on its own.
  { std::ofstream(ablage / ablageEnde) << "1"; }
  // The file just written tells a waiting neighbour that it may end; most of the cleanup below
  // concerns one that does not.
  auto nachbarRc = warteAufProzess(nachbarPid, std::chrono::steady_clock::now() + std::chrono::seconds(15));
  if (!nachbarRc) {
    ::kill(nachbarPid, SIGTERM);
    // The signal goes to `timeout`, which passes it on and kills its command 5 s later if needed,
    // within these 10 s.
    nachbarRc = warteAufProzess(nachbarPid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    if (!nachbarRc) {
      ::kill(nachbarPid, SIGKILL);
      ::waitpid(nachbarPid, nullptr, 0);
    }
    nachbarRc = 0;  // stopped from outside: it had nothing more to report
  }
  // Read after the neighbour has been reaped, so its output is complete.
  auto nachbarAusgabe = liesDatei(nachbarProtokoll);
  std::error_code f;
  std::filesystem::remove(nachbarProtokoll, f);

  if (rc != 0) ADD_FAILURE() << "Lauf im Netz-Namensraum gescheitert (Status " << rc << "):\n" << ausgabe;
  // Holds a value on every path: the status from one of the waits, or the 0 set after stopping it.
  if (*nachbarRc != 0) {
    ADD_FAILURE() << "Lauf im Nachbarnetz gescheitert (Status " << *nachbarRc << "):\n" << nachbarAusgabe;
  }
  // This side alone decides about a skip; a neighbour that skips exits with 0 and counts as
  // passed.
  if (rc == 0 && ausgabe.find("[  SKIPPED ]") != std::string::npos) {
    grund = "im Netz-Namensraum übersprungen:\n" + ausgabe;
    return Netzlauf::uebersprungen;
  }
  return Netzlauf::erledigt;
}

// False in a single-namespace run too, where the variable is "1", and outside, where it is not
// set.
bool imNachbarnetz() {
  const char* rolle = std::getenv(innenVariable);
  return rolle && std::string_view(rolle) == rolleNachbar;
}

void lege(const std::string& name, const std::string& inhalt) {
  const char* ablage = std::getenv(ablageVariable);
  if (!ablage) throw std::runtime_error("keine Ablage: nur in einem Lauf auf zwei Rechnern");
  auto ziel = std::filesystem::path(ablage) / name;
  // Written beside the target and thus on the same file system, where a rename replaces the name
  // in one step. The inner block closes the stream first, so the text is flushed before the other
  // side can see the file.
  auto zwischen = ziel;
  zwischen += ".neu";
  {
    std::ofstream f(zwischen, std::ios::binary);
    f << inhalt;
  }
  std::filesystem::rename(zwischen, ziel);
}

std::optional<std::string> warteAufAblage(const std::string& name, std::chrono::milliseconds frist) {
  const char* ablage = std::getenv(ablageVariable);
  if (!ablage) throw std::runtime_error("keine Ablage: nur in einem Lauf auf zwei Rechnern");
  auto pfad = std::filesystem::path(ablage) / name;
  auto ende = std::chrono::steady_clock::now() + frist;
  while (true) {
    // Looked for before the deadline is checked, so a file already there is returned even with a
    // `frist` of 0. Since lege() renames finished files, one that exists is whole.
    if (std::filesystem::exists(pfad)) return liesDatei(pfad);
    if (std::chrono::steady_clock::now() > ende) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string gibRechnernamen() {
  // Zero-filled and passed one byte short, so the name ends with a null even if it was cut.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !*name) throw std::runtime_error("kein Rechnername");
  const std::string hosts = std::string("127.0.0.1 localhost\n::1 localhost\n127.0.1.1 ") + name + "\n" +
                            lanAdresse + " " + name + "\n" + lanAdresse6 + " " + name + "\n";
  schreibeDatei("/run/mavo-hosts", hosts);
  // The bind mount hides the machine's file inside this mount namespace and leaves its content
  // untouched.
  if (::mount("/run/mavo-hosts", "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
    throw std::runtime_error(std::string("/etc/hosts: ") + std::strerror(errno));
  return name;
}

void gibLanAdressen() {
  const auto ip = programm("ip");
  // The order matters: the pair must exist before it gets addresses. Both ends are set up because
  // a veth end has a carrier only while its peer is up; "nodad" skips duplicate address detection.
  const std::vector<std::vector<std::string>> schritte{
      {ip, "link", "add", "mavolan0", "type", "veth", "peer", "name", "mavolan1"},
      {ip, "addr", "add", std::string(lanAdresse) + "/24", "dev", "mavolan0"},
      {ip, "-6", "addr", "add", std::string(lanAdresse6) + "/64", "dev", "mavolan0", "nodad"},
      {ip, "link", "set", "mavolan1", "up"},
      {ip, "link", "set", "mavolan0", "up"}};
  for (const auto& schritt : schritte) {
    std::string ausgabe;
    if (laufe(schritt, "/run/lan.log", &ausgabe) != 0)
      throw std::runtime_error("Schnittstelle nicht eingerichtet (" + schritt[2] + "): " + ausgabe);
  }
}

void gibUngelisteteAdressen() {
  const auto ip = programm("ip");
  const std::vector<std::vector<std::string>> schritte{
      {ip, "addr", "add", "10.66.0.1/24", "dev", "lo"},
      {ip, "route", "add", "local", "10.99.0.0/16", "dev", "lo"},
      {ip, "-6", "route", "add", "local", "fd99::/64", "dev", "lo"}};
  for (const auto& schritt : schritte) {
    std::string ausgabe;
    // The message names the third word from the end: in the first step, with six words, index 3,
    // the address; in the longer ones the routed prefix.
    if (laufe(schritt, "/run/lo.log", &ausgabe) != 0)
      throw std::runtime_error("Loopback nicht eingerichtet (" + schritt[schritt.size() - 3] +
                               "): " + ausgabe);
  }
}

std::vector<std::string> ungelisteteHosts() {
  const std::string netz = loopbackNetzAdresse, route = lokaleRouteAdresse;
  return {netz, route, "[" + std::string(lokaleRouteAdresse6) + "]", "[::ffff:" + netz + "]",
          "[::ffff:" + route + "]"};
}

void starteSystembus() {
  // /run is a fresh tmpfs, so the folder for the socket does not exist yet.
  std::filesystem::create_directories("/run/dbus");
  std::string ausgabe;
  // With --fork the started process returns while the bus goes on in the background, so laufe()
  // does not block. The bus must run before starteAvahi() is called.
  if (laufe({programm("dbus-daemon"), "--system", "--fork"}, "/run/dbus-start.log", &ausgabe) != 0) {
    throw std::runtime_error("dbus-daemon startet nicht: " + ausgabe);
  }
}

void starteAvahi() {
  std::filesystem::create_directories("/run/avahi-daemon");
  std::string ausgabe;
  if (laufe({programm("avahi-daemon"), "--no-drop-root", "--no-chroot", "-D"}, "/run/avahi-start.log",
            &ausgabe) != 0) {
    throw std::runtime_error("avahi-daemon startet nicht: " + ausgabe);
  }
  // Ready once it answers on the bus with the state "running" (2).
  auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // -D returns before the daemon is usable, so its state is polled. `ausgabe` keeps the last
  // answer for the exception after 20 s.
  while (std::chrono::steady_clock::now() < ende) {
    int rc = laufe({programm("dbus-send"), "--system", "--print-reply", "--dest=org.freedesktop.Avahi", "/",
                    "org.freedesktop.Avahi.Server.GetState"},
                   "/run/avahi-zustand.log", &ausgabe);
    if (rc == 0 && ausgabe.find("int32 2") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("avahi-daemon meldet sich nicht bereit: " + ausgabe);
}

// Not with "avahi-daemon -k": it waits for the process to vanish, but here we are its parent (process 1 of
// the namespace) and it stays a zombie until we reap it.
void stoppeAvahi() {
  std::ifstream f("/run/avahi-daemon/pid");
  pid_t pid = 0;
  // Rejects 1, which is this process itself, and values up to 0, which kill() would take as
  // process groups.
  if (!(f >> pid) || pid <= 1) throw std::runtime_error("avahi-daemon: keine Prozessnummer");
  ::kill(pid, SIGTERM);
  auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // 0 means still running. The loop ends both when the daemon has been reaped and when waitpid
  // reports an error because there is no such child.
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > ende) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Hintergrund::Hintergrund(const std::vector<std::string>& argumente, const std::filesystem::path& ausgabe) {
  // A copy, so that the first word can be replaced by its full path. `argumente` must hold at
  // least the program's name.
  std::vector<std::string> voll = argumente;
  voll[0] = programm(voll[0]);
  std::vector<char*> argv;
  for (auto& a : voll) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  if (ausgabe.empty()) {
    posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&aktionen, 1, ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
  }
  int rc = posix_spawn(&pid_, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  // After a throw from the constructor the destructor does not run, so no signal is sent for a
  // process that was not started.
  if (rc != 0) throw std::runtime_error(voll[0] + " startet nicht: " + std::strerror(rc));
}

Hintergrund::~Hintergrund() {
  beende();
}

bool Hintergrund::laeuft() {
  if (pid_ <= 0) return false;
  int status;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == 0) return true;
  // The process has ended or is no child of ours. Forgetting the number keeps beende() from
  // signalling another process that may have been given it since.
  pid_ = -1;
  return false;
}

void Hintergrund::beende() {
  // Makes repeated calls harmless, such as beende() followed by the destructor.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status;
  // This wait has no time limit, so the program must end on SIGTERM.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace mavo::test
