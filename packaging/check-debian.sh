#!/bin/sh
# Checks the packages packaging/build-debian.sh left in OUT: lintian over the
# .changes at its most demanding (a warning fails), and hardening-check over
# every program the packages hold (a missing feature fails).
# Usage: packaging/check-debian.sh OUT
set -eu
out=$1

lintian --pedantic -L '>=info' --fail-on error,warning "$out"/*.changes

programs=$(mktemp -d)
trap 'rm -rf "$programs"' EXIT
for deb in "$out"/*.deb; do
    case $deb in *-dbgsym_*) continue ;; esac
    dpkg-deb -x "$deb" "$programs"
done
# Control-flow protection is left out: Debian 12's C start files carry no
# IBT/SHSTK marking, so no program linked on it can have one, whatever its
# own code was compiled with.
hardening-check --nocfprotection "$programs"/usr/bin/*
