#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: first
# in build/ as shipped, then in the checked build (scripts/sanitize.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
start=$SECONDS
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
echo "build/: built and tested in $((SECONDS - start)) s"
start=$SECONDS
scripts/sanitize.sh
echo "build-sanitize/: built and tested in $((SECONDS - start)) s"
