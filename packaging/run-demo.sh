#!/bin/bash
# Starts the sandbox in the background, waits until it prints its
# "listening on" and "operator page" lines, shows the operator page's
# address, then runs the window and stops the sandbox when the window closes.
# If the sandbox stops or stays silent instead (a busy port, say), the window
# is not opened: the sandbox's own message is already on standard error, a
# busy port gets the `make demo PORT=...` that avoids it, and this script
# exits non-zero.
# Usage: packaging/run-demo.sh SANDBOX WINDOW [sandbox options...]
set -u
sandbox=$1 window=$2
shift 2
. "$(dirname "$0")/demo-ports.sh"

out=$(mktemp)
err=$(mktemp)
"$sandbox" "$@" >"$out" 2> >(tee "$err" >&2) &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$out" "$err"' EXIT
trap 'exit 130' INT TERM

i=0
until grep -q '^operator page ' "$out"; do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        status=$?
        sleep 0.1  # the last of the sandbox's standard error through tee
        busy=$(sed -n 's/.*cannot listen on [^ ]*:\([0-9]*\): address already in use.*/\1/p' "$err")
        if [ -n "$busy" ]; then
            echo "run-demo: port $busy is busy; make demo PORT=$(free_port_after "$busy") runs the demo on a free one" >&2
        fi
        echo "run-demo: the sandbox stopped (exit code $status) before listening; the window is not opened" >&2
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
