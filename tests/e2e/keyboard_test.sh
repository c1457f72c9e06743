#!/usr/bin/env bash
# The conversation by keyboard alone, under a real X server and window
# manager: Tab in the message field moves on and types nothing; Shift+Tab
# reaches the message list, the arrows an earlier answer, Tab its code
# block's Copy and Return presses it; the Menu key opens a question's menu
# and its Copy copies; Up edits the last question, and after Return what is
# typed goes to the message field again.
set -u
app=$1
service=$2
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

for tool in Xvfb openbox xdotool xclip curl; do
    command -v "$tool" >/dev/null || { echo "keyboard e2e: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

start_demo_service "$service" "$work/service.out"
pids+=("$service_pid")
check "service starts" test -n "$host"

start_display "$work/display"
pids+=("$display_pid")
openbox >/dev/null 2>&1 &
pids+=($!)
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$XDG_CONFIG_HOME/quorvel"
printf '{"apiKey":"sk-e2e"}' >"$XDG_CONFIG_HOME/quorvel/preferences.json"

# What the service was asked: "answers" counts the requests for answers
# (titles aside); "sent TEXT" finds a message whose text is exactly TEXT,
# "last-sent TEXT" one in the last request for an answer.
asked() {
    curl -s "$host/debug/requests" | python3 -c '
import json, sys
requests = [r for r in json.load(sys.stdin) if r["method"] == "POST" and r["body"]]
answers = [json.loads(r["body"]) for r in requests if "Generate a concise, descriptive title" not in r["body"]]
def texts(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for v in value:
            yield from texts(v)
    elif isinstance(value, dict):
        for v in value.values():
            yield from texts(v)
if sys.argv[1] == "answers":
    print(len(answers))
elif sys.argv[1] == "last-sent":
    sys.exit(0 if answers and any(t == sys.argv[2] for t in texts(answers[-1])) else 1)
else:
    sys.exit(0 if any(t == sys.argv[2] for a in answers for t in texts(a)) else 1)
' "$@"
}
not_last_sent() {
    for text in "$@"; do
        asked last-sent "$text" && return 1
    done
    return 0
}
answers_reach() {
    for _ in $(seq 1 300); do
        [ "$(asked answers)" -ge "$1" ] && break
        sleep 0.1
    done
    sleep 2
}
keys() { xdotool key --delay 150 "$@"; sleep 0.5; }
typed() { xdotool type --delay 60 "$1"; sleep 0.5; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }

"$app" --api-host "$host" --favicon-host "$host" --send "#code show me" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window=$(xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
check "the window is shown" test -n "$window"
answers_reach 1

# The message field has the keyboard from the start.
typed "thanks"
keys Return
answers_reach 2

# Tab leaves the field ("y" goes to the button after it), Shift+Tab comes back.
typed "x"
keys Tab
typed "y"
keys shift+Tab
typed "z"
keys Return
answers_reach 3
check "Tab typed nothing into the message" asked sent "xz"

# Shift+Tab to the list, up to the answer with the code, Tab to its Copy.
keys shift+Tab
keys Up Up Up Up
keys Tab Tab
keys Return
check "the code block's Copy was pressed by keyboard" sh -c "xclip -o -selection clipboard | grep -q 'def reverse'"

# Back to the list, up to the first question, its menu, Copy.
keys shift+Tab shift+Tab
keys Up
keys Menu
keys Down Down
keys Return
check "the question's menu copied it" test "$(clipboard)" = "#code show me"

# Up in the empty message field edits the last question; after Return the
# keyboard is in the message field again.
# From the list: the last answer's Copy and Regenerate, then the field.
keys End
keys Tab Tab Tab
keys Up
typed " again"
keys Return
answers_reach 4
typed "after the edit"
keys Return
answers_reach 5
check "the edit was sent" asked sent "xz again"
check "typing after the edit reached the message field" asked sent "after the edit"

# The edited question has two versions: Alt+Left on it shows the first with
# its own path, and the next question goes out with that path only.
keys shift+Tab
keys End Up Up Up
keys alt+Left
keys End
keys Tab Tab Tab
typed "after switching"
keys Return
answers_reach 6
check "the request after switching carries the switched-to path" asked last-sent "xz"
check "the request after switching leaves the other path out" not_last_sent "xz again" "after the edit"
check "the app is still running" kill -0 "$app_pid"

[ "$failed" -eq 0 ] || { echo "keyboard e2e: the app said:"; tail -n 20 "$work/app.log"; }
echo "keyboard e2e: $passed passed, $failed failed"
test "$failed" -eq 0
