#!/usr/bin/env bash
# The whole app under a real X server, driven like a person would: click the
# message field, type, press Return; the streamed answer and its title
# arrive from a demo service over loopback. Screenshots at phone and tablet
# widths in both looks are left in the build folder's screenshots/.
set -u
app=$1
service=$2
out=${3:-screenshots}
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

for tool in Xvfb xdotool curl; do
    command -v "$tool" >/dev/null || { echo "app e2e: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

"$service" --port 0 >"$work/service.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^listening on ' "$work/service.out" 2>/dev/null && break; sleep 0.1; done
host=$(sed -n 's/^listening on //p' "$work/service.out" | head -n 1)
check "service starts" test -n "$host"

Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb
# The app's own preference file, with a key, in a throwaway configuration folder.
export XDG_CONFIG_HOME="$work/config"
# No desktop keyring either: keys stay in that preference file, and no
# session bus (nor keyring daemon) is started behind the display's back.
export DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$XDG_CONFIG_HOME/quorvel"
printf '{"apiKey":"sk-e2e"}' >"$XDG_CONFIG_HOME/quorvel/preferences.json"

requests() { curl -s "$host/debug/requests"; }

# run NAME WIDTH HEIGHT LOOK TEXT: one session of the app at that size.
run() {
    local name=$1 width=$2 height=$3 look=$4 text=$5
    QUORVEL_SCREENSHOT_DELAY_MS=15000 "$app" --api-host "$host" --favicon-host "$host" "--$look" --screenshot "$out/app-$name.png" \
        >"$work/$name.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    local window
    window=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    if [ -z "$window" ]; then
        echo "app e2e: no window for $name"
        return 1
    fi
    xdotool windowsize --sync "$window" "$width" "$height"
    sleep 1.5
    # The message field sits at the bottom of the window: click it, type, Return.
    xdotool mousemove --window "$window" $((width / 2)) $((height - 30)) click 1
    sleep 0.3
    xdotool type --delay 20 "$text"
    xdotool key Return
    # The answer and then its title request reach the service.
    for _ in $(seq 1 100); do
        requests | grep -q 'Generate a concise, descriptive title' && requests | grep -q "$text" && break
        sleep 0.1
    done
    wait "$pid"
}

# A first start without a key, against a service of its own: the prompt has
# the keyboard, so the key typed and Return store it and send nothing; no
# message is ever made of it.
"$service" --port 0 >"$work/first-service.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^listening on ' "$work/first-service.out" 2>/dev/null && break; sleep 0.1; done
first_host=$(sed -n 's/^listening on //p' "$work/first-service.out" | head -n 1)
first_start() {
    local config="$work/first-config"
    mkdir -p "$config"
    XDG_CONFIG_HOME="$config" "$app" --api-host "$first_host" --favicon-host "$first_host" >"$work/first.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    local window
    window=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$window" ] || { echo "app e2e: no window for the first start"; return 1; }
    xdotool windowfocus --sync "$window" 2>/dev/null
    sleep 1.5
    # Return on the empty field keeps the prompt open (the key typed next
    # would otherwise go to the message field and be sent).
    xdotool key Return
    sleep 0.5
    xdotool type --delay 20 "sk-typed-at-first-start"
    xdotool key Return
    for _ in $(seq 1 50); do
        grep -q 'sk-typed-at-first-start' "$config/quorvel/preferences.json" 2>/dev/null && break
        sleep 0.1
    done
    sleep 1
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    curl -s "$first_host/debug/requests" >"$work/first-requests.json"
}
first_start
first_prefs="$work/first-config/quorvel/preferences.json"
# Kept for the --api-host address it was typed for, under an entry of its
# own, never as the default service's key.
check "the key typed at the prompt is stored for its address" \
    grep -Eq '"apiKey\.[0-9a-f-]{36}": *"sk-typed-at-first-start"' "$first_prefs"
check "the default service does not get it" sh -c "! grep -q '\"apiKey\": *\"sk-typed' '$first_prefs'"
check "the preference file is the owner's alone" sh -c "[ \"\$(stat -c %a '$work/first-config/quorvel/preferences.json')\" = 600 ]"
no_message_made_of_the_key() {
    node -e '
        const requests = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
        const ok = requests.every(r => !r.path.startsWith("/v1/responses") && !r.body.includes("sk-typed-at-first-start"));
        process.exit(ok ? 0 : 1);' "$work/first-requests.json"
}
check "nothing was sent as a message, the key least of all" no_message_made_of_the_key

run phone-light 390 844 light "Hello from the keyboard"
check "the typed message was sent" sh -c "curl -s '$host/debug/requests' | grep -q 'Hello from the keyboard'"
check "a title was asked for" sh -c "curl -s '$host/debug/requests' | grep -q 'Generate a concise, descriptive title'"
check "phone screenshot" test -s "$out/app-phone-light.png"

run tablet-dark 1200 800 dark "A second hello"
check "the second message was sent" sh -c "curl -s '$host/debug/requests' | grep -q 'A second hello'"
check "tablet screenshot" test -s "$out/app-tablet-dark.png"

run phone-dark 390 844 dark "Dark phone"
check "phone dark screenshot" test -s "$out/app-phone-dark.png"
run tablet-light 1200 800 light "Light tablet #search"
check "tablet light screenshot" test -s "$out/app-tablet-light.png"

# The key goes to the service only: never to the favicon service (here the
# same host, told apart by path), never in an address, never in a log.
requests >"$work/requests.json"
key_check() {
    node -e '
        const requests = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
        const auth = r => Object.entries(r.headers).some(([k, v]) => k.toLowerCase() === "authorization");
        const favicons = requests.filter(r => r.path.startsWith("/ip3/"));
        const service = requests.filter(r => r.path.startsWith("/v1/"));
        const ok = favicons.length > 0 && favicons.every(r => !auth(r)) &&
            service.length > 0 && service.every(r => r.headers.Authorization === "Bearer sk-e2e") &&
            requests.every(r => !r.path.includes("sk-e2e"));
        process.exit(ok ? 0 : 1);' "$work/requests.json"
}
check "favicons were fetched without the key, the service always with it, no address holds it" key_check
check "no log holds the key" sh -c "! grep -q 'sk-e2e' '$work'/*.log"

echo "app e2e: $passed passed, $failed failed"
test "$failed" -eq 0
