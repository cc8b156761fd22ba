#!/usr/bin/env bash
# The loopback server beside nginx (python3 -m http.server where nginx cannot be had) on the same files, each on
# its own loopback port: requests per second for a small file with wrk -c 32, pass-through throughput of a large
# file, and the server's peak memory while ffmpeg -c copy reads a 2 GiB file through it.
# Installs wrk and nginx-light when missing (only the benchmark needs them, so CI machines never get them).
# Settings: BUILD (build folder, build-bench), GROSS_GIB (size of the large file, 2), DAUER (wrk seconds, 5).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
GROSS_GIB=${GROSS_GIB:-2}
DAUER=${DAUER:-5}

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

# Our server on one file; prints its address and pid.
starte_dienst() {
  "$dienst" "$1" >"$arbeit/url" &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do [ -s "$arbeit/url" ] && break; sleep 0.05; done
  echo "$(head -1 "$arbeit/url") $pid"
}

hwm() { awk '/VmHWM/ {print $2 " kB"}' "/proc/$1/status"; }

# The peer on another loopback port, serving the data folder.
peer_port=18437
if command -v nginx >/dev/null; then
  peer=nginx
  mkdir -p "$arbeit/nginx"
  cat >"$arbeit/nginx/nginx.conf" <<KONF
daemon off;
worker_processes 1;
pid $arbeit/nginx/nginx.pid;
error_log stderr error;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $arbeit/nginx;
  proxy_temp_path $arbeit/nginx;
  fastcgi_temp_path $arbeit/nginx;
  uwsgi_temp_path $arbeit/nginx;
  scgi_temp_path $arbeit/nginx;
  server { listen 127.0.0.1:$peer_port; root $(realpath "$daten"); }
}
KONF
  nginx -c "$arbeit/nginx/nginx.conf" -p "$arbeit/nginx" &
else
  peer="python3 -m http.server"
  python3 -m http.server "$peer_port" --bind 127.0.0.1 -d "$daten" >/dev/null 2>&1 &
fi
peer_pid=$!
pids+=("$peer_pid")
sleep 1
peer_url="http://127.0.0.1:$peer_port"

rps() { wrk -c 32 -t 4 -d "${DAUER}s" "$@" | awk '/Requests\/sec/ {print $2}'; }

echo "== Anfragen je Sekunde, 1-KiB-Datei, wrk -c 32 -t 4 -d ${DAUER}s"
read -r url pid < <(starte_dienst "$daten/klein.bin")
echo "ortsdienst (Connection: close):     $(rps "$url")"
echo "$peer (keep-alive):          $(rps "$peer_url/klein.bin")"
echo "$peer (Connection: close):   $(rps -H 'Connection: close' "$peer_url/klein.bin")"
kill "$pid"

echo "== Durchreiche von $(du -h "$gross" | cut -f1), curl -r 0-"
read -r url pid < <(starte_dienst "$gross")
durchsatz() { curl -s -r 0- -o /dev/null -w '%{speed_download}' "$1" | awk '{printf "%.0f MB/s", $1 / 1e6}'; }
echo "ortsdienst: $(durchsatz "$url"), Spitzenspeicher $(hwm "$pid")"
echo "$peer: $(durchsatz "$peer_url/$(basename "$gross")")"

echo "== ffmpeg -c copy durch den Dienst"
ffmpeg -nostdin -v error -i "$url" -map 0 -c copy -f null - && echo "ffmpeg: fertig"
echo "ortsdienst: Spitzenspeicher $(hwm "$pid") (Ziel: unter 100 MB)"
kill "$pid"
