#!/bin/bash
# The edit-test loop: builds only the Windows-free core (natively, under the
# sanitizers) and the shipped i686 build's core and guard tests, and runs
# those: a few minutes where tools/test.sh, which CI runs, takes half an hour.
# Arguments go to ctest (tools/quick.sh -R GuardTick).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup-debian.sh"
source "$root/tools/wine-session.sh"
wine_require_32bit "die Tests der ausgelieferten Fassung können nicht laufen" || exit 1
"$root/tools/build.sh" native
"$root/tools/build.sh" --target core_tests --target guard_tests --target WineKeeper i686

unset DISPLAY
trap 'wine_session_stop' EXIT
trap 'exit 130' INT TERM
wine_session_start "$root/build/quick-session" "$root/build/i686/tools/WineKeeper.exe" --throwaway

export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
status=0
(cd "$root/build/native" && ctest --output-on-failure -L core_tests "$@") || status=$?
(cd "$root/build/i686" && ctest --output-on-failure --timeout 300 -L 'core_tests|guard_tests' "$@") || status=$?
[[ $wine_mode != emulated ]] || wine_emulation_note
exit $status
