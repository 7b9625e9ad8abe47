#!/bin/sh
# Renders the committed PNG icons from tavrikSoap.svg; run it again after
# changing the drawing (needs rsvg-convert, Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --output "tavrikSoap-$size.png" tavrikSoap.svg
done
