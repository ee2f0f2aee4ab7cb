#!/bin/sh
# Idle cost of the main window: the GUI process's CPU time and wake-ups (context switches of all
# its threads) over a quiet spell with the window shown and nothing happening, once with the
# mascot animating and once with it switched off. Runs the real program on a private X server
# with empty, throw-away settings and data folders.
#
#   bench/gui_idle.sh BUILD_DIR [SECONDS]     (default 30 s per run; needs xvfb-run)
set -eu
build=${1:?usage: gui_idle.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
program="$build/vornpdf"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

if [ -z "${VORN_IDLE_INNER:-}" ]; then
  exec env VORN_IDLE_INNER=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

hz=$(getconf CLK_TCK)

cpu_ticks() {  # utime + stime of the whole process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

switches() {  # voluntary and involuntary context switches summed over every thread
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { n += $2 } END { print n }'
}

run() {  # $1: true or false for the mascot
  home=$(mktemp -d)
  mkdir -p "$home/config/VornPdf" "$home/data" "$home/cache"
  printf '{"first_run_completed": true, "show_mascot": %s, "check_updates": false, "semantic_enabled": false}\n' "$1" \
    > "$home/config/VornPdf/settings.json"
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    HOME="$home" "$program" >"$home/out.log" 2>&1 &
  pid=$!
  sleep 10  # start-up, first layout, the first status round
  t0=$(cpu_ticks $pid); s0=$(switches $pid)
  sleep "$seconds"
  t1=$(cpu_ticks $pid); s1=$(switches $pid)
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  rm -rf "$home"
  awk -v t=$((t1 - t0)) -v s=$((s1 - s0)) -v hz="$hz" -v n="$seconds" -v m="$1" 'BEGIN {
    printf "mascot %-5s  CPU %.2f %% of one core  wake-ups %.1f per second  (%d s)\n",
      m, 100 * t / (hz * n), s / n, n }'
}

run true
run false
