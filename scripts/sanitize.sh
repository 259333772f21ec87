#!/usr/bin/env bash
# The checked build: configures and builds build-sanitize/ (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer everywhere, the fuzz
# targets) and runs every test there, the fuzz targets' smoke runs included.
# Fails on a failed test and on any sanitizer report, also one from a program
# that a test started and whose end nobody looks at: every report goes to a
# file of build-sanitize/sanitizer-reports/ and is shown at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-sanitize

scripts/deps.sh
cmake --preset sanitize --log-level=WARNING

reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"

# LeakSanitizer stops the process's threads with ptrace: under a debugger or
# strace, or where ptrace is forbidden, it cannot run at all and every
# program would fail. Then the leak check is left out, loudly.
leaks=1
probe=$build/sanitizer-probe
if [[ ! -x $probe ]]; then
  echo 'int main() { return 0; }' | clang++-14 -fsanitize=address -x c++ - -o "$probe"
fi
if ! ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS= "$probe" >/dev/null 2>&1; then
  leaks=0
  echo "WARNING: LeakSanitizer cannot run here (ptrace refused?); leaks are NOT checked" >&2
fi

# Any report ends the program with status 86, which none of our programs
# uses, so a test that expects a failing status cannot take a report for it.
common="exitcode=86:log_path=$reports/report:log_exe_name=1"
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
[[ -x $symbolizer ]] && common+=":external_symbolizer_path=$symbolizer"
# A block of more than 256 MiB is a length from outside taken on trust, not
# something to map lazily and never notice (the largest the tests ask for
# on purpose is 32 MB).
export ASAN_OPTIONS="$common:detect_leaks=$leaks:halt_on_error=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:max_allocation_size_mb=256${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="$common:halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="$common:suppressions=$root/scripts/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The build runs programs of its own (the dictionary generator, the icon
# maker): they are checked as well.
status=0
if cmake --build --preset sanitize -j "$(nproc)"; then
  ctest --preset sanitize -j "$(nproc)" || status=$?
else
  status=$?
fi

shopt -s nullglob
found=("$reports"/*)
for report in "${found[@]}"; do
  echo "==== sanitizer report ${report#"$root"/}" >&2
  cat "$report" >&2
done
if [[ ${#found[@]} -gt 0 ]]; then
  echo "FAILED: ${#found[@]} sanitizer report(s), in ${reports#"$root"/}" >&2
  exit 1
fi
exit "$status"
