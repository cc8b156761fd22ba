#!/usr/bin/env bash
# The packager beside `ffmpeg -i F -c copy -f hls -hls_segment_type fmp4 -hls_time 6` on a 10-minute 1080p
# H.264 + AC-3 Matroska file: CPU time and peak memory of all segments, time to the first segment and to a
# segment in the middle (for ffmpeg: 6 s cut from the start, and from 300 s on); prints figures and ratios.
# Usage: bench/umpacker-vergleich.sh   (BUILD=folder to use another build folder)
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

arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT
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

read -r unsCPU unsRSS < <(messe "$bau/tools/hls_pack" "$film" "$arbeit/wir")
mkdir -p "$arbeit/ff"
read -r ffCPU ffRSS < <(messe ffmpeg -nostdin -v error -i "$film" -c copy -f hls -hls_segment_type fmp4 -hls_time 6 \
  -hls_playlist_type vod "$arbeit/ff/media.m3u8")
rm -rf "$arbeit/ff"; mkdir -p "$arbeit/ff"
ffErstes=$(wand ffmpeg -nostdin -v error -i "$film" -c copy -t 6 -f hls -hls_segment_type fmp4 -hls_time 6 \
  "$arbeit/ff/a.m3u8")
ffMitte=$(wand ffmpeg -nostdin -v error -ss 300 -i "$film" -c copy -t 6 -f hls -hls_segment_type fmp4 -hls_time 6 \
  "$arbeit/ff/b.m3u8")

verhaeltnis() { python3 -c "print(f'{$2/$1:.1f}x' if $1 > 0 else '-')"; }
printf '%-28s %12s %12s %8s\n' "" "Packager" "ffmpeg" "Vorteil"
printf '%-28s %12s %12s %8s\n' "CPU-Zeit alle Segmente (s)" "$unsCPU" "$ffCPU" "$(verhaeltnis "$unsCPU" "$ffCPU")"
printf '%-28s %12s %12s %8s\n' "Spitzenspeicher (KiB)" "$unsRSS" "$ffRSS" "$(verhaeltnis "$unsRSS" "$ffRSS")"
printf '%-28s %12.1f %12s %8s\n' "bis erstes Segment (ms)" "$erstes" "$ffErstes" "$(verhaeltnis "$erstes" "$ffErstes")"
printf '%-28s %12.1f %12s %8s\n' "bis Segment in der Mitte (ms)" "$mitte" "$ffMitte" "$(verhaeltnis "$mitte" "$ffMitte")"
