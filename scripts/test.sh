#!/usr/bin/env bash
# Installs what is needed, builds every target and runs every test, printing how
# long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$(date +%s)
bash scripts/install-deps.sh
t1=$(date +%s)
echo "== install: $((t1 - t0)) s"
# The fastest build that still tests the code: no optimisation, no debug info,
# unity builds, precompiled Qt headers, links by mold.
BUILD_DIR=build-test bash scripts/build.sh -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O0 -g0" -DVEDARII_UNITY=ON \
  -DVEDARII_MOLD=ON
t2=$(date +%s)
echo "== build: $((t2 - t1)) s"
# A private Firebird server on loopback for the tests that need one, in a folder of
# its own and on a free port, so two runs on one machine do not meet.
server_dir=$(mktemp -d "${TMPDIR:-/tmp}/vedarii-fbserver-XXXXXX")
trap 'bash scripts/test-server.sh stop "$server_dir" >/dev/null 2>&1 || true; rm -rf "$server_dir"' EXIT
eval "$(bash scripts/test-server.sh start "$server_dir")"
status=0
(cd build-test && ctest --output-on-failure -j2) || status=$?
t3=$(date +%s)
echo "== test: $((t3 - t2)) s"
exit $status
