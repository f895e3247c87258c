#!/usr/bin/env bash
# Builds the game and starts it from its game folder (build/game).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$root/scripts/setup.sh"
# Only the program and its game folder: the tests are test.sh's business.
configure_and_build build -DCMAKE_BUILD_TYPE=Release --target ironvale content
cd "$root/build/game"
exec ./ironvale
