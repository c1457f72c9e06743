#!/usr/bin/env bash
# quorvel-tool mcp on a throwaway preference file, against our own stdio tool
# server: the servers kept, their secrets kept apart (no keyring here: the
# owner-only preference file), an import, and tools listed and called,
# including a tool's own failure and a server that dies mid-call.
set -u
tool=$1
server=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$here/checks.sh"

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$work/folder"
# No keyring can answer without a bus.
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset DISPLAY
prefs="$work/prefs.json"
mcp() { "$tool" mcp --prefs "$prefs" "$@"; }

mcp list >"$work/empty.out"
check "no servers at first" test ! -s "$work/empty.out"

# A server argument that looks like one of ours stays the server's.
printf 'QUORVEL_TEST_VALUE=s3cret-value\n\n' |
    mcp add --name ours --command "$server" --arg --page-size --arg 2 --cwd "$work/folder" --secrets-stdin \
        >"$work/add.out" 2>"$work/add.err"
check "add exits 0" test $? -eq 0
check "add prints the server, disabled and unconfirmed" \
    contains "$work/add.out" '"name":"ours","transport":"stdio".*"arguments":\["--page-size","2"\].*"environment":\["QUORVEL_TEST_VALUE"\],"enabled":false,"confirmed":false'
check "the secret is in the owner-only file, not in the list" \
    python3 -c 'import json,sys; p=json.load(open(sys.argv[1])); s=p["toolServers"][0]
assert "s3cret-value" not in json.dumps(p["toolServers"])
assert p["toolServer.%s.env.QUORVEL_TEST_VALUE" % s["id"]] == "s3cret-value"' "$prefs"
check "the preference file is the owner's alone" test "$(stat -c %a "$prefs")" = 600
mcp list >"$work/list.out"
check "list never shows a secret" bash -c "! grep -q s3cret-value '$work/list.out'"
check "list shows the server's state" contains "$work/list.out" '"name":"ours".*"state":"off"'

mcp add --name ours --command true >/dev/null 2>"$work/dup.err"
check "a name in use is refused" test $? -eq 1
check "the refusal says why, on stderr" contains "$work/dup.err" '{"error":"A tool server is already named '"'"'ours'"'"'."}'
mcp add --name both --command true --url http://127.0.0.1:1/mcp >/dev/null 2>&1
check "a command and an address at once is a usage error" test $? -eq 2
printf 'no equals sign here\n' | mcp add --name bad --command true --secrets-stdin >/dev/null 2>"$work/bad.err"
check "a secret line that is not NAME=VALUE fails" test $? -eq 1
check "without repeating the line" bash -c "! grep -q 'no equals' '$work/bad.err'"
printf '\n' | mcp add --name bad --command true --secrets-stdin >/dev/null 2>"$work/none.err"
check "--secrets-stdin with none given fails" contains "$work/none.err" '{"error":"No secrets came on standard input."}'
mcp list >"$work/after-bad.out"
check "refused servers are not kept" test "$(wc -l <"$work/after-bad.out")" -eq 1
mcp add --name web --url http://127.0.0.1:1/mcp --enable >"$work/web.out"
check "--enable enables and confirms" contains "$work/web.out" '"enabled":true,"confirmed":true'

mcp tools ours >"$work/tools.out" 2>"$work/tools.err"
check "tools exits 0" test $? -eq 0
check "tools lists every page, one line per tool" contains "$work/tools.out" '^{"name":"echo","description":"Says the text back","inputSchema":{'
check "all of them" test "$(grep -c '"name"' "$work/tools.out")" -ge 15

mcp call ours add '{"a": 2, "b": 3}' >"$work/add-call.out"
check "a call exits 0" test $? -eq 0
check "and prints the result on one line" contains "$work/add-call.out" '"structuredContent":{"sum":5.0}'
mcp call ours whereami >"$work/where.out"
check "the server runs in its folder with its secret in the environment" \
    contains "$work/where.out" "$work/folder s3cret-value"
mcp call ours everything >"$work/every.out"
check "an image comes back as base64" contains "$work/every.out" '{"data":"iVBOR[^}]*"mimeType":"image/png","type":"image"}'
mcp call ours fail >"$work/fail.out"
check "a tool's own failure exits 3" test $? -eq 3
check "and prints its result" contains "$work/fail.out" '"isError":true'
mcp call ours elicit >"$work/elicit.out"
check "a form the server asks for is declined" contains "$work/elicit.out" 'decline'

# What the server started goes with it when the command ends.
mcp call ours spawn >"$work/spawn.out"
spawned=$(python3 -c 'import json,sys; print(json.load(sys.stdin)["content"][0]["text"])' <"$work/spawn.out")
gone() { for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
check "the server's own child started" test -n "$spawned"
check "and does not outlive the command" gone "$spawned"

mcp call ours crash >"$work/crash.out" 2>"$work/crash.err"
check "a server that dies mid-call exits 1" test $? -eq 1
check "with a sentence on stderr" contains "$work/crash.err" '^{"error":"The tool server stopped (exit code 3)."}$'
check "and nothing on stdout" test ! -s "$work/crash.out"
mcp call ours echo '[1]' >/dev/null 2>&1
check "arguments that are not an object are a usage error" test $? -eq 2
mcp call web echo >/dev/null 2>"$work/web.err"
check "an HTTP address where nobody listens exits 1" test $? -eq 1
check "and says so" contains "$work/web.err" \
    '^{"error":"The tool server at http://127.0.0.1:1/mcp could not be reached (Connection refused)."}$'
mcp tools nobody 2>"$work/nobody.err"
check "an unknown server fails" contains "$work/nobody.err" "No tool server is named 'nobody'."

export IMPORTED_ARG=from-env
cat >"$work/servers.json" <<JSON
{"mcpServers": {
  "imported": {"command": "$server", "args": ["\${IMPORTED_ARG}"], "env": {"QUORVEL_TEST_VALUE": "v"}},
  "ours": {"command": "true"},
  "old": {"type": "sse", "url": "http://127.0.0.1:1/sse"}}}
JSON
mcp import "$work/servers.json" >"$work/import.out"
check "an import that leaves servers out exits 1" test $? -eq 1
check "it names what it imported" contains "$work/import.out" '"imported":\["imported"\]'
check "it reports the duplicate" contains "$work/import.out" "already named 'ours'"
check "it reports SSE as not supported" contains "$work/import.out" "'old' uses the SSE transport, which is not supported"
mcp list >"$work/list2.out"
check "the imported server is disabled, unconfirmed, its variable resolved" \
    contains "$work/list2.out" '"name":"imported".*"arguments":\["from-env"\].*"enabled":false,"confirmed":false'

printf '{"mcpServers": ' >"$work/broken.json"
mcp import "$work/broken.json" >"$work/broken.out" 2>"$work/broken.err"
check "a file that is not JSON fails the import" test $? -eq 1
check "saying so on stderr" contains "$work/broken.err" '^{"error":"The file is not JSON."}$'
mcp import "$work/missing.json" >/dev/null 2>"$work/missing.err"
check "a missing file fails the import" contains "$work/missing.err" "Cannot read $work/missing.json"

mcp remove ours >"$work/remove.out"
check "remove exits 0 and names the server" contains "$work/remove.out" '"name":"ours"'
check "its secret is gone from the file" bash -c "! grep -q s3cret-value '$prefs'"
mcp list >"$work/list3.out"
check "it is no longer listed" bash -c "! grep -q '\"name\":\"ours\"' '$work/list3.out'"

echo "passed $passed, failed $failed"
[ "$failed" -eq 0 ]
