#!/usr/bin/env bash
# A window left alone draws nothing. Under a real X server and window manager,
# on the xcb platform with Qt's default (OpenGL) renderer, the app shows an
# answer made of one code block of 1,000 lines of 200 characters, then sits
# idle for a minute with the message field focused: its memory stays within a
# few MB and it spends next to no CPU. (A cursor that blinks for ever made the
# window draw several frames a second; with a block this size each frame cost
# tens of milliseconds and left memory behind in the GL driver.)
set -u
app=$1
service=$2
idle_seconds=${QUORVEL_IDLE_SECONDS:-60}
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

for tool in Xvfb openbox xdotool curl python3; do
    command -v "$tool" >/dev/null || { echo "idle e2e: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

# A Responses stream whose answer is the code block, in pieces of 4,000 characters.
python3 - "$work/code.sse" <<'EOF'
import json, sys
lines = []
for i in range(1000):
    line = f"    value_{i} = compute(alpha_{i}, beta={i}, gamma='"
    line += ("abc + def_" * 30)[: 198 - len(line)] + "')"
    lines.append(line)
text = "Here is the code:\n\n```python\n" + "\n".join(lines) + "\n```\n"
def response(status):
    return {"id": "resp_idle", "object": "response", "created_at": 0, "status": status, "model": "demo",
            "text": {"format": {"type": "text"}}, "tools": [], "output": [],
            "metadata": {}, "parallel_tool_calls": True, "tool_choice": "auto"}
events = [("response.created", {"response": response("in_progress")})]
for at in range(0, len(text), 4000):
    events.append(("response.output_text.delta", {"item_id": "msg_idle", "output_index": 0, "content_index": 0,
                                                  "delta": text[at:at + 4000]}))
events.append(("response.completed", {"response": response("completed")}))
with open(sys.argv[1], "w") as out:
    for n, (kind, data) in enumerate(events):
        data = {"type": kind, "sequence_number": n, **data}
        out.write(f"event: {kind}\ndata: {json.dumps(data)}\n\n")
EOF

start_demo_service "$service" "$work/service.out" --replay "$work/code.sse"
pids+=("$service_pid")
check "service starts" test -n "$host"

start_display "$work/display"
pids+=("$display_pid")
openbox >/dev/null 2>&1 &
pids+=($!)
export QT_QPA_PLATFORM=xcb
unset QT_QUICK_BACKEND QSG_RHI_BACKEND
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$XDG_CONFIG_HOME/quorvel"
printf '{"apiKey":"sk-e2e"}' >"$XDG_CONFIG_HOME/quorvel/preferences.json"

"$app" --api-host "$host" --favicon-host "$host" --send "Show me the code" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

# The title request follows the end of the answer.
for _ in $(seq 1 600); do
    curl -s "$host/debug/requests" | grep -q 'Generate a concise, descriptive title' && break
    sleep 0.1
done
check "the answer arrives" sh -c "curl -s '$host/debug/requests' | grep -q 'Generate a concise, descriptive title'"
# Let the answer's views settle, then give the message field the keyboard,
# as a person about to type would.
sleep 3
window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
check "the window is shown" test -n "$window"
if [ -n "$window" ]; then
    height=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: [0-9]*x//p')
    xdotool mousemove --window "$window" 120 $((height - 80)) click 1
    xdotool mousemove 5 5
fi
sleep 1

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
ticks_per_second=$(getconf CLK_TCK)
rss_before=$(rss_kb)
cpu_before=$(cpu_ticks)
sleep "$idle_seconds"
rss_after=$(rss_kb)
cpu_after=$(cpu_ticks)
grown_kb=$((rss_after - rss_before))
cpu_ms=$(((cpu_after - cpu_before) * 1000 / ticks_per_second))
echo "idle e2e: ${idle_seconds} s idle: memory ${rss_before} kB -> ${rss_after} kB (${grown_kb} kB), CPU ${cpu_ms} ms"
check "memory stays within a few MB while idle (grew ${grown_kb} kB)" test "$grown_kb" -le 8192
# Near zero: at most 3% of the idle time (the cursor blinks for a few seconds first).
check "CPU stays near zero while idle (${cpu_ms} ms in ${idle_seconds} s)" test "$cpu_ms" -le $((idle_seconds * 30))
check "the app is still running" kill -0 "$app_pid"

[ "$failed" -eq 0 ] || { echo "idle e2e: the app said:"; tail -n 20 "$work/app.log"; }
echo "idle e2e: $passed passed, $failed failed"
test "$failed" -eq 0
