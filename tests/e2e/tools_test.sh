#!/usr/bin/env bash
# Runs quorvel-tool against quorvel-demo-service the way an outside script
# would, and checks what it prints and how it exits.
set -u
tool=$1
service=$2
work=$(mktemp -d)
trap 'kill $service_pid 2>/dev/null; rm -rf "$work"' EXIT

passed=0
failed=0
check() {  # name, condition command...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
    fi
}
contains() { grep -q -- "$2" "$1"; }

"$service" --port 0 >"$work/service.out" 2>/dev/null &
service_pid=$!
for _ in $(seq 1 100); do
    grep -q '^listening on ' "$work/service.out" 2>/dev/null && break
    sleep 0.1
done
host=$(sed -n 's/^listening on //p' "$work/service.out" | head -n 1)
check "service announces its address" test -n "$host"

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

# Plumbing commands keep their output contract.
printf 'event: hello\ndata: a\ndata: b\nid: 7\nretry: 30\n\n' | "$tool" sse --chunks 1,2 >"$work/sse.out"
check "sse joins data lines and keeps id and retry" contains "$work/sse.out" '{"event":"hello","data":"a\\nb","id":"7","retry":30}'
printf 'data: {"type":"response.output_text.delta","item_id":"m","output_index":0,"content_index":0,"delta":"Hi","sequence_number":1}\n\ndata: {"type":"response.brand_new","sequence_number":2}\n\n' \
    | "$tool" events >"$work/events.out"
check "events decodes a text delta" contains "$work/events.out" '"case":"outputText.delta","delta":"Hi"'
check "events skips an unknown type" contains "$work/events.out" '{"type":"response.brand_new","skipped":true}'
echo '{"kind":"status","code":429}' | "$tool" error-text >"$work/et.out"
check "error-text words a 429" contains "$work/et.out" 'Rate limit exceeded. Please wait a moment and try again.'
echo '{"text":"see 【1†x】","sources":[{"id":"1","title":"A (b)","url":"p(1)~q"}]}' | "$tool" citations >"$work/cit.out"
check "citations escape address and title" contains "$work/cit.out" 'see \[1\](#cite-1~p%281%29%7Eq~A%20%28b%29)'
"$tool" color '#FF8000' >"$work/color.out"
check "color reads hex" contains "$work/color.out" '{"r":255,"g":128,"b":0,"a":255}'

echo "e2e: $passed passed, $failed failed"
test "$failed" -eq 0
