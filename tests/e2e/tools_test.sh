#!/usr/bin/env bash
# Runs quorvel-tool against quorvel-demo-service the way an outside script
# would, and checks what it prints and how it exits.
set -u
tool=$1
service=$2
work=$(mktemp -d)
trap 'kill $service_pid 2>/dev/null; rm -rf "$work"' EXIT

source "$(dirname "$0")/checks.sh"

start_demo_service "$service" "$work/service.out"
check "service announces its address" test -n "$host"

# A client that takes its time to send its first request is still answered.
python3 - "$host" >"$work/slow.out" <<'PY'
import socket, sys, time
host, port = sys.argv[1].split("//")[1].split(":")
s = socket.create_connection((host, int(port)))
time.sleep(0.3)
s.sendall(b"GET /v1/models HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer sk-e2e\r\n\r\n")
s.settimeout(5)
print(s.recv(64).decode(errors="replace").splitlines()[0])
PY
check "a slow first request is answered" contains "$work/slow.out" '^HTTP/1.1 200'

# config: a stored key fetches the service's catalogue; a stored id it offers is restored.
printf '{"apiKey":"sk-e2e","selectedModel":"demo-reasoner","maxPromptMessages":"bad"}' >"$work/prefs.json"
"$tool" config --prefs "$work/prefs.json" --api-host "$host" >"$work/config.out"
check "config exits 0" test $? -eq 0
check "config restores the remembered model" contains "$work/config.out" '"currentModel":"demo-reasoner"'
check "config falls back on a mistyped setting" contains "$work/config.out" '"maxMessages":75'
check "config keeps the preference file private" test "$(stat -c %a "$work/prefs.json")" = 600

# config without a key: built-in catalogue, nothing fetched.
"$tool" config --prefs "$work/new.json" --api-host "$host" >"$work/config2.out"
check "config without a key uses the built-in catalogue" contains "$work/config2.out" '"displayName":"GPT-4.1 Mini"'

# record commands.
"$tool" record reverse-id 1735000000000 >"$work/rid.out"
check "reverse id prefix" contains "$work/rid.out" '^8264999999999_'
echo '{"paragraph":{},"table":{}}' | "$tool" record content-chunk-type decode >"$work/cct.out"
check "two-key chunk type exits 1" test $? -eq 1
check "two-key chunk type error text" contains "$work/cct.out" 'Invalid number of keys found, expected one.'
msg='{"id":"m1","role":"assistant","content":"Half","isThinking":false,"timestamp":"2025-01-31T12:34:56.789Z","isCollapsed":true,"isStreaming":false,"endReason":"stopped"}'
echo "$msg" | "$tool" record message decode >"$work/msg.out"
check "a message's endReason comes back last, byte for byte" test "$(cat "$work/msg.out")" = "$msg"
echo "${msg%,\"endReason\"*}}" | "$tool" record message decode >"$work/msg2.out"
check "a message without one has no endReason key" test "$(cat "$work/msg2.out")" = "${msg%,\"endReason\"*}}"
echo '{"role":"assistant","content":"x","endReason":"finished"}' | "$tool" record message decode >"$work/msg3.out"
check "an unknown endReason exits 1" test $? -eq 1
"$tool" record nonsense >/dev/null 2>&1
check "unknown record kind is a usage error" test $? -eq 2

# chat: a streamed answer, then the conversation as the last line.
"$tool" chat --api-host "$host" --key sk-e2e --json "#reasoning hello" >"$work/chat.out" 2>"$work/chat.err"
check "chat exits 0" test $? -eq 0
check "chat prints the answer" test "$(wc -c <"$work/chat.out")" -gt 100
check "chat ends with the conversation" sh -c "tail -n 1 '$work/chat.out' | grep -q '\"titleState\":\"generated\"'"
check "chat shows the reasoning summary" contains "$work/chat.err" 'thinking'

"$tool" chat --api-host "$host" --key bad-key "hello" >"$work/bad.out" 2>"$work/bad.err"
check "a failed answer exits 3" test $? -eq 3
check "a failed answer prints its sentence" contains "$work/bad.err" 'Invalid API key. Please check your key and try again.'

# A web page where the answer belongs is a failure in every protocol, never an empty answer.
for protocol in responses chat-completions auto; do
    "$tool" chat --api-host "$host" --key sk-e2e --protocol $protocol "#fail html hello" >"$work/html.out" 2>"$work/html.err"
    check "a page answer over $protocol exits 3" test $? -eq 3
    check "a page answer over $protocol says so" contains "$work/html.err" \
        'The service at 127.0.0.1 did not answer like a model service.'
done
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$tool" chat --api-host "http://127.0.0.1:$closed" --key sk-e2e "hello" >/dev/null 2>"$work/refused.err"
check "nothing listening exits 3" test $? -eq 3
check "nothing listening says where" contains "$work/refused.err" \
    "Nothing is answering at 127.0.0.1:$closed. Is the service running?"

# A stalled answer ends at the client's time-out; the wait sleeps instead of spinning.
TIMEFORMAT='%U %S'
{ time "$tool" chat --api-host "$host" --key sk-e2e --timeout-ms 2000 "#fail stall hello" \
      >"$work/stall.out" 2>"$work/stall.err"; echo "status $?" >"$work/stall.status"; } 2>"$work/stall.time"
check "a stalled answer exits 3" grep -q 'status 3' "$work/stall.status"
check "a stalled answer says it timed out" contains "$work/stall.err" 'Request timed out. Please try again.'
check "a stalled answer keeps its first words" test "$(wc -c <"$work/stall.out")" -gt 10
check "waiting on a stalled answer costs almost no CPU" \
    awk '{ exit !($1 + $2 < 1.0) }' "$work/stall.time"

# After a failed answer no title is waited for; --keep-going sends the rest.
timeout 20 "$tool" chat --api-host "$host" --key sk-e2e --json "#fail error-body hello" >"$work/failjson.out" 2>/dev/null
check "a failed answer with --json exits 3 at once" test $? -eq 3
check "a failed answer with --json ends with the conversation" \
    sh -c "tail -n 1 '$work/failjson.out' | grep -q '\"streamError\":\"You exceeded your current quota'"
"$tool" chat --api-host "$host" --key sk-e2e --keep-going "#fail 429 first" "second" >"$work/keep.out" 2>"$work/keep.err"
check "--keep-going still exits 3" test $? -eq 3
check "--keep-going sends the next prompt" test "$(wc -c <"$work/keep.out")" -gt 100
"$tool" chat --api-host "$host" --key sk-e2e "#fail 429 first" "second" >"$work/stop.out" 2>/dev/null
check "without --keep-going the rest is not sent" test "$(wc -c <"$work/stop.out")" -lt 10
"$tool" chat --timeout-ms 0 hello >/dev/null 2>&1
check "a time-out of 0 is a usage error" test $? -eq 2

# Plumbing commands keep their output contract.
printf 'event: hello\ndata: a\ndata: b\nid: 7\nretry: 30\n\n' | "$tool" sse --chunks 1,2 >"$work/sse.out"
check "sse joins data lines and keeps id and retry" contains "$work/sse.out" '{"event":"hello","data":"a\\nb","id":"7","retry":30}'
printf 'data: {"type":"response.output_text.delta","item_id":"m","output_index":0,"content_index":0,"delta":"Hi","sequence_number":1}\n\ndata: {"type":"response.brand_new","sequence_number":2}\n\n' \
    | "$tool" events >"$work/events.out"
check "events decodes a text delta" contains "$work/events.out" '"case":"outputText.delta","delta":"Hi"'
check "events skips an unknown type" contains "$work/events.out" '{"type":"response.brand_new","skipped":true}'
echo '{"kind":"status","code":429}' | "$tool" error-text >"$work/et.out"
check "error-text words a 429" contains "$work/et.out" 'Rate limit exceeded. Please wait a moment and try again.'
# The earlier inputs keep their sentences; the new kinds name the place.
for input in '{"kind":"url","code":-1004}|Network error. Please check your connection.' \
    '{"kind":"status","code":404}|Model not found. The selected model may not be available on your plan.' \
    '{"kind":"refused","host":"127.0.0.1","port":8080}|Nothing is answering at 127.0.0.1:8080. Is the service running?' \
    '{"kind":"status","code":404,"url":"http://127.0.0.1:8080/models"}|127.0.0.1 answered 404 for /models. The address may need /v1 at the end.' \
    '{"kind":"not-event-stream","url":"http://127.0.0.1:8080/v1/responses"}|The service at 127.0.0.1 did not answer like a model service.'; do
    printf '%s' "${input%%|*}" | "$tool" error-text >"$work/et.out"
    check "error-text words ${input%%|*}" contains "$work/et.out" "\"sentence\":\"${input#*|}\""
done
echo '{"kind":"refused","host":"127.0.0.1"}' | "$tool" error-text >/dev/null
check "error-text wants the refused port" test $? -eq 1
"$tool" --help | grep -q 'not-event-stream'
check "the help shows the error-text kinds" test $? -eq 0
echo '{"text":"see 【1†x】","sources":[{"id":"1","title":"A (b)","url":"p(1)~q"}]}' | "$tool" citations >"$work/cit.out"
check "citations escape address and title" contains "$work/cit.out" 'see \[1\](#cite-1~p%281%29%7Eq~A%20%28b%29)'
"$tool" color '#FF8000' >"$work/color.out"
check "color reads hex" contains "$work/color.out" '{"r":255,"g":128,"b":0,"a":255}'

# JSON nested absurdly deep is each command's decoding error, never a crash.
deep() {  # levels, text before, text after
    printf '%s' "$2"
    printf '%*s' "$1" '' | tr ' ' '['
    printf '%*s' "$1" '' | tr ' ' ']'
    printf '%s' "$3"
}
deep 60000 '{"a":' ',"b":1}' | "$tool" events >"$work/deep-events.out"
check "events survives a deep object" test $? -le 1
printf 'data: %s\n\n' "$(deep 100000 '{"type":"response.brand_new_event","extra":' ',"sequence_number":1}')" \
    | "$tool" events >"$work/deep-event.out"
check "a deep event exits 1" test $? -eq 1
check "a deep event is a decoding error" contains "$work/deep-event.out" '"errorKind":"decoding"'
deep 100000 '{"error":{"message":"m","type":"t","x":' '}}' | "$tool" error-body >"$work/deep-body.out"
check "a deep error body has no shape" contains "$work/deep-body.out" '{"shape":null}'
deep 100000 '{"id":"x","title":' '}' | "$tool" record chat decode >"$work/deep-record.out"
check "a deep record exits 1" test $? -eq 1
check "a deep record says why" contains "$work/deep-record.out" 'deeper than'

echo "e2e: $passed passed, $failed failed"
test "$failed" -eq 0
