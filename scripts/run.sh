#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=build-run bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DVEDARII_TESTS=OFF -DVEDARII_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a build-run/app/vedarii "$@"
fi
exec build-run/app/vedarii "$@"
