#!/usr/bin/env bash
# Renders the hicolor PNG icons from desktop/icons/plotwyn64.svg (needs librsvg2-bin).
# The PNGs are kept in the repository, so a build never needs this.
set -euo pipefail
cd "$(dirname "$0")/../desktop/icons"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" plotwyn64.svg -o "plotwyn64-$size.png"
done
