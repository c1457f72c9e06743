#!/usr/bin/env bash
# The app's tool servers, offscreen, with `quorvel --demo` in throwaway
# folders and servers kept through `quorvel-tool mcp add --enable` (each our
# test server behind a shell that writes the process ids it starts):
# - they start once the window is up, and a normal quit ends them in order
#   (a server sees its input end) and leaves no process behind: not a
#   server's own children, not a server that ignores both its
#   input closing and SIGTERM (SIGKILL ends it), not the real server behind
#   a wrapper;
# - the app killed with SIGKILL leaves none either: its servers' parent-death
#   signal ends them, and a wrapped server sees its input end.
set -u
app=$1
tool=$2
server=$3
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    for f in "$work"/*.pids; do [ -f "$f" ] && xargs -r kill -9 <"$f" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export DBUS_SESSION_BUS_ADDRESS=disabled:
prefs="$XDG_CONFIG_HOME/quorvel/demo-preferences.json"
mkdir -p "$XDG_CONFIG_HOME/quorvel"

# keep NAME SCRIPT [SERVER ARGS...]: a server run as `sh -c SCRIPT PIDFILE
# SERVER ARGS...`, enabled and confirmed.
keep() {
    local name=$1 script=$2
    shift 2
    local args=(--arg -c --arg "$script" --arg "$work/$name.pids" --arg "$server")
    for a in "$@"; do args+=(--arg "$a"); done
    "$tool" mcp --prefs "$prefs" add --name "$name" --command /bin/sh "${args[@]}" --enable >/dev/null
}
# lines NAME: how many process ids the server's shell wrote.
lines() { [ -f "$work/$1.pids" ] && wc -l <"$work/$1.pids" || echo 0; }
gone() {  # pid: no such process, or a zombie waiting for its new parent
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
    [[ $state == Z* ]]
}
all_gone() {
    local f p
    for f in "$@"; do
        for p in $(cat "$work/$f.pids" 2>/dev/null); do gone "$p" || return 1; done
    done
}
# wait_for SECONDS COMMAND...: until COMMAND holds, at most SECONDS.
wait_for() {
    local limit=$(($1 * 10))
    shift
    for _ in $(seq 1 "$limit"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}
started() { [ "$(lines kept)" -eq 3 ] && [ "$(lines stubborn)" -eq 1 ] && [ "$(lines wrapped)" -eq 2 ]; }
started_again() { [ "$(lines lingering)" -eq 1 ] && [ "$(lines wrapped)" -eq 2 ]; }

# A wrapper with a child of its own beside the real server, which notes how
# it ended; one that outlives its input and SIGTERM; the real server as a
# wrapper's child, reading the app's pipe.
keep kept 'echo $$ >> "$0"; sleep 600 & echo $! >> "$0"; exec 3<&0; "$@" <&3 3<&- & echo $! >> "$0"; wait $!; echo "exit $?" > "$0.end"'
keep stubborn 'echo $$ >> "$0"; exec "$@"' --linger --ignore-term
keep wrapped 'echo $$ >> "$0"; exec 3<&0; "$@" <&3 3<&- & echo $! >> "$0"; wait'

# --- a normal quit (the picture's) a few seconds in.
QUORVEL_SCREENSHOT_DELAY_MS=4000 "$app" --demo --screenshot "$work/quit.png" >"$work/quit.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
check "the servers start with the app" wait_for 20 started
# Quitting waits for the stubborn one's SIGKILL, 4 s after its input closed.
wait_for 20 gone "$app_pid"
check "the app quits" gone "$app_pid"
wait "$app_pid"
check "with its usual exit status" test $? -eq 0
check "no server process is left, their children included" all_gone kept stubborn wrapped
check "a server saw its input end and left by itself" contains "$work/kept.pids.end" "^exit 0$"

# --- the app killed.
rm -f "$work"/*.pids
"$tool" mcp --prefs "$prefs" remove stubborn >/dev/null
"$tool" mcp --prefs "$prefs" remove kept >/dev/null
# Only the parent-death signal ends this one: it stays when its input ends.
keep lingering 'echo $$ >> "$0"; exec "$@"' --linger
QUORVEL_SCREENSHOT_DELAY_MS=120000 "$app" --demo --screenshot "$work/killed.png" >"$work/killed.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
check "the servers start" wait_for 20 started_again
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null
check "no server process is left after SIGKILL" wait_for 10 all_gone lingering wrapped

echo "passed $passed, failed $failed"
[ "$failed" -eq 0 ]
