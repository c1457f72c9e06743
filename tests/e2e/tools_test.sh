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

echo "e2e: $passed passed, $failed failed"
test "$failed" -eq 0
