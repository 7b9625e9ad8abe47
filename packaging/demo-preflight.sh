#!/bin/bash
# Runs before make demo installs or builds anything: the window needs a
# display, and the sandbox needs its port free. Exits 0 when the demo can go
# on, 1 with the reason and the remedy when it cannot, and 10 when the user
# accepted to run it under xvfb-run instead (make demo then does that).
# Usage: packaging/demo-preflight.sh PORT
set -u
port=$1
. "$(dirname "$0")/demo-ports.sh"

# Qt needs an X or Wayland display unless a platform such as offscreen is
# chosen; without one it aborts after the sandbox has started.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<TEXT
make demo: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set),
so the window cannot open here. On a machine without a screen, run the demo
on a virtual X server, where the window runs unseen and the sandbox's
operator page still shows what it sends:

    xvfb-run -a make demo PORT=$port

(xvfb-run is in Debian's xvfb package, with xauth.)
TEXT
    if [ -t 0 ] && [ -t 2 ]; then
        printf 'Install xvfb if missing and run the demo under xvfb-run now? [y/N] ' >&2
        read -r answer
        case $answer in
        [yY]*)
            exit 10
            ;;
        esac
    fi
    exit 1
fi

if port_in_use "$port"; then
    echo "make demo: port $port is busy: another program listens on 127.0.0.1:$port." >&2
    echo "Run the demo on a free port, the window built for it: make demo PORT=$(free_port_after "$port")" >&2
    exit 1
fi
exit 0
