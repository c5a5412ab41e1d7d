#!/usr/bin/env bash
# Thumbnail fit figures: images::FitImage from bytes in memory to the final
# JPEG, beside the same attempts done by a plain libvips program that
# decodes once (the baseline) and by Pillow, at the same sizes and quality:
# best wall time of several runs and peak private memory. Then the peak
# memory of inputs at the decoding limits. Prints figures; asserts nothing.
#
# Usage: bench/thumbnail_bench.sh [repeats]   (builds its targets in build/,
# or in $BUILD_DIR)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/common.sh"
REPEATS="${1:-5}"
BUILD="${BUILD_DIR:-$ROOT/build}"
install_packages python3-pil

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$BUILD" thumbnail_bench thumbnail_baseline >/dev/null
BENCH="$BUILD/bench/thumbnail_bench"
BASELINE="$BUILD/bench/thumbnail_baseline"

# Pillow from Debian's python3-pil: the first python3 that can import it.
PYTHON=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import PIL' 2>/dev/null; then PYTHON="$candidate"; break; fi
done
[ -n "$PYTHON" ] || { echo "no python3 with Pillow" >&2; exit 1; }

WORK="$(mktemp -d /tmp/fp-thumbnail-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
echo "Making inputs..."
"$BENCH" make-inputs "$WORK" >/dev/null

# row LABEL PROGRAM OUTPUT: one table row from a program's key=value line.
row() {
  local label="$1" program="$2" line="$3" attempt="-" size="-" bytes="-" seconds="-" peak="-" growth="-" error=""
  for pair in $line; do
    case "$pair" in
      attempt=*) attempt="${pair#attempt=}" ;;
      size=*) size="${pair#size=}" ;;
      bytes=*) bytes="${pair#bytes=}" ;;
      seconds=*) seconds="${pair#seconds=}" ;;
      peak_mb=*) peak="${pair#peak_mb=}" ;;
      growth_mb=*) growth="${pair#growth_mb=}" ;;
      error=*) error="${line#*error=}"; error="${error%% seconds=*}" ;;
    esac
  done
  printf '%-38s %-9s %7s %11s %8s %8s %8s %9s %s\n' \
    "$label" "$program" "$attempt" "$size" "$bytes" "$seconds" "$peak" "$growth" "$error"
}

header() {
  printf '%-38s %-9s %7s %11s %8s %8s %8s %9s\n' \
    input program attempt size bytes seconds "peak MiB" "grew MiB"
}

echo
echo "Fit from bytes in memory to the final JPEG, best of $REPEATS runs."
echo "Attempt: 0 to 4, the one that fitted. Memory: peak private (heap and"
echo "stacks), and how much of it the runs added."
header
for input in photo-4000x3000.png photo-6000x4000.jpg; do
  file="$WORK/$input"
  label="$input ($(stat -c %s "$file") B)"
  row "$label" fit "$("$BENCH" fit "$file" "$REPEATS" || true)"
  row "$label" baseline "$("$BASELINE" "$file" "$REPEATS" || true)"
  row "$label" pillow "$("$PYTHON" "$ROOT/bench/pillow_fit.py" "$file" "$REPEATS" || true)"
done
echo "Decoded, three bytes a pixel: 4000x3000 34.3 MiB, 6000x4000 68.7 MiB."

echo
echo "Inputs at the decoding limits (pixels, or bytes a decoder holds), one run each:"
header
for file in "$WORK"/limit-*; do
  row "$(basename "$file")" fit "$("$BENCH" fit "$file" 1 || true)"
done
