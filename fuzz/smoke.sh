#!/usr/bin/env bash
# smoke.sh TARGET CORPUS SECONDS: runs one fuzz target for SECONDS over a
# scratch copy of its seed corpus (the seeds stay as they are in the repo).
# Fails when the target finds a crash, a leak, a time-out or too much memory;
# the input that did it is left in the scratch folder, whose path is printed.
set -euo pipefail
target=$1 corpus=$2 seconds=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wls-fuzz.XXXXXX")
mkdir "$scratch/corpus"
[[ -d $corpus ]] && cp -r "$corpus/." "$scratch/corpus/"
cd "$scratch"
if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 -max_len=65536 \
     -print_final_stats=1 -artifact_prefix="$scratch/" corpus; then
  rm -rf "$scratch"
else
  status=$?
  echo "fuzz target failed ($status); the input is in $scratch" >&2
  exit "$status"
fi
