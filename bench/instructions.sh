#!/usr/bin/env bash
# Instructions per GetCredit round trip on the client's own thread, counted by
# callgrind: each client makes A and then B calls, and the difference of the
# two counts over B - A leaves out start-up, the first call and the server
# thread. Counts do not depend on how busy the machine is.
set -euo pipefail
bench=${1:?usage: instructions.sh PATH/TO/tavrik_bench}
A=${CALLS_A:-100} B=${CALLS_B:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instructions of the main thread (the client) in one run of N calls.
count() {
    local client=$1 calls=$2 out=$work/$1.$2
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out" \
        "$bench" --calls "$calls" "$client" >/dev/null 2>&1
    # The main thread's file ends in -01; its totals line gives the count.
    awk '/^totals:/ {print $2}' "$out-01"
}

per_call() {
    local a b
    a=$(count "$1" "$A")
    b=$(count "$1" "$B")
    echo $(((b - a) / (B - A)))
}

curl=$(per_call curl)
invoker=$(per_call invoker)
printf 'instructions per round trip, client thread (callgrind): bare libcurl loop %d, invoker %d\n' "$curl" "$invoker"
awk -v i="$invoker" -v c="$curl" 'BEGIN { printf "%-60s %7.3f   goal: within 1.15\n", "round trip instructions: invoker / bare libcurl loop", i / c }'
if "$bench" --calls 1 gsoap >/dev/null 2>&1; then
    gsoap=$(per_call gsoap)
    printf 'instructions per round trip, peer toolkit client: %d (a figure, not a goal)\n' "$gsoap"
fi
