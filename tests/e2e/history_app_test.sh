#!/usr/bin/env bash
# Saved conversations through the whole app, offscreen, with `quorvel --demo`
# in throwaway configuration and data folders:
# - with the switch off nothing is written;
# - with it on, a message sent and a normal quit keep the conversation with
#   its answer and generated title;
# - a run killed with SIGKILL while an answer streams keeps every
#   conversation stored before, and the interrupted one ends with its
#   question, nothing left streaming;
# - one killed after part of its answer was kept reads back with that part,
#   marked interrupted, in the record and in its Markdown;
# - a file of garbage in place of the store is set aside, the app starts
#   with a fresh one and says so.
# Pictures are left in the screenshots folder.
set -u
app=$1
tool=$2
out=${3:-screenshots}
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
# No desktop keyring: the demo never uses one.
export DBUS_SESSION_BUS_ADDRESS=disabled:
prefs="$XDG_CONFIG_HOME/quorvel/demo-preferences.json"
store="$XDG_DATA_HOME/quorvel/demo-history.sqlite3"

# run NAME [ARGS...]: one normal session that quits after its picture.
run() {
    local name=$1
    shift
    QUORVEL_SCREENSHOT_DELAY_MS=${DELAY_MS:-4000} "$app" --demo --screenshot "$out/history-$name.png" "$@" \
        >"$work/$name.log" 2>&1
}
saved() { "$tool" history "$@" --demo; }
# field JSON-LINE FIELD
field() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }

# --- the switch off (the default): nothing written, no file made.
run off --send "not kept"
check "a session with the switch off ends normally" test -s "$out/history-off.png"
check "with the switch off no file appears" sh -c "! ls '$XDG_DATA_HOME'/quorvel/* >/dev/null 2>&1"

# The switch on, in the demo's own preference file, keeping its other keys.
python3 - "$prefs" <<'PY'
import json, os, sys
path = sys.argv[1]
prefs = {}
if os.path.exists(path):
    with open(path) as f:
        prefs = json.load(f)
prefs["saveHistory"] = True
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path, "w") as f:
    json.dump(prefs, f)
PY

# --- a message, its answer and title, and a normal quit.
run first --send hello
saved list >"$work/list1"
check "the first session keeps one conversation" test "$(wc -l <"$work/list1")" -eq 1
first=$(head -n 1 "$work/list1")
first_id=$(field "$first" id)
check "its title was generated" test "$(field "$first" titleState)" = generated
check "the file is the owner's alone" test "$(stat -c %a "$store")" = 600
check "the folder is the owner's alone" test "$(stat -c %a "$(dirname "$store")")" = 700

# --- a run killed while its answer streams.
"$app" --demo --send "#long 200" >"$work/killed.log" 2>&1 &
killed=$!
pids+=($killed)
second=""
for _ in $(seq 1 400); do
    if [ "$(saved list 2>/dev/null | wc -l)" -ge 2 ]; then
        # (and no word from the shell about the job it killed)
        { kill -9 "$killed"; wait "$killed"; } 2>/dev/null
        second=$(saved list | grep -v "$first_id" | head -n 1)
        break
    fi
    sleep 0.02
done
check "the message was stored before the answer ended" test -n "$second"
check "the run was killed mid-answer" test "$(field "$second" messages)" = 1

# --- the next start: both there, whole, nothing streaming.
DELAY_MS=2500 run third
check "the next start ends normally" test -s "$out/history-third.png"
check "the next start has nothing to say" sh -c "! grep -q 'Saved conversations' '$work/third.log'"
saved list >"$work/list3"
check "both conversations are listed" test "$(wc -l <"$work/list3")" -eq 2
check "newest first" test "$(field "$(head -n 1 "$work/list3")" id)" = "$(field "$second" id)"
saved show "$first_id" >"$work/first.json"
whole_first() {
    python3 - "$work/first.json" <<'PY'
import json, sys
chat = json.load(open(sys.argv[1]))
m = chat["messages"]
ok = (chat["titleState"] == "generated" and chat["title"] not in ("", "Untitled") and len(m) == 2
      and m[0]["role"] == "user" and m[0]["content"] == "hello" and m[1]["role"] == "assistant"
      and m[1]["content"].rstrip().endswith("no internet connection is needed.")
      and not m[1].get("isStreaming") and not m[1].get("streamError"))
sys.exit(0 if ok else 1)
PY
}
check "the first keeps its generated title and whole answer" whole_first
saved show "$(field "$second" id)" >"$work/second.json"
settled_second() {
    python3 - "$work/second.json" <<'PY'
import json, sys
chat = json.load(open(sys.argv[1]))
m = chat["messages"]
ok = (len(m) == 1 and m[-1]["role"] == "user" and m[-1]["content"] == "#long 200"
      and not any(x.get("isStreaming") or x.get("isThinking") for x in m))
sys.exit(0 if ok else 1)
PY
}
check "the interrupted one ends with its question and nothing streaming" settled_second

# --- a run killed once part of its answer was kept (the answer stalls
# halfway, and what arrived is kept every few seconds while it waits).
"$app" --demo --send "#fail stall tell me" >"$work/stalled.log" 2>&1 &
stalled=$!
pids+=($stalled)
cut=""
for _ in $(seq 1 1500); do
    cut=$(saved list 2>/dev/null | grep -v -e "$first_id" -e "$(field "$second" id)" | head -n 1)
    if [ -n "$cut" ] && [ "$(field "$cut" messages)" = 2 ]; then
        { kill -9 "$stalled"; wait "$stalled"; } 2>/dev/null
        break
    fi
    cut=""
    sleep 0.02
done
check "part of the stalled answer was kept before the kill" test -n "$cut"
if [ -n "$cut" ]; then
    saved show "$(field "$cut" id)" >"$work/cut.json"
    check "read back, it is marked interrupted" python3 -c '
import json, sys
m = json.load(open(sys.argv[1]))["messages"][-1]
sys.exit(0 if m["role"] == "assistant" and m["content"] and m.get("endReason") == "interrupted" else 1)' "$work/cut.json"
    saved export "$(field "$cut" id)" >"$work/cut.md"
    check "its Markdown says so in italics under the answer" grep -qx '\*Interrupted\*' "$work/cut.md"
    check "history list puts it, written in last, first" test "$(field "$(saved list | head -n 1)" id)" = "$(field "$cut" id)"
fi

# --- garbage in place of the store.
rm -f "$store-wal" "$store-shm"
head -c 8192 /dev/urandom >"$store"
DELAY_MS=2500 run damaged
check "the app starts on a damaged store" test -s "$out/history-damaged.png"
check "the damaged file is set aside" sh -c "ls '$store'.corrupt-* >/dev/null 2>&1"
check "the window says a fresh store was started" \
    grep -q "Saved conversations could not be read; a fresh store was started." "$work/damaged.log"
check "the fresh store holds nothing" test "$(saved list | wc -l)" -eq 0

echo "history app e2e: $passed passed, $failed failed"
test "$failed" -eq 0
