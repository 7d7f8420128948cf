#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
#
#   bash scripts/run.sh [arguments of the program]
#       the installation with the embedded server: the databases are files of this
#       computer, used by this computer alone (build-run/);
#   bash scripts/run.sh --network [arguments of the program]
#       the networked installation (build-run-network/): the program reaches its databases
#       through a Firebird server. On the computer that keeps the databases the database
#       manager creates them and installs and runs the server; on every computer that uses
#       them the first start finds that server ("АВТОНАСТРОЙКА").
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=build-run
EMBEDDED=ON
if [ "${1:-}" = "--network" ]; then
  shift
  BUILD_DIR=build-run-network
  EMBEDDED=OFF
fi
bash scripts/install-deps.sh
BUILD_DIR=$BUILD_DIR bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DVEDARII_TESTS=OFF -DVEDARII_BENCH=OFF \
  -DVEDARII_EMBEDDED_SERVER=$EMBEDDED
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$BUILD_DIR/app/vedarii" "$@"
fi
exec "$BUILD_DIR/app/vedarii" "$@"
