#!/usr/bin/env bash
# The conversation drawer of a narrow window, keyboard only, under a real X
# server and window manager, against the demo service:
# - Ctrl+K gives the keyboard to the conversation search, and Down and
#   Return open what it finds: the drawer closes and what is typed next goes
#   to that conversation;
# - while the drawer is open nothing typed reaches the message field it
#   covers, Tab or not.
set -u
app=$1
service=$2
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

for tool in Xvfb openbox xdotool curl python3; do
    command -v "$tool" >/dev/null || { echo "drawer e2e: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

start_demo_service "$service" "$work/service.out"
pids+=("$service_pid")
check "the service starts" test -n "$host"

# bodies TEXT: the answer requests whose body holds TEXT, one a line.
bodies() {
    curl -s "$host/debug/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if r["path"].endswith("/responses") and sys.argv[1] in r.get("body", "") \
            and "Generate a concise" not in r["body"]:
        print(r["body"].replace("\n", " "))' "$1"
}
# answered TEXT: waits until a request with TEXT was made and its answer had time to arrive.
answered() {
    for _ in $(seq 1 100); do [ -n "$(bodies "$1")" ] && break; sleep 0.1; done
    sleep 2
}

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$XDG_CONFIG_HOME/quorvel"
printf '{"apiKey":"sk-drawer","saveHistory":true}' >"$XDG_CONFIG_HOME/quorvel/preferences.json"

start_display "$work/display"
pids+=("$display_pid")
openbox >/dev/null 2>&1 &
pids+=($!)
QT_QPA_PLATFORM=xcb "$app" --api-host "$host/v1" >"$work/app.log" 2>&1 &
pid=$!
pids+=("$pid")
window=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
check "the window shows" test -n "$window"
xdotool windowsize --sync "$window" 390 844
xdotool windowfocus --sync "$window" 2>/dev/null
sleep 1
key() { xdotool key --delay 80 "$@"; sleep 0.5; }
write() { xdotool type --delay 30 "$1"; sleep 0.3; }

write "tell me about the giraffe"
key Return
answered "tell me about the giraffe"
key ctrl+n
write "and now the otter"
key Return
answered "and now the otter"

# The drawer is open over the chat: typing, Tab and Return never send.
# (Words without spaces: Tab may reach the top bar's buttons, which a
# space presses.)
key ctrl+k
write "nothing-covered"
key Tab Tab Tab
write "still-covered"
key Return
sleep 1
check "nothing typed in the drawer was sent" test -z "$(bodies "covered")"

# The search finds the first conversation; Return opens it and closes the drawer.
key ctrl+k ctrl+a BackSpace
write "giraffe"
sleep 1
key Down Return
sleep 1
write "how tall is it"
key Return
answered "how tall is it"
request=$(bodies "how tall is it")
check "the message went to the conversation picked in the drawer" \
    sh -c "printf '%s' \"\$1\" | grep -q 'giraffe' && ! printf '%s' \"\$1\" | grep -q 'otter'" _ "$request"

echo "drawer e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
