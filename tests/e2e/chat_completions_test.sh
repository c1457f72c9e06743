#!/usr/bin/env bash
# quorvel-tool chat over Chat Completions: against a small service written
# apart from the client (chat_completions_server.py, which speaks as the
# llama.cpp and Ollama servers do and has no Responses API), and against
# quorvel-demo-service serving one protocol only. When bench/compare's Node
# packages are installed, the OpenAI Node SDK reads the demo service's stream
# too.
set -u
tool=$1
service=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT

source "$here/checks.sh"

# Starts a program that prints "listening on URL" first; sets url.
start() {  # log, command...
    local log=$1
    shift
    "$@" >"$log" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 1 100); do
        grep -q '^listening on ' "$log" 2>/dev/null && break
        sleep 0.1
    done
    url=$(sed -n 's/^listening on //p' "$log" | head -n 1)
}

# Reads the request log of the independent service: field of the Nth request (0-based) as JSON.
request() {  # n, python expression over r (the request) and body (its JSON body)
    python3 - "$work/requests.jsonl" "$1" "$2" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
r = lines[int(sys.argv[2])]
body = json.loads(r["body"]) if r["body"] else None
print(json.dumps(eval(sys.argv[3])))
PY
}

start "$work/server.out" python3 "$here/chat_completions_server.py" "$work/requests.jsonl"
check "the independent service starts" test -n "$url"

# No key, automatic protocol: the Responses API is asked first, then Chat Completions.
"$tool" chat --api-host "$url" --protocol auto --json "What is 2 + 2?" >"$work/chat.out" 2>"$work/chat.err"
check "chat over Chat Completions exits 0" test $? -eq 0
check "the whole text is on stdout" contains "$work/chat.out" '^Two plus two is \*\*four\*\*\.$'
check "the text ends as sent" contains "$work/chat.out" '^That is all\.'
check "the reasoning is the answer's thoughts" sh -c "tail -n 1 '$work/chat.out' | grep -q '\"thoughts\":\"The user asks a sum. Two and two make four.\"'"
post_paths=$(grep -o '"method": "POST", "path": "[^"]*"' "$work/requests.jsonl" | head -n 2 | sed 's/.*"path": //' | tr '\n' ' ')
check "Responses first, then Chat Completions" test "$post_paths" = '"/v1/responses" "/v1/chat/completions" '
check "no request carries an Authorization header" sh -c "! grep -qi '\"authorization\"' '$work/requests.jsonl'"
chat_index=$(grep -n '"path": "/v1/chat/completions"' "$work/requests.jsonl" | head -n 1 | cut -d: -f1)
first=$((chat_index - 1))
check "the system prompt comes first" test "$(request $first 'body["messages"][0]["role"]')" = '"system"'
check "the question comes last" test "$(request $first 'body["messages"][-1]')" = '{"role": "user", "content": "What is 2 + 2?"}'
check "the stream asks for the usage chunk" test "$(request $first 'body["stream_options"]')" = '{"include_usage": true}'

"$tool" chat --api-host "$url" --protocol auto "Please fail mid-stream" >"$work/fail.out" 2>"$work/fail.err"
check "an error chunk mid-stream exits 3" test $? -eq 3
check "an error chunk mid-stream prints its sentence" contains "$work/fail.err" '^The model ran out of memory\.$'
check "the words before the error stay" contains "$work/fail.out" '^Two plus two'

"$tool" chat --api-host "$url" --protocol nonsense "hi" >/dev/null 2>"$work/usage.err"
check "an unknown protocol is a usage error" test $? -eq 2
check "the usage error names the protocols" contains "$work/usage.err" 'responses, chat-completions or auto'

# quorvel-demo-service serving Chat Completions only.
start "$work/demo.out" "$service" --port 0 --protocol chat-completions
check "the demo service starts with --protocol" test -n "$url"
"$tool" chat --api-host "$url" --key sk-e2e --protocol chat-completions --json "#reasoning hello" \
    >"$work/demo-chat.out" 2>"$work/demo-chat.err"
check "chat-completions against the demo exits 0" test $? -eq 0
check "the demo's answer arrives" contains "$work/demo-chat.out" 'Quorvel demo service'
check "the demo's title arrives" sh -c "tail -n 1 '$work/demo-chat.out' | grep -q '\"titleState\":\"generated\"'"
"$tool" chat --api-host "$url" --key sk-e2e --protocol responses "hello" >/dev/null 2>"$work/demo-404.err"
check "the protocol not served is a 404" contains "$work/demo-404.err" '^Model not found\.'
"$tool" chat --api-host "$url" --key sk-e2e --protocol chat-completions "#fail content-filter hi" \
    >/dev/null 2>"$work/demo-filter.err"
check "a content filter stop is its sentence" contains "$work/demo-filter.err" \
    "^The answer was stopped by the service's content filter\.$"
"$service" --protocol sometimes >/dev/null 2>&1
check "the demo service refuses an unknown protocol" test $? -eq 2

# The OpenAI Node SDK's chat.completions.stream() reads the demo service's stream.
compare=$here/../../bench/compare
if [ -d "$compare/node_modules/openai" ] && command -v node >/dev/null; then
    (cd "$compare" && node --input-type=module -e '
import OpenAI from "openai";
const client = new OpenAI({ apiKey: "sk-e2e", baseURL: process.argv[1] + "/v1", maxRetries: 0 });
const stream = client.chat.completions.stream({ model: "gpt-4.1", stream_options: { include_usage: true },
    messages: [{ role: "user", content: "#reasoning hello" }] });
let text = "", reasoning = "";
for await (const chunk of stream) {
    const delta = chunk.choices[0]?.delta ?? {};
    text += delta.content ?? "";
    reasoning += delta.reasoning_content ?? "";
}
const done = await stream.finalChatCompletion();
console.log(JSON.stringify({ text, reasoning, finish: done.choices[0].finish_reason,
    whole: done.choices[0].message.content === text, usage: done.usage?.total_tokens ?? null }));
' "$url") >"$work/node.out" 2>"$work/node.err"
    check "the Node SDK reads the demo stream" test $? -eq 0
    check "the Node SDK gets the text and its end" contains "$work/node.out" '"finish":"stop","whole":true'
    check "the Node SDK sees the reasoning deltas" contains "$work/node.out" '"reasoning":"\*\*Understanding the question\*\*'
    check "the Node SDK gets the usage" sh -c "! grep -q '\"usage\":null' '$work/node.out'"
else
    echo "chat completions e2e: the Node SDK check is skipped (run bench/compare/run intake once to install it)"
fi

echo "e2e: $passed passed, $failed failed"
test "$failed" -eq 0
