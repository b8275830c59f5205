#!/usr/bin/env bash
# Installs what is needed, builds the game and its default data (only those:
# the tests, fuzz corpora and benchmarks are built by scripts/test.sh), and
# starts it on that data (extra arguments go to the game:
# bash scripts/play.sh --debug).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tarnhill tq_default_data

# The build writes the default data into the data/ folder next to the
# program, which is where the program looks when TQ_HOME is unset; naming it
# here keeps a TQ_HOME from the environment from hiding it.
export TQ_HOME="$PWD/build/game/data"
# The game opens on its main menu: New Race, pick the track and the riders,
# Start.
exec build/game/tarnhill "$@"
