#!/usr/bin/env bash
# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $BUILD_DIR) and runs the test suite there: any finding (memory
# error, leak, undefined behaviour) ends its test binary with a report and fails it.
# Findings in the libraries we use are silenced in scripts/sanitize/*.supp, never ours.
# Extra arguments go to ctest (e.g. -R test_core). Needs what scripts/install-deps.sh
# installs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build-asan}
BUILD_DIR=$BUILD_DIR bash scripts/build.sh -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DVEDARII_UNITY=ON -DVEDARII_BENCH=OFF -DVEDARII_SANITIZE=ON

# Whole stacks at every allocation (Qt and Firebird keep no frame pointers): slower,
# but a leak is told by the code that made it, and a library's suppression cannot
# hide ours.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitize/ubsan.supp"

# The private Firebird server of the tests that need one (the server itself is not
# built here, so it runs without the sanitizers).
server_dir=$(mktemp -d "${TMPDIR:-/tmp}/vedarii-fbserver-XXXXXX")
trap 'bash scripts/test-server.sh stop "$server_dir" >/dev/null 2>&1 || true; rm -rf "$server_dir"' EXIT
eval "$(ASAN_OPTIONS= bash scripts/test-server.sh start "$server_dir")"

cd "$BUILD_DIR"
ctest --output-on-failure -j4 "$@"
