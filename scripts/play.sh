#!/usr/bin/env bash
# Installs what is needed, builds the game and its default data, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [ -x build/game/tarnhill ]; then
  exec build/game/tarnhill "$@"
fi
echo "Built the libraries, tests and benchmarks in build/."
echo "The tarnhill program itself is not written yet, so there is nothing to start."
