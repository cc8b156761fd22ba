// Tests against a real Secret Service: the test program runs itself again under dbus-run-session with a
// gnome-keyring of its own (or with no Secret Service at all), in a fresh HOME, so that no test ever reaches
// the keyring of whoever runs the tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mavo::quellen::test {

// Whether this process is such an inner run ("mit" a keyring, "ohne" one), else the empty text.
std::string innererLauf();

// Runs the tests matching `filter` in a child of this program, with HOME and the XDG folders below `heim`.
// `mitSchluesselring`: under dbus-run-session, where the child starts an unlocked gnome-keyring first;
// otherwise with a session bus address where nothing listens (unless `umgebung` names one), so there is no
// Secret Service. `umgebung` adds variables. Returns the exit code; `ausgabe` gets the
// child's output.
int laufeInnen(const std::string& filter, const std::filesystem::path& heim, bool mitSchluesselring,
               std::string& ausgabe, const std::map<std::string, std::string>& umgebung = {});

// In an inner run with a keyring: starts gnome-keyring-daemon, unlocked, once per process.
void starteSchluesselring();

// Runs a program with an argument vector; its output (stdout and stderr) goes to `ausgabe`.
int fuehreAusMitEingabe(const std::vector<std::string>& argumente, const std::string& eingabe,
                        std::string* ausgabe = nullptr);

}  // namespace mavo::quellen::test
