// mavo-startzeit NAME PROGRAM [ARG...]: starts the program and prints the microseconds from its exec to the
// mapping of its first top-level window named exactly NAME (WM_NAME or _NET_WM_NAME), and beside them the CPU
// time the program spent until then in microseconds (all its threads and the children it has waited for,
// what perf's task-clock counts), then ends it. The X server's map notifications are read as they come, so
// the figure is not rounded to a polling interval (xdotool search --sync looks every 0.5 s). Gives up after
// 30 s, or when the program ends before.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t r = a ? a->atom : XCB_ATOM_NONE;
  std::free(a);
  return r;
}

std::string eigenschaft(xcb_connection_t* c, xcb_window_t fenster, xcb_atom_t name) {
  auto* a = xcb_get_property_reply(c, xcb_get_property(c, 0, fenster, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr);
  std::string text;
  if (a) text.assign(static_cast<const char*>(xcb_get_property_value(a)), xcb_get_property_value_length(a));
  std::free(a);
  return text;
}

// CPU time of a running process in microseconds: its own threads (the process's CPU clock, exact), and the
// children it has waited for (/proc, in clock ticks).
long long cpuMikros(pid_t pid) {
  long long mikros = 0;
  clockid_t uhr{};
  timespec t{};
  if (clock_getcpuclockid(pid, &uhr) == 0 && clock_gettime(uhr, &t) == 0)
    mikros = static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
  std::ifstream datei("/proc/" + std::to_string(pid) + "/stat");
  const std::string zeile((std::istreambuf_iterator<char>(datei)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold blanks, start behind its closing parenthesis: state is
  // the third field, cutime and cstime the 16th and 17th.
  const auto ende = zeile.rfind(')');
  if (ende == std::string::npos) return mikros;
  std::istringstream felder(zeile.substr(ende + 2));
  std::string feld;
  long long kinder = 0;
  for (int nr = 3; felder >> feld && nr <= 17; ++nr)
    if (nr == 16 || nr == 17) kinder += std::atoll(feld.c_str());
  return mikros + kinder * 1'000'000 / sysconf(_SC_CLK_TCK);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "mavo-startzeit NAME PROGRAMM [ARGUMENT...]\n");
    return 2;
  }
  const std::string gesucht = argv[1];
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "mavo-startzeit: kein X-Server\n");
    return 2;
  }
  const xcb_window_t wurzel = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t maske = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, wurzel, XCB_CW_EVENT_MASK, &maske);
  const xcb_atom_t wmName = XCB_ATOM_WM_NAME;
  const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
  xcb_flush(c);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::fprintf(stderr, "mavo-startzeit: %s startet nicht\n", argv[2]);
    return 2;
  }
  int status = 0;
  const auto frist = start + std::chrono::seconds(30);
  pollfd lauschen{xcb_get_file_descriptor(c), POLLIN, 0};
  while (!xcb_connection_has_error(c)) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      const bool map = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
      const xcb_window_t fenster = map ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
      std::free(e);
      if (!map) continue;
      if (eigenschaft(c, fenster, wmName) != gesucht && eigenschaft(c, fenster, netName) != gesucht) continue;
      const auto dauer = std::chrono::steady_clock::now() - start;
      const long long cpu = cpuMikros(pid);
      std::printf("%lld %lld\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(dauer).count()), cpu);
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      xcb_disconnect(c);
      return 0;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "mavo-startzeit: %s endete vor seinem Fenster\n", argv[2]);
      return 1;
    }
    const auto rest =
        std::chrono::duration_cast<std::chrono::milliseconds>(frist - std::chrono::steady_clock::now()).count();
    if (rest <= 0) {
      std::fprintf(stderr, "mavo-startzeit: kein Fenster \"%s\" in 30 s\n", gesucht.c_str());
      break;
    }
    // Wakes at least every 100 ms to see whether the program still runs.
    poll(&lauschen, 1, static_cast<int>(std::min<long long>(rest, 100)));
  }
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  return 1;
}
