#!/bin/sh
# Runs a Windows program under wine for CTest and test discovery (the mingw64
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR):
#   run_under_wine.sh WINE PROGRAM [ARGUMENT...]
#
# Wine itself now and then fails to start a program: the address it needs for
# the shared user data is taken ("wine: failed to map the shared user data:
# c0000018", exit 1), or its loader or server fails it ("wine: could not load
# kernel32.dll", "wine client error"). That failure, and nothing else, is
# tried again, at most twice: recognised by wine's own message together with
# a failing exit and not one byte on stdout, so the program never ran. A
# program that ran is never run again, whatever it answered: a failed
# assertion or a crash fails on its first run.
set -u
wine=$1
shift
# The first message comes on wine's err:virtual channel, which the presets'
# WINEDEBUG=-all would hide.
export WINEDEBUG="${WINEDEBUG:+${WINEDEBUG},}err+virtual"
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
    "$wine" "$@" >"$out" 2>"$err"
    status=$?
    cat "$out"
    cat "$err" >&2
    if [ "$status" -ne 0 ] && [ "$attempt" -lt 3 ] && [ ! -s "$out" ] &&
        grep -Eq 'wine: failed to map the shared user data|^wine: could not load kernel32\.dll|^wine client error' "$err"; then
        echo "run_under_wine.sh: wine could not start $1 (exit $status); starting it again" >&2
        attempt=$((attempt + 1))
        continue
    fi
    exit "$status"
done
