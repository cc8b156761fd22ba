// Shared test helpers: a scratch folder per test run, running commands, and media fixtures made with ffmpeg.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mavo::test {

// Folder in the build tree for files made at test time (fixtures are kept between runs).
std::filesystem::path arbeitsordner();

// A name part no other call makes, in this process or any other test's, even in a private pid namespace.
std::string eigeneKennung();

// A port of 127.0.0.1 that is bound but listened on by nobody while the object lives: connecting is refused,
// and no other test's server can take the port meanwhile, as it could take one probed and let go.
class GeschlossenerPort {
 public:
  GeschlossenerPort();
  ~GeschlossenerPort();
  GeschlossenerPort(const GeschlossenerPort&) = delete;
  GeschlossenerPort& operator=(const GeschlossenerPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A socket on 127.0.0.1:`port` that takes connections and never answers while the object lives; throws when
// the port is taken.
class StummerLauscher {
 public:
  explicit StummerLauscher(int port = 7847);
  ~StummerLauscher();
  StummerLauscher(const StummerLauscher&) = delete;
  StummerLauscher& operator=(const StummerLauscher&) = delete;

 private:
  int fd_ = -1;
};

// A fresh, empty folder below arbeitsordner() for one test.
std::filesystem::path frischerOrdner(const std::string& name);

// A fresh folder directly below /tmp with a short name ("/tmp/mavo-<name>-XXXXXX"), with mode `rechte`
// (0777: another uid may write in it): for what another uid or a Unix socket (at most 107 bytes) must
// reach, which the build folder may not be (a deep path, or a parent another uid cannot enter). Removed
// with its content at the end of the scope.
class KurzerOrdner {
 public:
  explicit KurzerOrdner(const std::string& name,
                        std::filesystem::perms rechte = std::filesystem::perms::owner_all);
  ~KurzerOrdner();
  KurzerOrdner(const KurzerOrdner&) = delete;
  KurzerOrdner& operator=(const KurzerOrdner&) = delete;

  const std::filesystem::path& pfad() const noexcept { return pfad_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return pfad_ / name; }

 private:
  std::filesystem::path pfad_;
};

// Runs a program with an argument vector (no shell); returns its exit code and fills `ausgabe` with stdout.
int fuehreAus(const std::vector<std::string>& argumente, std::string* ausgabe = nullptr);

// A finished child: exit code, standard output and error, and its peak resident memory.
struct Lauf {
  int code = 0;
  std::string ausgabe;
  std::string fehler;
  long spitzeKiB = 0;
};
// The same run with standard error kept and the child's peak memory measured (its own, not this process's).
Lauf fuehreAusGemessen(const std::vector<std::string>& argumente);

// Makes (once) a media file with ffmpeg from the given arguments (placed between the inputs and the output
// name) and returns its path. `name` includes the extension; the file is kept between runs.
std::filesystem::path medienDatei(const std::string& name, const std::vector<std::string>& ffmpegArgumente);
// The same written by ffmpeg into a pipe in the muxer `format`, as a live recording is: a muxer that cannot
// seek back leaves sizes, counts and indexes unwritten.
std::filesystem::path gestreamteMedienDatei(const std::string& name, const std::string& format,
                                            const std::vector<std::string>& ffmpegArgumente);
// Moves a fixture made under a temporary name (file or folder) to its own name, unless a parallel test put
// one there first: then that one stays and ours is removed. Encoders are not deterministic, so a fixture
// replaced while another test serves it would change its size and bytes under that test's reader.
void legeErstesAb(const std::filesystem::path& tmp, const std::filesystem::path& ziel);

std::string liesDatei(const std::filesystem::path& pfad);

// Whether this build runs under AddressSanitizer, whose shadow memory and quarantine make memory figures
// meaningless.
inline bool mitSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
void schreibeDatei(const std::filesystem::path& pfad, const std::string& inhalt);

// Variables of this process's environment set, or removed where no value is given, until the end of the
// scope, then restored: for what a library reads from the environment itself (curl's proxy variables).
class Umgebungsvariablen {
 public:
  explicit Umgebungsvariablen(const std::vector<std::pair<std::string, std::optional<std::string>>>& werte);
  ~Umgebungsvariablen();
  Umgebungsvariablen(const Umgebungsvariablen&) = delete;
  Umgebungsvariablen& operator=(const Umgebungsvariablen&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> vorher_;
};

// As root, what another user (uid and gid 65534) makes in a folder everyone may write to: a folder open to
// everyone (0777) at `pfad`, or a link at `pfad` to `ziel`. Throws where it cannot be made.
inline constexpr unsigned andererBenutzer = 65534;
void legeFremdenOrdnerAn(const std::filesystem::path& pfad);
void legeFremdenVerweisAn(const std::filesystem::path& ziel, const std::filesystem::path& pfad);
// A folder everyone may write to, as /tmp (mode 1777).
void legeGeteiltenOrdnerAn(const std::filesystem::path& pfad);

// The TCP listeners this process's network namespace sees (/proc/net/tcp and tcp6): each one's local port
// and the connections that wait to be accepted.
struct Lauscherzeile {
  int port = 0;
  unsigned long wartend = 0;
};
std::vector<Lauscherzeile> lauscherImNetz();
// Waits until the listener on `port` has accepted every connection made to it so far (at most `frist`):
// what a server does on accepting one has then begun. Whether it came to that.
bool allesAngenommen(int port, std::chrono::milliseconds frist = std::chrono::seconds(60));

// Whether this is a CI run (CI set, and not "false" or "0"): there every prerequisite of a test is installed
// by the set-up or started by the test, so a missing one is a failure rather than a reason to skip.
bool imCI();

}  // namespace mavo::test

// Skips the test for a prerequisite this machine lacks; under CI the missing prerequisite fails it instead.
#define MAVO_OHNE_VORAUSSETZUNG(grund)                                                 \
  do {                                                                                 \
    if (::mavo::test::imCI()) GTEST_FAIL() << "fehlt, unter CI ein Fehler: " << grund; \
    GTEST_SKIP() << grund;                                                             \
  } while (0)
