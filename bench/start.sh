#!/usr/bin/env bash
# Start-up time of mavo-pro-server: from exec to its window "Mavo Pro Server" being mapped, beside the peer
# mavo-start-peer (a minimal Qt Quick window program drawn through OpenGL like the application), both under
# Xvfb on two cores, with an empty home; beside the wall time the CPU time each spent until its window was
# mapped (all threads and waited-for children, as perf's task-clock counts it), which shows the work that
# the wall time hides behind waits and parallel threads. Goal (wall time): below 500 ms, and at most 1.5
# times the peer; the CPU time has no goal.
#
#   bench/start.sh [BUILD [RUNS]]      BUILD: a build folder configured with -DMAVO_BENCH=ON (default
#                                      build-bench, the one of make bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-15}

if [ "${MAVO_START_IM_XVFB:-}" != 1 ]; then
  cmake --build "$build" --target mavo-startzeit >/dev/null
  exec env MAVO_START_IM_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi

heim=$(mktemp -d)
trap 'rm -rf "$heim"' EXIT
export HOME=$heim XDG_CONFIG_HOME=$heim/.config XDG_DATA_HOME=$heim/.local/share XDG_CACHE_HOME=$heim/.cache
unset MAVO_FENSTER_PROTOKOLL
zeit="$build/bench/mavo-startzeit"

# One warm-up each (font and shader caches), then the runs alternating, the one that went first going second
# in the next round.
messe() { taskset -c 0,1 "$zeit" "$1" "$2" 2>/dev/null; }
echo "Last: $(cut -d' ' -f1-3 /proc/loadavg)"
messe "Mavo Pro Server" "$build/bin/mavo-pro-server" >/dev/null
messe "Mavo Start Peer" "$build/bench/mavo-start-peer" >/dev/null
app=() peer=() appCpu=() peerCpu=()
lauf() {
  local w c
  read -r w c < <(messe "$1" "$2")
  if [ "$1" = "Mavo Pro Server" ]; then app+=("$w"); appCpu+=("$c"); else peer+=("$w"); peerCpu+=("$c"); fi
}
for ((i = 0; i < runs; i++)); do
  if ((i % 2)); then
    lauf "Mavo Start Peer" "$build/bench/mavo-start-peer"
    lauf "Mavo Pro Server" "$build/bin/mavo-pro-server"
  else
    lauf "Mavo Pro Server" "$build/bin/mavo-pro-server"
    lauf "Mavo Start Peer" "$build/bench/mavo-start-peer"
  fi
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
kleinstes() { printf '%s\n' "$@" | sort -n | head -1; }
ms() { echo "$1/1000" | bc -l; }
ma=$(median "${app[@]}"); mp=$(median "${peer[@]}")
ca=$(median "${appCpu[@]}"); cp=$(median "${peerCpu[@]}")
printf '%-17s %-36s %s\n' "" "Wandzeit bis zum Fenster" "CPU-Zeit bis zum Fenster"
printf 'mavo-pro-server   Median %6.1f ms (kleinste %6.1f)   Median %6.1f ms (kleinste %6.1f)\n' "$(ms "$ma")" \
  "$(ms "$(kleinstes "${app[@]}")")" "$(ms "$ca")" "$(ms "$(kleinstes "${appCpu[@]}")")"
printf 'mavo-start-peer   Median %6.1f ms (kleinste %6.1f)   Median %6.1f ms (kleinste %6.1f)\n' "$(ms "$mp")" \
  "$(ms "$(kleinstes "${peer[@]}")")" "$(ms "$cp")" "$(ms "$(kleinstes "${peerCpu[@]}")")"
printf 'Verhältnis Wandzeit %.2f × mavo-start-peer (Ziel ≤ 1,5): %s   Median (Ziel < 500 ms): %s\n' \
  "$(echo "$ma/$mp" | bc -l)" "$([ "$((ma * 2))" -le "$((mp * 3))" ] && echo erreicht || echo VERFEHLT)" \
  "$([ "$ma" -lt 500000 ] && echo erreicht || echo VERFEHLT)"
printf 'Verhältnis CPU-Zeit %.2f × mavo-start-peer (kein Ziel)\n' "$(echo "$ca/$cp" | bc -l)"
echo "Last: $(cut -d' ' -f1-3 /proc/loadavg)"
