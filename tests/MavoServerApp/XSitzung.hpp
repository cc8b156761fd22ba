// What the application's tests run it in: an X server of their own (Xvfb, 1280×1024, no window manager, so
// a window's frame is its content), optionally with a tray host (trayer); the program itself as a child
// with its standard error in a file; xdotool and ImageMagick's import against that server.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/Warten.hpp"

namespace mavo::app::test {

namespace fs = std::filesystem;

inline const fs::path programm = MAVO_PROGRAMM;

// A child process with extra environment entries ("NAME=wert" over the inherited ones), standard output
// and error into a file (or /dev/null). Killed and reaped when it goes; a QML warning in its output then
// fails the test that ran it.
class Kind {
 public:
  Kind(const std::vector<std::string>& argumente, const std::vector<std::string>& umgebung = {},
       const fs::path& ausgabe = {});
  ~Kind();
  Kind(const Kind&) = delete;
  Kind& operator=(const Kind&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once it ended within `frist` (128 + n after signal n); none while it still runs.
  std::optional<int> warte(std::chrono::milliseconds frist);
  // SIGTERM, then the exit status (SIGKILL after 10 s).
  int beende();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  fs::path ausgabe_;
};

class XSitzung {
 public:
  // Throws when Xvfb (or trayer) cannot be started.
  explicit XSitzung(bool mitTray = false);
  ~XSitzung();
  XSitzung(const XSitzung&) = delete;
  XSitzung& operator=(const XSitzung&) = delete;

  // ":n".
  const std::string& display() const { return display_; }
  // "DISPLAY=:n".
  std::string umgebung() const { return "DISPLAY=" + display_; }

  // Runs a program against this server; its exit status, its standard output in `ausgabe`. Killed after
  // `frist`.
  int fuehreAus(const std::vector<std::string>& argumente, std::string* ausgabe = nullptr,
                std::chrono::milliseconds frist = std::chrono::seconds(30)) const;
  // xdotool with these arguments; its output.
  std::string xdotool(const std::vector<std::string>& argumente, int* status = nullptr) const;
  // The ids of the windows named exactly "Mavo Pro Server" now (no waiting).
  std::vector<std::string> hauptfenster() const;
  // The ids of every shown window of a process: main window, tray icon, menus.
  std::vector<std::string> sichtbareVon(pid_t pid) const;
  // Waits up to `frist` until `bedingung` holds; whether it does.
  template <class F>
  static bool warteBis(F bedingung, std::chrono::milliseconds frist = mavo::test::geduld);
  // "WIDTHxHEIGHT" of a window, or empty.
  std::string groesse(const std::string& fenster) const;
  // The whole screen as a picture (import -window root).
  QImage bildschirm() const;
  // Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW).
  void schliesse(const std::string& fenster) const;
  // The tray host's icon area: the middle of its first embedded icon; none without one.
  std::optional<std::pair<int, int>> traysymbol() const;

 private:
  // The shown windows xdotool's search finds with these criteria.
  std::vector<std::string> sichtbare(const std::vector<std::string>& suche) const;
  // Starts Xvfb on display `anzeige`; the number it names once ready, or none when it ended before.
  std::optional<std::string> starteXvfb(int anzeige, const fs::path& log);

  // The flock on this session's display number, let go after Xvfb has ended (members go in reverse order),
  // also when the constructor throws.
  struct Sperre {
    int fd = -1;
    Sperre() = default;
    Sperre(const Sperre&) = delete;
    Sperre& operator=(const Sperre&) = delete;
    ~Sperre() { setze(-1); }
    void setze(int neu);
  };

  Sperre sperre_;
  std::optional<Kind> xvfb_;
  std::optional<Kind> trayer_;
  std::string display_;
  fs::path ordner_;
};

template <class F>
bool XSitzung::warteBis(F bedingung, std::chrono::milliseconds frist) {
  // A look at the screen takes a grab of it: a tenth of a second between looks.
  return mavo::test::bisGilt(
      bedingung, [] { ::usleep(100'000); }, frist);
}

// How many pixels of the picture lie within `toleranz` (per channel) of the colour.
std::int64_t pixelInFarbe(const QImage& bild, QRgb farbe, int toleranz = 12);

// The status dot's green and orange as the program draws them with no stored appearance: the system
// colours in the shade that stands out from the platform's palette.
QRgb gruen();
QRgb orange();

}  // namespace mavo::app::test
