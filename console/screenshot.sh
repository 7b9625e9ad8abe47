#!/bin/sh
# Takes docs/window.png for the README: the main window on a virtual X
# server, its output box filled as after a successful group send.
# Usage: console/screenshot.sh [build directory]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --on-display ]; then
    # Runs inside xvfb-run: start the window, wait until it is up, take the shot.
    preview=$2 out=$3
    log=$(mktemp)
    "$preview" >"$log" &
    pid=$!
    i=0
    while ! grep -q ready "$log" && [ $i -lt 200 ]; do  # twenty seconds at most
        sleep 0.1
        i=$((i + 1))
    done
    import -window root -crop 630x227+0+0 +repage "$out"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$log"
    exit 0
fi

build=$(cd "${1:-$root/build}" && pwd)
mkdir -p "$root/docs"
xvfb-run -a -s "-screen 0 800x400x24 -dpi 96" \
    "$0" --on-display "$build/console/window_preview" "$root/docs/window.png"
echo "wrote $root/docs/window.png"
