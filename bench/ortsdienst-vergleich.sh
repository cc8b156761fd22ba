#!/usr/bin/env bash
# The loopback server beside nginx as Debian ships it (python3 -m http.server where nginx cannot be had) on
# the same files, each on a free loopback port: requests per second for a small file with wrk -c 32,
# pass-through throughput of a large file with curl -r 0- and the server's CPU time per GiB passed (which a
# loaded machine sways less), and the server's peak memory while ffmpeg -c copy reads the large file through it.
# nginx runs as its users run it: Debian's nginx.conf (worker_processes auto, sendfile on, tcp_nopush on,
# keep-alive with nginx's own time-out), only the access log off and its own port, root and pid file. Our
# server answers one request per connection with Connection: close; the small-file rate is therefore also
# measured with nginx made to close each connection (wrk sends Connection: close), and every ratio names the
# peer's settings.
# After one warm-up round of each (the files then sit in the page cache) the peers take turns, the one that
# went first going second in the next round, and the medians count. Goals: pass-through not behind nginx with
# sendfile on, at no more CPU time per GiB (on loopback the kernel's TCP path bounds every server); the
# small-file rate at least nginx's when nginx too closes each connection (beside nginx with keep-alive,
# which has no goal); peak memory under 100 MB.
# Installs wrk and nginx-light when missing (only the benchmark needs them, so CI machines never get them).
# Settings: BUILD (build folder, build-bench), GROSS_GIB (size of the large file, 2), DAUER (wrk seconds, 5),
# RUNDEN (rounds after the warm-up, 5), JOBS (build jobs, 4).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
GROSS_GIB=${GROSS_GIB:-2}
DAUER=${DAUER:-5}
RUNDEN=${RUNDEN:-5}

bash scripts/setup
fehlend=()
for p in wrk nginx-light; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || fehlend+=("$p")
done
if [ ${#fehlend[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq >/dev/null || true
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${fehlend[@]}" >/dev/null ||
    echo "Nicht installiert: ${fehlend[*]}" >&2
fi
command -v wrk >/dev/null || { echo "wrk fehlt" >&2; exit 1; }

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAVO_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "${JOBS:-4}" --target ortsdienst_dienst >/dev/null
dienst="$BUILD/bench/ortsdienst_dienst"

daten="$BUILD/bench-daten"
mkdir -p "$daten"
[ -f "$daten/klein.bin" ] || head -c 1024 /dev/urandom >"$daten/klein.bin"
gross="$daten/gross-${GROSS_GIB}g.mov"
if [ ! -f "$gross" ]; then
  # Raw 720p frames (2vuy): 1,843,200 bytes each, so the size is quick to reach.
  bilder=$((GROSS_GIB * 1073741824 / 1843200))
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v "$bilder" \
    -c:v rawvideo -pix_fmt uyvy422 "$gross.tmp.mov"
  mv "$gross.tmp.mov" "$gross"
fi

arbeit=$(mktemp -d)
pids=()
aufraeumen() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$arbeit"
}
trap aufraeumen EXIT

# Waits (at most 10 s) until the command succeeds; fails otherwise.
warte() {
  for _ in $(seq 200); do "$@" 2>/dev/null && return 0; sleep 0.05; done
  echo "wartete vergeblich auf: $*" >&2
  return 1
}

# Our server on one file, in the background; sets url and pid.
starte_dienst() {
  "$dienst" "$1" >"$arbeit/url" &
  pid=$!
  pids+=("$pid")
  warte test -s "$arbeit/url"
  url=$(head -1 "$arbeit/url")
}

hwm() { awk '/VmHWM/ {print $2 / 1024}' "/proc/$1/status"; }

# The peer on a free loopback port (the system names one; nobody else takes it in the moment between).
peer_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if command -v nginx >/dev/null; then
  peer=nginx
  mkdir -p "$arbeit/nginx"
  # Debian's nginx.conf, less the user switch, its log files, TLS settings and the sites it includes.
  typen=
  [ -f /etc/nginx/mime.types ] && typen="include /etc/nginx/mime.types;"
  cat >"$arbeit/nginx/nginx.conf" <<KONF
daemon off;
worker_processes auto;
pid $arbeit/nginx/nginx.pid;
error_log stderr error;
events { worker_connections 768; }
http {
  sendfile on;
  tcp_nopush on;
  types_hash_max_size 2048;
  $typen
  default_type application/octet-stream;
  access_log off;
  gzip on;
  client_body_temp_path $arbeit/nginx;
  proxy_temp_path $arbeit/nginx;
  fastcgi_temp_path $arbeit/nginx;
  uwsgi_temp_path $arbeit/nginx;
  scgi_temp_path $arbeit/nginx;
  server { listen 127.0.0.1:$peer_port; root $(realpath "$daten"); }
}
KONF
  nginx -c "$arbeit/nginx/nginx.conf" -p "$arbeit/nginx" &
  peer_pid=$!
  peer_einstellungen="$(nginx -v 2>&1 | sed 's|.*nginx/|nginx |'), worker_processes auto ($(nproc)), sendfile on, tcp_nopush on, keep-alive (keepalive_timeout 75 s), access_log off"
  peer_ka="$peer mit keep-alive und sendfile on"
  peer_zu="$peer mit sendfile on, Connection: close vom Client"
  peer_sf="$peer mit sendfile on"
else
  peer="python3 -m http.server"
  python3 -m http.server "$peer_port" --bind 127.0.0.1 -d "$daten" >/dev/null 2>&1 &
  peer_pid=$!
  peer_einstellungen="$(python3 --version), HTTP/1.0 (eine Anfrage je Verbindung), liest und schreibt ohne sendfile"
  peer_ka="$peer"
  peer_zu="$peer mit Connection: close vom Client"
  peer_sf="$peer"
fi
pids+=("$peer_pid")
peer_url="http://127.0.0.1:$peer_port"
warte curl -sf -o /dev/null "$peer_url/klein.bin"
# nginx serves from its worker processes (a transfer from one of them); python from its one process.
peer_arbeiter=$(pgrep -d ' ' -P "$peer_pid" || true)
peer_arbeiter=${peer_arbeiter:-$peer_pid}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# "erreicht" or "VERFEHLT": whether A OP B holds.
urteil() { awk -v a="$1" -v b="$3" -v op="$2" 'BEGIN {ok = (op == ">=") ? a >= b : (op == "<=") ? a <= b : a < b; print ok ? "erreicht" : "VERFEHLT"}'; }
verhaeltnis() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b > 0) ? a / b : 0}'; }

# Runs the measurements named in $@ (shell functions printing one number) once as a warm-up, then RUNDEN
# rounds with the order turned each round; the values land in the arrays named like the functions.
abwechselnd() {
  local f runde
  for f in "$@"; do "$f" >/dev/null; eval "$f=()"; done
  for ((runde = 0; runde < RUNDEN; runde++)); do
    local folge=("$@")
    if ((runde % 2)); then folge=(); for f in "$@"; do folge=("$f" "${folge[@]}"); done; fi
    for f in "${folge[@]}"; do eval "$f+=(\"\$($f)\")"; done
  done
}

echo "Last: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Peer: $peer_einstellungen"
echo "== Anfragen je Sekunde, 1-KiB-Datei, wrk -c 32 -t 4 -d ${DAUER}s, Median aus $RUNDEN Runden"
starte_dienst "$daten/klein.bin"
rps() { wrk -c 32 -t 4 -d "${DAUER}s" "$@" | awk '/Requests\/sec/ {print $2}'; }
wir_klein() { rps "$url"; }
peer_klein() { rps "$peer_url/klein.bin"; }
peer_klein_zu() { rps -H 'Connection: close' "$peer_url/klein.bin"; }
abwechselnd wir_klein peer_klein peer_klein_zu
kill "$pid"
wk=$(median "${wir_klein[@]}"); pk=$(median "${peer_klein[@]}"); pz=$(median "${peer_klein_zu[@]}")
echo "ortsdienst (eine Anfrage je Verbindung): $wk"
echo "$peer_ka: $pk"
echo "$peer_zu: $pz"
echo "Verhältnis zu $peer_ka: $(verhaeltnis "$wk" "$pk") (kein Ziel: der Dienst beantwortet je Verbindung eine Anfrage)"
echo "Verhältnis zu $peer_zu: $(verhaeltnis "$wk" "$pz") (Ziel ≥ 1,0) $(urteil "$wk" ">=" "$pz")"

echo "== Durchreiche von $(du -h "$gross" | cut -f1), curl -r 0-, MB/s, Median aus $RUNDEN Runden"
starte_dienst "$gross"
gib=$(awk -v b="$(stat -c %s "$gross")" 'BEGIN {print b / 1073741824}')
# CPU time (user and system) of processes in ms.
takt=$(getconf CLK_TCK)
cpu_ms() { local p; for p in "$@"; do cat "/proc/$p/stat"; done | awk -v t="$takt" '{s += $14 + $15} END {print s * 1000 / t}'; }
# MB/s of one transfer; the CPU ms per GiB that the server's processes ($2, several separated by blanks)
# spent on it go to the file named by $3.
durchsatz() {
  local vorher
  # shellcheck disable=SC2086 # several pids
  vorher=$(cpu_ms $2)
  local tempo
  tempo=$(curl -sSf -r 0- -o /dev/null -w '%{speed_download}' "$1") ||
    { echo "Übertragung von $1 scheiterte" >&2; return 1; }
  awk -v t="$tempo" 'BEGIN {printf "%.0f\n", t / 1e6}'
  # shellcheck disable=SC2086
  awk -v a="$vorher" -v b="$(cpu_ms $2)" -v g="$gib" 'BEGIN {print (b - a) / g}' >>"$3"
}
wir_gross() { durchsatz "$url" "$pid" "$arbeit/wir-cpu"; }
peer_gross() { durchsatz "$peer_url/$(basename "$gross")" "$peer_arbeiter" "$arbeit/peer-cpu"; }
abwechselnd wir_gross peer_gross
wg=$(median "${wir_gross[@]}"); pg=$(median "${peer_gross[@]}")
# The warm-up's CPU time is left out.
wc=$(median $(tail -n +2 "$arbeit/wir-cpu")); pc=$(median $(tail -n +2 "$arbeit/peer-cpu"))
echo "ortsdienst: $wg MB/s (Runden: ${wir_gross[*]}), CPU $wc ms je GiB, Spitzenspeicher $(hwm "$pid") MB"
echo "$peer_sf: $pg MB/s (Runden: ${peer_gross[*]}), CPU $pc ms je GiB"
echo "Durchsatz: $(verhaeltnis "$wg" "$pg") × $peer_sf (Ziel ≥ 1,0) $(urteil "$wg" ">=" "$pg")"
echo "CPU-Zeit je GiB: $(verhaeltnis "$wc" "$pc") × $peer_sf (Ziel ≤ 1,0) $(urteil "$wc" "<=" "$pc")"

echo "== ffmpeg -c copy durch den Dienst"
ffmpeg -nostdin -v error -i "$url" -map 0 -c copy -f null - && echo "ffmpeg: fertig"
h=$(hwm "$pid")
echo "ortsdienst: Spitzenspeicher $h MB (Ziel < 100 MB) $(urteil "$h" "<" 100)"
kill "$pid"
echo "Last: $(cut -d' ' -f1-3 /proc/loadavg)"
