#!/usr/bin/env bash
# Installs what is needed, builds every target and runs every test, printing how
# long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$(date +%s)
bash scripts/install-deps.sh
t1=$(date +%s)
echo "== install: $((t1 - t0)) s"
# The program optimised, as users build it (scripts/run.sh's Release build optimises it a
# step further, and the tests pass there too), so that the tests see what the optimiser
# makes of the code; the tests' own code, which no user runs, without optimisation (it
# builds in a third of the time); no debug info, unity builds, precompiled Qt headers,
# links by mold. A folder of its own: a developer's unoptimised build-test/ is left as it is.
BUILD_DIR=${BUILD_DIR:-build-ci}
BUILD_DIR=$BUILD_DIR bash scripts/build.sh -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O2 -g0 -DNDEBUG" \
  -DVEDARII_TEST_CODE_FLAGS="-O0" -DVEDARII_UNITY=ON -DVEDARII_MOLD=ON
t2=$(date +%s)
echo "== build: $((t2 - t1)) s"
# A private Firebird server on loopback for the tests that need one, in a folder of
# its own and on a free port, so two runs on one machine do not meet.
server_dir=$(mktemp -d "${TMPDIR:-/tmp}/vedarii-fbserver-XXXXXX")
trap 'bash scripts/test-server.sh stop "$server_dir" >/dev/null 2>&1 || true; rm -rf "$server_dir"' EXIT
eval "$(bash scripts/test-server.sh start "$server_dir")"
status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j2) || status=$?
t3=$(date +%s)
echo "== test: $((t3 - t2)) s"
exit $status
