#!/bin/sh
# Idle cost of the main window: the GUI process's CPU time and wake-ups (context switches of all
# its threads) over a quiet spell with the window shown and nothing happening, once with the
# mascot animating and once with it switched off. Runs the real program on a private X server
# with empty, throw-away settings and data folders.
#
#   bench/gui_idle.sh BUILD_DIR [SECONDS]     (default 30 s per run; needs xvfb-run)
#
# The program picks its scene graph at start (software where OpenGL runs on the CPU, as under
# Xvfb); QSG_RHI_BACKEND=opengl or QT_QUICK_BACKEND=software in the environment overrides the
# choice, to measure the other one. Each line names the scene graph the program used.
set -eu
build=${1:?usage: gui_idle.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
program="$build/vornpdf"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

if [ -z "${VORN_IDLE_INNER:-}" ]; then
  exec env VORN_IDLE_INNER=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

hz=$(getconf CLK_TCK)
# The version the program was built as, so no "what's new" notice comes up.
version=$(sed -n 's/^project(VornPdf VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")

cpu_ticks() {  # utime + stime of the whole process, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

switches() {  # "thread-id count" lines: voluntary and involuntary context switches per thread
  for t in /proc/"$1"/task/*; do
    awk -v t="${t##*/}" '/ctxt_switches/ { n += $2 } END { print t, n }' "$t/status" 2>/dev/null
  done
}

switch_delta() {  # the switches made between two samples by the threads alive in both
  awk 'NR == FNR { before[$1] = $2; next } ($1 in before) { d += $2 - before[$1] } END { print d + 0 }' "$1" "$2"
}

run() {  # $1: true or false for the mascot
  home=$(mktemp -d)
  mkdir -p "$home/config/VornPdf" "$home/data" "$home/cache"
  # Every field: a settings file with missing fields is set aside and replaced by the defaults
  # (which would measure the first-run screen with the mascot on).
  printf '{"roots": [], "exclude_roots": [], "first_run_completed": true, "ocr_enabled": true,
 "preview_visible": true, "theme": "Dark", "max_results": 500, "match_filename": false,
 "case_sensitive": false, "exact_words": false, "show_mascot": %s, "show_tips": true,
 "ocr_notice_dismissed": true, "reindex_notice_version": 4, "last_version": "%s",
 "semantic_enabled": false, "semantic_default_applied": true, "search_profile": "Datasheets",
 "keep_in_tray": false, "check_updates": false, "install_prompt_declined": true,
 "launch_at_login": false, "external_viewer": "SystemDefault", "custom_viewer_path": "",
 "custom_viewer_args": ""}\n' "$1" "$version" > "$home/config/VornPdf/settings.json"
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    HOME="$home" "$program" >"$home/out.log" 2>&1 &
  pid=$!
  sleep 10  # start-up, first layout, the first status round
  t0=$(cpu_ticks $pid); switches $pid > "$home/s0"
  sleep "$seconds"
  t1=$(cpu_ticks $pid); switches $pid > "$home/s1"
  woken=$(switch_delta "$home/s0" "$home/s1")
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  graph=$(grep -rhos 'scene graph: [^(]*' "$home/data" | head -n 1 | sed 's/scene graph: //; s/ *$//')
  rm -rf "$home"
  awk -v t=$((t1 - t0)) -v s="$woken" -v hz="$hz" -v n="$seconds" -v m="$1" -v g="${graph:-unknown}" 'BEGIN {
    printf "mascot %-5s  CPU %.2f %% of one core  wake-ups %.1f per second  (%d s, scene graph: %s)\n",
      m, 100 * t / (hz * n), s / n, n, g }'
}

run true
run false
