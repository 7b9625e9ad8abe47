#!/bin/sh
# Starts the sandbox in the background, waits until it prints its
# "listening on" and "operator page" lines, shows the operator page's
# address, then runs the window and stops the sandbox when the window closes.
# If the sandbox stops or stays silent instead (a busy port, say), the window
# is not opened: the sandbox's own message is already on standard error, and
# this script exits non-zero.
# Usage: packaging/run-demo.sh SANDBOX WINDOW [sandbox options...]
set -u
sandbox=$1 window=$2
shift 2

out=$(mktemp)
"$sandbox" "$@" >"$out" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$out"' EXIT
trap 'exit 130' INT TERM

i=0
until grep -q '^operator page ' "$out"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "run-demo: the sandbox stopped (exit code $?) before listening; the window is not opened" >&2
        exit 1
    fi
    if [ "$i" -ge 100 ]; then  # ten seconds
        echo "run-demo: the sandbox did not say it was listening within 10 s; the window is not opened" >&2
        exit 1
    fi
    sleep 0.1
    i=$((i + 1))
done
sed 's/^/tavrik-sandbox: /' "$out"
echo "The sandbox's operator page, to watch beside the window: $(sed -n 's/^operator page //p' "$out")"

"$window"
