// The setup model's test surroundings.
#include "Umfeld.hpp"

#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "MavoPlattform/Orte.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung::test {

namespace {

// The stand-in systemctl comes first on PATH before anything looks for systemctl.
const bool pfadGesetzt = [] {
  const char* alt = std::getenv("PATH");
  // The old value is copied into `neu` before setenv replaces it, because the pointer from getenv
  // need not outlive that change. With PATH unset, the usual system folders follow `testpfad`, so
  // that sh and openssl can still be found.
  const std::string neu = testpfad.string() + ":" + (alt ? alt : "/usr/sbin:/usr/bin:/sbin:/bin");
  ::setenv("PATH", neu.c_str(), 1);
  // The value carries no information; the constant exists so that its initialiser runs during
  // static initialisation, before any test body.
  return true;
}();

// The private key is generated first and the public half derived from its file; `||` skips the
// second call when the first fails. `name` keeps the folders of the two key pairs apart.
Testschluessel macheSchluessel(const std::string& name) {
  const auto ordner = frischerOrdner("schluessel-" + name);
  Testschluessel s;
  s.privat = ordner / "privat.pem";
  const auto oeffentlich = ordner / "oeffentlich.pem";
  if (laufe({"openssl", "genpkey", "-algorithm", "ed25519", "-out", s.privat.string()}) != 0 ||
      laufe({"openssl", "pkey", "-in", s.privat.string(), "-pubout", "-out", oeffentlich.string()}) != 0)
    throw std::runtime_error("openssl kann keinen Ed25519-Schlüssel machen");
  // Only the public half is kept as text, to be handed to the model. The private half stays a path
  // because openssl reads it from the file when signing.
  s.oeffentlichPem = mavo::test::liesDatei(oeffentlich);
  return s;
}

}  // namespace

fs::path frischerOrdner(const std::string& name) {
  // Drawn once per process, so the same `name` gives the same path again within one process, while
  // another process gets a different one. Two folders in one test therefore need different names.
  static const std::string zufall = std::to_string(std::random_device{}());
  return mavo::test::frischerOrdner(name + "-" + zufall);
}

int laufe(const std::vector<std::string>& befehl, std::string* ausgabe) {
  return mavo::test::fuehreAus(befehl, ausgabe);
}

// Fills only the map; the process's own environment stays as it is until setzeProzess. With the
// default `heimname`, XDG_DATA_HOME becomes `wurzel`/heim/.local/share. Only the home folder
// itself is created here, not the XDG folders below it.
Heim::Heim(const std::string& name, const std::string& heimname, const std::string& benutzer) {
  (void)pfadGesetzt;
  wurzel = frischerOrdner(name);
  heim = wurzel / heimname;
  fs::create_directories(heim);
  werte["HOME"] = heim.string();
  werte["XDG_DATA_HOME"] = (heim / ".local" / "share").string();
  werte["XDG_STATE_HOME"] = (heim / ".local" / "state").string();
  werte["XDG_CONFIG_HOME"] = (heim / ".config").string();
  // The cache too: a program started after another in the same test process would otherwise find the
  // first one's cache (the library's copy among it) in the process's own folder.
  werte["XDG_CACHE_HOME"] = (heim / ".cache").string();
  werte["USER"] = benutzer;
}

plattform::Umgebung Heim::umgebung() const {
  // The closure owns a copy of the map, so it may outlive this Heim and does not see later changes
  // to `werte`. A name missing from the map gives nullopt instead of falling back to the process's
  // environment.
  return [w = werte](const std::string& name) -> std::optional<std::string> {
    auto it = w.find(name);
    if (it == w.end()) return std::nullopt;
    return it->second;
  };
}

void Heim::setzeProzess() const {
  for (const auto& [name, wert] : werte) ::setenv(name.c_str(), wert.c_str(), 1);
}

const Testschluessel& testschluessel() {
  // Made on the first call rather than at program start, so tests that need no key never run
  // openssl. If making it throws, the next call tries again.
  static const Testschluessel s = macheSchluessel("eigen");
  return s;
}

const Testschluessel& fremderSchluessel() {
  static const Testschluessel s = macheSchluessel("fremd");
  return s;
}

const std::string& standinBytes() {
  static const std::string bytes = mavo::test::liesDatei(standin);
  return bytes;
}

fs::path machePaket(const fs::path& ordner, const std::string& programm,
                    const std::vector<std::string>& begleiter, const Testschluessel& schluessel) {
  fs::create_directories(ordner);
  plattform::schreibeAtomar(ordner / "mavo-server", programm, 0755, true);
  for (const auto& name : begleiter) {
    // The ending decides both content and mode: "FFmpeg-LIZENZ.txt" becomes a text file with 0644,
    // "ffmpeg" a shell script with 0755 that prints its own name.
    const bool text = name.size() > 4 && name.substr(name.size() - 4) == ".txt";
    plattform::schreibeAtomar(ordner / name, text ? "Text " + name + "\n" : "#!/bin/sh\necho " + name + "\n",
                              text ? 0644 : 0755, true);
  }
  // Signing comes last because the checksums cover what lies in the folder at this moment; a file
  // added or changed afterwards needs another signierePaket.
  signierePaket(ordner, schluessel);
  return ordner;
}

void signierePaket(const fs::path& ordner, const Testschluessel& schluessel) {
  // sh takes the first argument after the script as `$0`, here the folder, and the rest as `$@`,
  // the file names. Blanks or quotes in them are thus never parsed as shell code. The cd makes the
  // list hold bare names instead of full paths, and `--` keeps a name with a leading dash from
  // being read as an option.
  std::vector<std::string> befehl = {"sh", "-c", "cd \"$0\" && exec sha256sum -- \"$@\"", ordner.string()};
  for (const auto& e : fs::directory_iterator(ordner)) {
    const auto name = e.path().filename().string();
    // Leaving out both files lets a bundle be signed again after a change: an old list or
    // signature does not end up in the new list.
    if (name != "SHA256SUMS" && name != "SHA256SUMS.sig") befehl.push_back(name);
  }
  std::string liste;
  if (laufe(befehl, &liste) != 0) throw std::runtime_error("sha256sum scheitert in " + ordner.string());
  mavo::test::schreibeDatei(ordner / "SHA256SUMS", liste);
  // The signature covers the exact bytes of the list just written, so the list must be on disk
  // first. Ed25519 signs the message itself rather than a digest made beforehand, hence `-rawin`.
  if (laufe({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", schluessel.privat.string(), "-in",
             (ordner / "SHA256SUMS").string(), "-out", (ordner / "SHA256SUMS.sig").string()}) != 0)
    throw std::runtime_error("openssl kann nicht signieren");
}

Einrichtungsvorgaben vorgaben(const Heim& heim, std::optional<fs::path> paket, fs::path tabelle) {
  Einrichtungsvorgaben v;
  v.umgebung = heim.umgebung();
  v.dienstordner = std::move(paket);
  // The expected key is the first one whatever `paket` holds, so a bundle signed with
  // fremderSchluessel does not match it.
  v.dienstschluessel = testschluessel().oeffentlichPem;
  v.einhaengetabelle = std::move(tabelle);
  // A fixed loopback and one fixed network address make the results independent of the machine's
  // real interfaces.
  v.schnittstellen = [] {
    return std::vector<Netzschnittstelle>{{"lo", AF_INET, "127.0.0.1"}, {"eth0", AF_INET, "192.168.1.20"}};
  };
  v.systemctl = attrappe;
  return v;
}

Systemctl::Systemctl(const fs::path& o) : ordner(o) {
  fs::create_directories(ordner);
  ::setenv("MAVO_SYSTEMCTL", ordner.c_str(), 1);
}

Systemctl::~Systemctl() {
  // Whatever a test asked for, the service it started goes, and no call it left hanging stays.
  fs::remove(ordner / "antworten.json");
  for (const pid_t pid : haengende()) {
    std::error_code fehler;
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", fehler) == attrappe) ::kill(pid, SIGKILL);
  }
  laufe({attrappe.string(), "--user", "stop", std::string(dienstunit)});
}

void Systemctl::haengeBei(const std::string& befehl, std::chrono::seconds dauer, bool taub) {
  model::Json antworten = model::Json::object();
  // Existing answers are read back first, so those for other subcommands survive; an earlier one
  // for the same subcommand is replaced.
  if (auto text = plattform::liesGanz(ordner / "antworten.json")) antworten = model::parse(*text);
  antworten[befehl] = {{"status", 0}, {"ausgabe", ""}, {"haengt", dauer.count()}, {"taub", taub}};
  plattform::schreibeAtomar(ordner / "antworten.json", antworten.dump());
}

std::vector<pid_t> Systemctl::haengende() const {
  std::vector<pid_t> aus;
  std::ifstream f(ordner / "haengt.pid");
  // Reading stops at the first thing that is not a number; without the file the loop does not run
  // and the result is empty. Processes that have since ended are not filtered out.
  for (pid_t pid = 0; f >> pid;) aus.push_back(pid);
  return aus;
}

void Systemctl::antworte(const std::string& befehl, int status, const std::string& ausgabe) {
  model::Json antworten = model::Json::object();
  if (auto text = plattform::liesGanz(ordner / "antworten.json")) antworten = model::parse(*text);
  // Replaces the whole entry, so a hang set earlier by haengeBei for this subcommand is gone as
  // well.
  antworten[befehl] = {{"status", status}, {"ausgabe", ausgabe}};
  plattform::schreibeAtomar(ordner / "antworten.json", antworten.dump());
}

std::vector<std::string> Systemctl::aufrufe() const {
  std::vector<std::string> aus;
  std::ifstream f(ordner / "aufrufe");
  for (std::string zeile; std::getline(f, zeile);) aus.push_back(zeile);
  return aus;
}

Regie::Regie(const fs::path& ordner) : datei(ordner / "regie.json") {
  fs::create_directories(ordner);
  werte["protokoll"] = (ordner / "anfragen.jsonl").string();
  // The file is written before the variable names it. Later changes to `werte` reach the file only
  // through another call of schreibe.
  schreibe();
  ::setenv("MAVO_TESTDIENST", datei.c_str(), 1);
}

void Regie::schreibe() const {
  plattform::schreibeAtomar(datei, werte.dump());
}

fs::path Regie::protokoll() const {
  return werte.at("protokoll").get<std::string>();
}

std::vector<model::Json> Regie::eintraege(bool nurAnfragen) const {
  std::vector<model::Json> aus;
  std::ifstream f(protokoll());
  for (std::string zeile; std::getline(f, zeile);) {
    auto j = model::parse(zeile);
    if (!nurAnfragen || j.contains("methode")) aus.push_back(std::move(j));
  }
  return aus;
}

std::size_t Regie::anzahl(const std::string& methode, const std::string& pfad) const {
  std::size_t n = 0;
  for (const auto& e : eintraege())
    if (e.value("methode", "") == methode && e.value("pfad", "") == pfad) ++n;
  return n;
}

Dienst::Dienst() {
  // If the port never opens and the constructor throws, ~Dienst does not run, but the already
  // built member is still destroyed.
  prozess_.emplace(std::vector<std::string>{standin.string(), "serve"});
  // Generous: with thousands of titles a sanitizer build on a busy machine needs more than a minute.
  if (!mavo::test::nimmtAn("127.0.0.1", 7847))
    throw std::runtime_error("Der Ersatzdienst nimmt auf 127.0.0.1:7847 nichts an");
}

Dienst::~Dienst() {
  prozess_.reset();
}

void haengeEin(const fs::path& pfad, const std::string& groesse, bool nurLesen) {
  fs::create_directories(pfad);
  const std::string optionen = "size=" + groesse + ",mode=0755";
  unsigned long flaggen = MS_NOSUID | MS_NODEV | (nurLesen ? MS_RDONLY : 0);
  if (::mount("tmpfs", pfad.c_str(), "tmpfs", flaggen, optionen.c_str()) != 0)
    throw std::runtime_error("tmpfs auf " + pfad.string() + ": " + std::strerror(errno));
}

bool treibe(plattform::Warteschlange& schlange, plattform::VirtuelleUhr& uhr,
            const std::function<bool()>& fertig, std::chrono::seconds frist) {
  // Real time, not the virtual clock, so that jumps of the latter cannot use up the limit.
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (!fertig()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    schlange.arbeiteAb();
    // Checked again after draining the queue, so the virtual clock does not move past the moment
    // the condition came true.
    if (fertig()) break;
    // A timer three virtual seconds away is reached at once, without waiting. Only with no timer
    // pending does the loop wait in real time, at most 200 ms a round, so that the limit above is
    // checked again.
    if (auto termin = uhr.naechsterTermin()) {
      uhr.vorstellenBis(*termin);
    } else {
      // Work on the pool: wait for what it posts.
      schlange.laufeBis([&] { return fertig() || uhr.naechsterTermin().has_value(); },
                        std::chrono::milliseconds(200));
    }
  }
  return true;
}

}  // namespace mavo::einrichtung::test
