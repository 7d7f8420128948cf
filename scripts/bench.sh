#!/usr/bin/env bash
# Builds the benchmarks with optimisation and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=build-bench bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DVEDARII_TESTS=OFF -DVEDARII_BENCH=ON
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] && "$b"
done
