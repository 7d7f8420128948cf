#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $BUILD_DIR) and runs the test suite there: any finding (memory error, leak, undefined
# behaviour) ends its test binary with a report and fails it.
# Findings in the libraries we use are silenced in scripts/sanitize/*.supp, never ours.
# Test binaries named as arguments are the only ones built and run (the whole suite takes
# long on a small machine): bash scripts/sanitize.sh test_framework test_sales.
# Other arguments go to ctest (e.g. -R test_core). JOBS=N limits the build's parallel
# jobs. Needs what scripts/install-deps.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build-asan}
targets=()
ctest_args=()
for arg in "$@"; do
  if [[ $arg =~ ^test_[a-z_]+$ ]]; then targets+=("$arg"); else ctest_args+=("$arg"); fi
done
if ((${#targets[@]})); then
  ctest_args=(-R "^($(IFS='|'; echo "${targets[*]}"))\$" "${ctest_args[@]}")
fi
t0=$(date +%s)
cmake -G Ninja -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DVEDARII_UNITY=ON -DVEDARII_BENCH=OFF -DVEDARII_SANITIZE=ON >/dev/null
ninja -C "$BUILD_DIR" ${JOBS:+-j "$JOBS"} "${targets[@]}"
t1=$(date +%s)
echo "== build: $((t1 - t0)) s"

# Whole stacks at every allocation (Qt and Firebird keep no frame pointers): slower,
# but a leak is told by the code that made it, and a library's suppression cannot
# hide ours.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:fast_unwind_on_malloc=0:suppressions=$root/scripts/sanitize/asan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitize/ubsan.supp"

# The private Firebird server of the tests that need one (the server itself is not
# built here, so it runs without the sanitizers).
server_dir=$(mktemp -d "${TMPDIR:-/tmp}/vedarii-fbserver-XXXXXX")
# By its whole path: the trap runs after the cd into the build folder below.
trap 'bash "$root/scripts/test-server.sh" stop "$server_dir" >/dev/null 2>&1 || true; rm -rf "$server_dir"' EXIT
eval "$(ASAN_OPTIONS= bash "$root/scripts/test-server.sh" start "$server_dir")"

cd "$BUILD_DIR"
status=0
ctest --output-on-failure -j4 "${ctest_args[@]}" || status=$?
t2=$(date +%s)
echo "== test: $((t2 - t1)) s"
exit $status
