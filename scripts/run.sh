#!/usr/bin/env bash
# Installs what is missing, builds the program when needed and starts its
# window. JOBS sets the build's parallel jobs (JOBS=4 bash scripts/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=${JOBS:-$(nproc)}
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build -j"$jobs" --target fragment_interpreter
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on (DISPLAY is not set)." >&2
  echo "On a machine without one, start it on a virtual display: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec build/app/fragment_interpreter
