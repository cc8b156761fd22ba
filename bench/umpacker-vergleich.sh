#!/usr/bin/env bash
# The packager beside `ffmpeg -i F -c copy -f hls -hls_segment_type fmp4 -hls_time 6 -hls_playlist_type vod`
# (ffmpeg as its users run it for a VOD playlist, with its own default threads) on a 10-minute 1080p H.264 +
# AC-3 Matroska file: CPU time and peak memory of all segments, time to the first segment and to a segment in
# the middle (for ffmpeg: 6 s cut from the start, and from 300 s on); prints figures and ratios.
# Both write into the same folder, on tmpfs by default (/dev/shm): the loopback server serves its segments
# from memory, and a disk would charge its write-back to whichever of the two waits for it. AUSGABE names
# another folder (a disk's, say), which then holds both outputs alike; the output says which kind it is.
# After a warm-up run of each the two take turns, the one that went first going second in the next round,
# and the medians count. Goals: CPU time at most 0.7× and peak memory at most 0.5× ffmpeg's.
# Every run must end well, and the packager's must write what the source holds, judged as the tests judge
# hls_pack: every segment its playlist names, none empty, and (after the warm-up) the init segment with all of
# them decodes to as many pictures as the source, with sound. Anything else prints GESCHEITERT with the reason
# and ends with status 1, before any figure.
# Usage: bench/umpacker-vergleich.sh   (BUILD=folder to use another build folder; RUNDEN, 3; AUSGABE, a
#        folder made under /dev/shm; JOBS, build jobs, 4)
set -euo pipefail
cd "$(dirname "$0")/.."
bau=${BUILD:-build-bench}

if [ -n "${AUSGABE:-}" ]; then
  mkdir -p "$AUSGABE"
  arbeit=$(mktemp -d -p "$AUSGABE")
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
  arbeit=$(mktemp -d -p /dev/shm)
else
  arbeit=$(mktemp -d)
fi
trap 'rm -rf "$arbeit"' EXIT
ausgabeart=$(stat -f -c %T "$arbeit")

# A run that fails makes every figure meaningless: the comparison ends here, failed, with the reason and the
# end of what the failed command said.
scheitere() {
  echo "GESCHEITERT: $1"
  if [ -n "${2:-}" ] && [ -s "$2" ]; then tail -n 20 "$2" | sed 's/^/  /'; fi
  exit 1
}
# How a command ended, from its exit status (a signal's as 128 + its number, as time and bash give it).
ende() {
  if (($2 > 128)); then echo "$(basename "$1") endete durch das Signal $(($2 - 128))."; else
    echo "$(basename "$1") endete mit Status $2."; fi
}

cmake -S . -B "$bau" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAVO_BENCH=ON >"$arbeit/bau" 2>&1 ||
  scheitere "$(ende cmake $?)" "$arbeit/bau"
cmake --build "$bau" -j "${JOBS:-4}" --target hls_pack UmpackerBench >"$arbeit/bau" 2>&1 ||
  scheitere "Der Bau: $(ende cmake $?)" "$arbeit/bau"

# Makes the film (once) and measures the time to the first and to a middle segment.
"$bau/bench/UmpackerBench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true >"$arbeit/umpacker.json" 2>"$arbeit/umpacker.log" ||
  scheitere "$(ende UmpackerBench $?)" "$arbeit/umpacker.log"
film="$bau/benchdaten/umpacker-1080p-h264-ac3.mkv"
# The median of a measurement in ms; empty when it is not there or failed.
gemessen() {
  python3 -c "import json, sys
try:
    b = json.load(open(sys.argv[1]))['benchmarks']
    print([x['real_time'] for x in b if x['name'] == sys.argv[2] + '_median' and not x.get('error_occurred')][0])
except Exception:
    pass" "$arbeit/umpacker.json" "$1"
}
erstes=$(gemessen ErstesSegment)
mitte=$(gemessen MittleresSegment)
[ -n "$erstes" ] && [ -n "$mitte" ] || scheitere "UmpackerBench lieferte keine Zeiten." "$arbeit/umpacker.log"

# CPU seconds (user + system) and peak resident memory in KiB of one command, into `cpu` and `rss`. A command
# that fails or dies fails the comparison (time then writes a line of its own before the figures).
messe() {
  local status=0
  /usr/bin/time -f '%U %S %M' -o "$arbeit/zeit" "$@" >"$arbeit/meldungen" 2>&1 || status=$?
  ((status == 0)) || scheitere "$(ende "$1" "$status")" "$arbeit/meldungen"
  read -r cpu rss < <(awk 'END {printf "%.2f %d\n", $1 + $2, $3}' "$arbeit/zeit")
}
# Wall time in ms of one command, into `ms`; one that fails fails the comparison.
wand() {
  local a b status=0
  a=$(date +%s%N)
  "$@" >"$arbeit/meldungen" 2>&1 || status=$?
  b=$(date +%s%N)
  ((status == 0)) || scheitere "$(ende "$1" "$status")" "$arbeit/meldungen"
  ms=$(((b - a) / 1000000))
}

# Pictures of the first video stream and frames of the first audio stream that ffprobe decodes.
rahmen() {
  ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames -of csv=p=0 "$1" 2>&1 |
    awk -F, '$1 == "video" && !b {b = $2} $1 == "audio" && !t {t = $2} END {print b + 0, t + 0}'
}
# What hls_pack wrote: every segment its media playlist names is there with bytes in it; with `ganz` also the
# init segment and all of them, in the playlist's order, decode to every picture of the source, with sound.
pruefe() {
  local name n=0 teile="$arbeit/wir/init.mp4" bilder toene
  [ -s "$arbeit/wir/media.m3u8" ] || scheitere "hls_pack schrieb keine Wiedergabeliste."
  [ -s "$arbeit/wir/init.mp4" ] || scheitere "hls_pack schrieb kein Init-Segment."
  while IFS= read -r name; do
    case $name in '' | '#'*) continue ;; esac
    [[ $name =~ ^[A-Za-z0-9._-]+$ ]] || scheitere "Die Wiedergabeliste nennt ein unerwartetes Segment: $name"
    [ -s "$arbeit/wir/$name" ] || scheitere "hls_pack schrieb das Segment $name nicht oder leer."
    teile+="|$arbeit/wir/$name"
    n=$((n + 1))
  done <"$arbeit/wir/media.m3u8"
  ((n > 0)) || scheitere "Die Wiedergabeliste von hls_pack nennt kein Segment."
  [ "${1:-}" = ganz ] || return 0
  read -r bilder toene < <(rahmen "concat:$teile")
  ((bilder == quellbilder)) || scheitere "Die Segmente von hls_pack tragen $bilder Bilder, die Quelle $quellbilder."
  ((toene > 0)) || scheitere "Die Segmente von hls_pack tragen keinen Ton."
  echo "Geprüft: die $n Segmente von hls_pack tragen alle $bilder Bilder der Quelle und Ton."
}
read -r quellbilder _ < <(rahmen "$film")
((quellbilder > 0)) || scheitere "ffprobe las keine Bilder aus $film."

wir() {
  rm -rf "$arbeit/wir"
  messe "$bau/tools/hls_pack" "$film" "$arbeit/wir"
  pruefe "$@"
}
ff() {
  rm -rf "$arbeit/ff"; mkdir -p "$arbeit/ff"
  messe ffmpeg -nostdin -v error -i "$film" -c copy -f hls -hls_segment_type fmp4 -hls_time 6 \
    -hls_playlist_type vod "$arbeit/ff/media.m3u8"
}
ffErstesMessen() {
  rm -rf "$arbeit/ff"; mkdir -p "$arbeit/ff"
  wand ffmpeg -nostdin -v error -i "$film" -c copy -t 6 -f hls -hls_segment_type fmp4 -hls_time 6 "$arbeit/ff/a.m3u8"
}
ffMitteMessen() {
  rm -rf "$arbeit/ff"; mkdir -p "$arbeit/ff"
  wand ffmpeg -nostdin -v error -ss 300 -i "$film" -c copy -t 6 -f hls -hls_segment_type fmp4 -hls_time 6 \
    "$arbeit/ff/b.m3u8"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "Last: $(cut -d' ' -f1-3 /proc/loadavg)"
ffmpeg_einstellungen="$(ffmpeg -version | awk 'NR == 1 {print $1, $3}'), -c copy -f hls -hls_segment_type fmp4 -hls_time 6 -hls_playlist_type vod"
echo "Peer: $ffmpeg_einstellungen"
echo "Beide schreiben nach: $arbeit ($ausgabeart)"
wir ganz; ff
unsCPUs=() unsRSSs=() ffCPUs=() ffRSSs=() ffErste=() ffMitten=()
for ((runde = 0; runde < ${RUNDEN:-3}; runde++)); do
  if ((runde % 2)); then
    ff; ffCPUs+=("$cpu"); ffRSSs+=("$rss")
    wir; unsCPUs+=("$cpu"); unsRSSs+=("$rss")
  else
    wir; unsCPUs+=("$cpu"); unsRSSs+=("$rss")
    ff; ffCPUs+=("$cpu"); ffRSSs+=("$rss")
  fi
  ffErstesMessen; ffErste+=("$ms")
  ffMitteMessen; ffMitten+=("$ms")
done
unsCPU=$(median "${unsCPUs[@]}"); unsRSS=$(median "${unsRSSs[@]}")
ffCPU=$(median "${ffCPUs[@]}"); ffRSS=$(median "${ffRSSs[@]}")
ffErstes=$(median "${ffErste[@]}"); ffMitte=$(median "${ffMitten[@]}")

verhaeltnis() { python3 -c "print(f'{$2/$1:.1f}x' if $1 > 0 else '-')"; }
printf '%-28s %12s %12s %8s\n' "" "Packager" "ffmpeg" "Vorteil"
printf '%-28s %12s %12s %8s\n' "CPU-Zeit alle Segmente (s)" "$unsCPU" "$ffCPU" "$(verhaeltnis "$unsCPU" "$ffCPU")"
printf '%-28s %12s %12s %8s\n' "Spitzenspeicher (KiB)" "$unsRSS" "$ffRSS" "$(verhaeltnis "$unsRSS" "$ffRSS")"
printf '%-28s %12.1f %12s %8s\n' "bis erstes Segment (ms)" "$erstes" "$ffErstes" "$(verhaeltnis "$erstes" "$ffErstes")"
printf '%-28s %12.1f %12s %8s\n' "bis Segment in der Mitte (ms)" "$mitte" "$ffMitte" "$(verhaeltnis "$mitte" "$ffMitte")"
echo "Bis zum Segment: der Packager im laufenden Prozess ab dem Öffnen der Datei, ffmpeg als eigener Prozess mit"
echo "seinem Start (-t 6, in der Mitte -ss 300 -t 6); kein Ziel."
ziel() { python3 -c "a, b, g = $1, $2, $3; print(f'{a / b:.2f}× ffmpeg (Ziel ≤ {g}×): ' + ('erreicht' if a <= g * b else 'VERFEHLT'))"; }
echo "Verhältnisse zu $ffmpeg_einstellungen, beide in einen Ordner auf $ausgabeart:"
echo "CPU-Zeit: $(ziel "$unsCPU" "$ffCPU" 0.7)"
echo "Spitzenspeicher: $(ziel "$unsRSS" "$ffRSS" 0.5)"
echo "Last: $(cut -d' ' -f1-3 /proc/loadavg)"
