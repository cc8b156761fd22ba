// Xvfb, trayer, xdotool and import for the application's tests.
#include "XSitzung.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Einstellungen.hpp"
#include "support/Hilfen.hpp"
#include "support/QmlWarnungen.hpp"

extern char** environ;

namespace mavo::app::test {

namespace {

std::vector<std::string> mitUmgebung(const std::vector<std::string>& zusatz) {
  std::map<std::string, std::string> werte;
  std::vector<std::string> reihe;
  for (char** e = environ; *e; ++e) {
    std::string eintrag = *e;
    const auto gleich = eintrag.find('=');
    if (gleich == std::string::npos) continue;
    const auto name = eintrag.substr(0, gleich);
    if (!werte.contains(name)) reihe.push_back(name);
    werte[name] = eintrag;
  }
  for (const auto& eintrag : zusatz) {
    const auto name = eintrag.substr(0, eintrag.find('='));
    if (!werte.contains(name)) reihe.push_back(name);
    werte[name] = eintrag;
  }
  std::vector<std::string> aus;
  for (const auto& name : reihe) aus.push_back(werte[name]);
  return aus;
}

std::string suche(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  for (const char* ort : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string pfad = std::string(ort) + name;
    if (::access(pfad.c_str(), X_OK) == 0) return pfad;
  }
  return name;
}

pid_t starte(const std::vector<std::string>& argumente, const std::vector<std::string>& umgebung,
             int ausgabe) {
  std::vector<std::string> voll = argumente;
  voll[0] = suche(voll[0]);
  std::vector<char*> argv;
  for (auto& a : voll) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto env = mitUmgebung(umgebung);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  if (ausgabe >= 0) {
    posix_spawn_file_actions_adddup2(&aktionen, ausgabe, 1);
    posix_spawn_file_actions_adddup2(&aktionen, ausgabe, 2);
  } else {
    posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own: a test that fails leaves nothing behind when the group is ended.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &aktionen, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&aktionen);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error(voll[0] + " startet nicht: " + std::strerror(rc));
  return pid;
}

int statusAus(int roh) {
  return WIFEXITED(roh) ? WEXITSTATUS(roh) : 128 + WTERMSIG(roh);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* antwort = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = antwort ? antwort->atom : XCB_ATOM_NONE;
  std::free(antwort);
  return a;
}

}  // namespace

Kind::Kind(const std::vector<std::string>& argumente, const std::vector<std::string>& umgebung,
           const fs::path& ausgabe)
    : ausgabe_(ausgabe) {
  int fd = -1;
  if (!ausgabe.empty()) {
    fd = ::open(ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("kann " + ausgabe.string() + " nicht schreiben");
  }
  try {
    pid_ = starte(argumente, umgebung, fd);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    throw;
  }
  if (fd >= 0) ::close(fd);
}

Kind::~Kind() {
  if (pid_ > 0 && !status_) {
    ::kill(-pid_, SIGKILL);
    int roh;
    while (::waitpid(pid_, &roh, 0) < 0 && errno == EINTR) {
    }
  }
  if (!ausgabe_.empty() && fs::exists(ausgabe_)) {
    for (const auto& zeile : mavo::test::qmlWarnungen(mavo::test::liesDatei(ausgabe_)))
      ADD_FAILURE() << "QML-Warnung in der Ausgabe von " << ausgabe_.filename().string() << ": " << zeile;
  }
}

std::optional<int> Kind::warte(std::chrono::milliseconds frist) {
  if (status_) return status_;
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (true) {
    int roh = 0;
    const pid_t r = ::waitpid(pid_, &roh, WNOHANG);
    if (r == pid_) {
      status_ = statusAus(roh);
      // Whatever the child left in its group goes with it.
      ::kill(-pid_, SIGKILL);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= ende) return std::nullopt;
    ::usleep(20'000);
  }
}

int Kind::beende() {
  if (status_) return *status_;
  ::kill(pid_, SIGTERM);
  if (auto s = warte(std::chrono::seconds(10))) return *s;
  ::kill(-pid_, SIGKILL);
  return warte(std::chrono::seconds(10)).value_or(-1);
}

namespace {

// X servers guard their display numbers with lock files that name a process id, which a run in a
// process namespace of its own cannot check: one Xvfb there took another's display as stale and both
// ended badly. Our servers therefore take their numbers from a range of their own, each held with
// flock(2), which holds across namespaces.
constexpr int ersteAnzeige = 200;
constexpr int anzeigen = 800;

// The locked number and its lock's descriptor; the X lock file and socket of a number we hold belong to
// a server of ours that is gone.
std::pair<int, int> reserviereAnzeige() {
  static std::atomic<int> start{static_cast<int>(std::random_device{}() % anzeigen)};
  const int von = start.fetch_add(1);
  for (int i = 0; i < anzeigen; ++i) {
    const int n = ersteAnzeige + (von + i) % anzeigen;
    const auto name = "/tmp/mavo-anzeige-" + std::to_string(n) + ".lock";
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    const auto sperre = "/tmp/.X" + std::to_string(n) + "-lock";
    // A server of someone else's that this namespace can see: leave its number alone.
    if (::getpid() != 1) {
      std::string inhalt = mavo::test::liesDatei(sperre);
      const long pid = std::strtol(inhalt.c_str(), nullptr, 10);
      if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
        ::close(fd);
        continue;
      }
    }
    ::unlink(sperre.c_str());
    ::unlink(("/tmp/.X11-unix/X" + std::to_string(n)).c_str());
    return {n, fd};
  }
  throw std::runtime_error("keine freie Bildschirmnummer");
}

}  // namespace

XSitzung::XSitzung(bool mitTray) {
  static const std::string zufall = std::to_string(std::random_device{}());
  static int nummer = 0;
  ordner_ = mavo::test::frischerOrdner("xsitzung-" + zufall + "-" + std::to_string(++nummer));
  std::string fehler;
  for (int versuch = 0; versuch < 5 && display_.empty(); ++versuch) {
    const auto [n, sperre] = reserviereAnzeige();
    sperre_.setze(sperre);
    const auto log = ordner_ / ("xvfb-" + std::to_string(versuch) + ".log");
    if (auto genannt = starteXvfb(n, log)) {
      display_ = ":" + *genannt;
    } else {
      fehler += "Xvfb auf :" + std::to_string(n) + ": " + mavo::test::liesDatei(log) + "\n";
      xvfb_.reset();
      sperre_.setze(-1);
    }
  }
  if (display_.empty()) throw std::runtime_error("Xvfb nennt keinen Bildschirm:\n" + fehler);
  if (mitTray) {
    trayer_.emplace(std::vector<std::string>{"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                             "pixel", "--width", "100", "--heighttype", "pixel", "--height",
                                             "32", "--SetDockType", "false"},
                    std::vector<std::string>{umgebung()}, ordner_ / "trayer.log");
    // Ready once it owns the tray selection.
    const bool bereit = warteBis([&] {
      xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
      bool gehalten = false;
      if (!xcb_connection_has_error(c)) {
        auto* antwort = xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, atom(c, "_NET_SYSTEM_TRAY_S0")), nullptr);
        gehalten = antwort && antwort->owner != XCB_NONE;
        std::free(antwort);
      }
      xcb_disconnect(c);
      return gehalten;
    });
    if (!bereit) throw std::runtime_error("trayer hält den Systembereich nicht");
  }
}

XSitzung::~XSitzung() {
  trayer_.reset();
  if (xvfb_) xvfb_->beende();
}

void XSitzung::Sperre::setze(int neu) {
  if (fd >= 0) ::close(fd);
  fd = neu;
}

std::optional<std::string> XSitzung::starteXvfb(int anzeige, const fs::path& log) {
  // Xvfb names its display on the pipe once it is ready.
  int rohr[2];
  if (::pipe(rohr) != 0) throw std::runtime_error("pipe");
  {
    const int alt = rohr[1];
    rohr[1] = ::fcntl(alt, F_DUPFD, 10);
    ::close(alt);
  }
  ::fcntl(rohr[0], F_SETFD, FD_CLOEXEC);
  try {
    xvfb_.emplace(std::vector<std::string>{"Xvfb", ":" + std::to_string(anzeige), "-displayfd",
                                           std::to_string(rohr[1]), "-screen", "0", "1280x1024x24",
                                           "-nolisten", "tcp", "-noreset"},
                  std::vector<std::string>{}, log);
  } catch (...) {
    ::close(rohr[0]);
    ::close(rohr[1]);
    throw;
  }
  ::close(rohr[1]);
  std::string gelesen;
  pollfd p{rohr[0], POLLIN, 0};
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gelesen.find('\n') == std::string::npos && std::chrono::steady_clock::now() < ende) {
    if (::poll(&p, 1, 200) <= 0) continue;
    char puffer[32];
    const auto n = ::read(rohr[0], puffer, sizeof puffer);
    if (n <= 0) break;
    gelesen.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(rohr[0]);
  const auto zeilenende = gelesen.find('\n');
  if (zeilenende == std::string::npos) {
    xvfb_->beende();
    return std::nullopt;
  }
  return gelesen.substr(0, zeilenende);
}

int XSitzung::fuehreAus(const std::vector<std::string>& argumente, std::string* ausgabe,
                        std::chrono::milliseconds frist) const {
  const auto datei = ordner_ / "ausgabe.txt";
  int status;
  {
    Kind kind(argumente, {umgebung()}, datei);
    auto s = kind.warte(frist);
    status = s ? *s : -1;
  }
  if (ausgabe) *ausgabe = mavo::test::liesDatei(datei);
  return status;
}

std::string XSitzung::xdotool(const std::vector<std::string>& argumente, int* status) const {
  std::vector<std::string> befehl{"xdotool"};
  befehl.insert(befehl.end(), argumente.begin(), argumente.end());
  std::string ausgabe;
  const int s = fuehreAus(befehl, &ausgabe);
  if (status) *status = s;
  return ausgabe;
}

std::vector<std::string> XSitzung::hauptfenster() const {
  // Shown windows only: the tray menu's popup, once made, stays as an unmapped window under the
  // program's name.
  return sichtbare({"--name", "^Mavo Pro Server$"});
}

std::vector<std::string> XSitzung::sichtbareVon(pid_t pid) const {
  return sichtbare({"--pid", std::to_string(pid)});
}

std::vector<std::string> XSitzung::sichtbare(const std::vector<std::string>& suche) const {
  // A window that goes away while xdotool walks the tree ends the search with an X error (BadWindow) in
  // place of the list, as the program makes and drops a helper window at start: such a search is asked
  // again.
  std::vector<std::string> befehl{"search", "--onlyvisible"};
  befehl.insert(befehl.end(), suche.begin(), suche.end());
  std::vector<std::string> aus;
  for (int versuch = 0; versuch < 20; ++versuch) {
    int status = 0;
    std::istringstream zeilen(xdotool(befehl, &status));
    aus.clear();
    bool nurNummern = true;
    for (std::string z; std::getline(zeilen, z);) {
      if (z.empty()) continue;
      nurNummern =
          nurNummern && std::all_of(z.begin(), z.end(), [](unsigned char c) { return std::isdigit(c); });
      aus.push_back(z);
    }
    // Status 1 with no output is a search that found nothing.
    if (nurNummern && (status == 0 || aus.empty())) return aus;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return aus;
}

std::string XSitzung::groesse(const std::string& fenster) const {
  const auto text = xdotool({"getwindowgeometry", fenster});
  const auto stelle = text.find("Geometry: ");
  if (stelle == std::string::npos) return {};
  const auto ende = text.find('\n', stelle);
  return text.substr(stelle + 10, ende - stelle - 10);
}

QImage XSitzung::bildschirm() const {
  const auto datei = ordner_ / "bildschirm.png";
  fs::remove(datei);
  fuehreAus({"import", "-window", "root", datei.string()});
  return QImage(QString::fromStdString(datei.string()));
}

void XSitzung::schliesse(const std::string& fenster) const {
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    throw std::runtime_error("keine Verbindung zu " + display_);
  }
  xcb_client_message_event_t ereignis{};
  ereignis.response_type = XCB_CLIENT_MESSAGE;
  ereignis.format = 32;
  ereignis.window = static_cast<xcb_window_t>(std::stoul(fenster));
  ereignis.type = atom(c, "WM_PROTOCOLS");
  ereignis.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
  ereignis.data.data32[1] = XCB_CURRENT_TIME;
  // Checked, and its answer awaited: the server drops what a client sent just before it hung up when it sees
  // the hang-up first, so a bare send, flush and disconnect lost about one close in three.
  const auto pruefung = xcb_send_event_checked(c, 0, ereignis.window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&ereignis));
  xcb_generic_error_t* fehler = xcb_request_check(c, pruefung);
  const int code = fehler ? fehler->error_code : 0;
  std::free(fehler);
  xcb_disconnect(c);
  if (code != 0)
    throw std::runtime_error("WM_DELETE_WINDOW nicht zugestellt, X-Fehler " + std::to_string(code));
}

std::optional<std::pair<int, int>> XSitzung::traysymbol() const {
  // The embedded icon is the program's window inside trayer's panel.
  std::string baum;
  fuehreAus({"xwininfo", "-root", "-tree"}, &baum);
  std::istringstream zeilen(baum);
  for (std::string z; std::getline(zeilen, z);) {
    if (z.find("\"mavo-pro-server\": (\"mavo-pro-server\"") == std::string::npos) continue;
    // "  0x600006 "mavo-pro-server": (...)  22x30+0+0  +1257+993"
    const auto plus = z.rfind(" +");
    if (plus == std::string::npos) continue;
    int breite = 0, hoehe = 0, ax = 0, ay = 0;
    if (std::sscanf(z.c_str() + z.rfind(')') + 1, " %dx%d", &breite, &hoehe) != 2) continue;
    if (std::sscanf(z.c_str() + plus + 1, "+%d+%d", &ax, &ay) != 2) continue;
    // The embedded icon lies inside the panel, not at the top left corner of the screen.
    if (ax == 0 && ay == 0) continue;
    return std::pair{ax + breite / 2, ay + hoehe / 2};
  }
  return std::nullopt;
}

std::int64_t pixelInFarbe(const QImage& bild, QRgb farbe, int toleranz) {
  std::int64_t anzahl = 0;
  const QImage b = bild.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < b.height(); ++y) {
    const auto* zeile = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < b.width(); ++x) {
      const QRgb p = zeile[x];
      if (std::abs(qRed(p) - qRed(farbe)) <= toleranz && std::abs(qGreen(p) - qGreen(farbe)) <= toleranz &&
          std::abs(qBlue(p) - qBlue(farbe)) <= toleranz)
        ++anzahl;
    }
  }
  return anzahl;
}

namespace {

// Read from a store that holds nothing, in this process's palette, which is the program's (both are a
// QApplication on the same X server).
QRgb ohneGespeicherteErscheinung(QColor (ui::Einstellungen::*farbe)() const) {
  plattform::Voreinstellungen leer(mavo::test::frischerOrdner("systemerscheinung") / "defaults.json");
  return (ui::Einstellungen(leer).*farbe)().rgb();
}

}  // namespace

QRgb gruen() {
  static const QRgb farbe = ohneGespeicherteErscheinung(&ui::Einstellungen::gruen);
  return farbe;
}

QRgb orange() {
  static const QRgb farbe = ohneGespeicherteErscheinung(&ui::Einstellungen::orange);
  return farbe;
}

}  // namespace mavo::app::test
