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
# Usage: bench/umpacker-vergleich.sh   (BUILD=folder to use another build folder; RUNDEN, 3; AUSGABE, a
#        folder made under /dev/shm; JOBS, build jobs, 4)
set -euo pipefail
cd "$(dirname "$0")/.."
bau=${BUILD:-build-bench}
cmake -S . -B "$bau" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAVO_BENCH=ON >/dev/null
cmake --build "$bau" -j "${JOBS:-4}" --target hls_pack UmpackerBench >/dev/null

# Makes the film (once) and measures the time to the first and to a middle segment.
json=$("$bau/bench/UmpackerBench" --benchmark_format=json --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null)
film="$bau/benchdaten/umpacker-1080p-h264-ac3.mkv"
median() { echo "$json" | python3 -c "import json,sys; b=json.load(sys.stdin)['benchmarks']; \
print([x['real_time'] for x in b if x['name']=='$1_median'][0])"; }
erstes=$(median ErstesSegment)
mitte=$(median MittleresSegment)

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
# CPU seconds (user + system) and peak resident memory in KiB of one command.
messe() {
  /usr/bin/time -f '%U %S %M' -o "$arbeit/zeit" "$@" >/dev/null 2>&1
  awk '{printf "%.2f %d\n", $1 + $2, $3}' "$arbeit/zeit"
}
wand() {
  local a b
  a=$(date +%s%N); "$@" >/dev/null 2>&1; b=$(date +%s%N)
  echo $(( (b - a) / 1000000 ))
}

wir() { rm -rf "$arbeit/wir"; messe "$bau/tools/hls_pack" "$film" "$arbeit/wir"; }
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
wir >/dev/null; ff >/dev/null
unsCPUs=() unsRSSs=() ffCPUs=() ffRSSs=() ffErste=() ffMitten=()
for ((runde = 0; runde < ${RUNDEN:-3}; runde++)); do
  if ((runde % 2)); then
    read -r c r < <(ff); ffCPUs+=("$c"); ffRSSs+=("$r")
    read -r c r < <(wir); unsCPUs+=("$c"); unsRSSs+=("$r")
  else
    read -r c r < <(wir); unsCPUs+=("$c"); unsRSSs+=("$r")
    read -r c r < <(ff); ffCPUs+=("$c"); ffRSSs+=("$r")
  fi
  ffErste+=("$(ffErstesMessen)"); ffMitten+=("$(ffMitteMessen)")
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
