// The stand-in started as the library service's program ("mavo-server"): its commands "init" and "serve",
// steered by a JSON file that the test names in the environment variable MAVO_TESTDIENST:
//
//   {"protokoll": "/pfad/anfragen.jsonl",   each request and each init as one JSON line
//    "init": {"ausgabe": "kaputt\n", "status": 1, "dauer": 5000},   what init prints, returns, waits (ms)
//    "anzahl": 12, "volumes": ["Testplatte"],                        what GET /api/library reports
//    "gesperrt": ["/run/media/ich/Testplatte"],  written as zugang.json (time: now) at every request
//    "stumm": true,                              every request is logged and its connection closed
//    "stillNachAenderung": 3,                    so are the next 3 after a folder change (-1: all)
//    "regeln": [ ... ]}                          scripted answers, as for the program's --skript
//
// The file is read again at every request, so a test may change it while the service runs. Keys go only to
// the log file named here; the service writes nothing else but its library marker and zugang.json.
#pragma once

namespace mavo::test {

// The environment variable naming the steering file.
inline constexpr const char* testdienstVariable = "MAVO_TESTDIENST";

// Whether the command line is one of the service's commands.
bool istDienstbefehl(int argc, char** argv);

// Runs it and returns the exit status. "init --name N --volume P" writes P/.mavo/library.json; "serve"
// answers on 127.0.0.1:7847 until SIGTERM or SIGINT.
int fuehreDienstbefehlAus(int argc, char** argv);

}  // namespace mavo::test
