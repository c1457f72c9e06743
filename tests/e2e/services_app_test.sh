#!/usr/bin/env bash
# Where a conversation's words go, through the whole app and two demo
# services, in a throwaway home:
# - an --api-host address ending in /v1 is used as written;
# - after a restart the first message goes to the current service with the
#   model the settings show, also one only the service's own list has;
# - a saved conversation of another service goes back to its own service,
#   key and model (under a real X server, switched to with Alt+Down and
#   written to through the keyboard), while a new one goes to the current.
set -u
app=$1
tool=$2
service=$3
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

start_demo_service "$service" "$work/a.out"
pids+=("$service_pid")
host_a=$host
start_demo_service "$service" "$work/b.out"
pids+=("$service_pid")
host_b=$host
check "both services start" test -n "$host_a" -a -n "$host_b"

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
# No keyring: keys stay in the preference file.
export DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$XDG_CONFIG_HOME/quorvel"
prefs="$XDG_CONFIG_HOME/quorvel/preferences.json"

# asked HOST TEXT: "model key" for each answer request whose body holds TEXT.
asked() {
    curl -s "$1/debug/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["path"].endswith("/responses") and sys.argv[1] in r.get("body", "") \
            and "Generate a concise" not in r["body"]:
        print(json.loads(r["body"])["model"], r["headers"].get("Authorization", "none"))' "$2"
}
# prefs_set KEY JSON-VALUE...: changes the preference file as the settings would.
prefs_set() {
    python3 - "$prefs" "$@" <<'PY'
import json, sys
path, pairs = sys.argv[1], sys.argv[2:]
with open(path) as f:
    prefs = json.load(f)
for key, value in zip(pairs[::2], pairs[1::2]):
    prefs[key] = json.loads(value)
with open(path, "w") as f:
    json.dump(prefs, f)
PY
}
# offscreen NAME ARGS...: one run that quits after its picture.
offscreen() {
    local name=$1
    shift
    QT_QPA_PLATFORM=offscreen QUORVEL_SCREENSHOT_DELAY_MS=3000 "$app" --screenshot "$work/$name.png" "$@" \
        >"$work/$name.log" 2>&1
}

# --- an address with its path, used as written.
printf '{"apiKey":"sk-path"}' >"$prefs"
offscreen path --api-host "$host_a/v1" --send "through the path"
check "the answer was asked at the address as written" \
    test "$(asked "$host_a" "through the path")" = "gpt-4.1 Bearer sk-path"
check "no path was doubled" sh -c "! curl -s '$host_a/debug/requests' | grep -q '/v1/v1'"

# --- two services of the user's, conversations kept.
rm -f "$prefs"
printf 'sk-a\n' | "$tool" services add --name A --url "$host_a/v1" --protocol responses --key-stdin >/dev/null
printf 'sk-b\n' | "$tool" services add --name B --url "$host_b/v1" --protocol responses --key-stdin >/dev/null
id_a=$("$tool" services list | python3 -c 'import json,sys; print([l["id"] for l in map(json.loads, sys.stdin) if l["name"]=="A"][0])')
id_b=$("$tool" services list | python3 -c 'import json,sys; print([l["id"] for l in map(json.loads, sys.stdin) if l["name"]=="B"][0])')
check "the services are set up" test -n "$id_a" -a -n "$id_b"
prefs_set saveHistory true currentServiceId "\"$id_a\"" selectedModel '"demo-reasoner"'

# The remembered model is one only the service's list has.
offscreen first --send "hello on a"
check "the first message after the start goes with the settings' model" \
    test "$(asked "$host_a" "hello on a")" = "demo-reasoner Bearer sk-a"
check "the other service heard nothing" test -z "$(asked "$host_b" "hello on a")"
check "the conversation was kept" test "$("$tool" history list | wc -l)" -eq 1

# "Use" B with another model, as the settings store it; restart.
prefs_set currentServiceId "\"$id_b\"" selectedModel '"o4-mini"'
offscreen second --send "hello on b"
check "after the restart the first message goes to the current service and model" \
    test "$(asked "$host_b" "hello on b")" = "o4-mini Bearer sk-b"
check "not to the service of the saved conversation" test -z "$(asked "$host_a" "hello on b")"

# --- the saved conversation of A, opened and written to with the keyboard.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
    QT_QPA_PLATFORM=xcb "$app" >"$work/third.log" 2>&1 &
    pid=$!
    pids+=($pid)
    window=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    check "the app shows a window" test -n "$window"
    xdotool windowsize --sync "$window" 1200 800
    xdotool windowfocus --sync "$window" 2>/dev/null
    sleep 2
    # Down the list: the start-up conversation, "hello on b", "hello on a".
    xdotool key --window "$window" alt+Down
    sleep 0.5
    xdotool key --window "$window" alt+Down
    sleep 1
    xdotool mousemove --window "$window" 600 770 click 1
    sleep 0.3
    xdotool type --delay 20 "again on a"
    xdotool key Return
    for _ in $(seq 1 100); do [ -n "$(asked "$host_a" "again on a")" ] && break; sleep 0.1; done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    check "the saved conversation goes back to its own service, key and model" \
        test "$(asked "$host_a" "again on a")" = "demo-reasoner Bearer sk-a"
    check "the current service never heard it" test -z "$(asked "$host_b" "again on a")"
else
    echo "services app e2e: the saved conversation's part skipped: Xvfb or xdotool is not installed"
fi

echo "services app e2e: $passed passed, $failed failed"
test "$failed" -eq 0
