#!/usr/bin/env bash
# quorvel-tool history against scratch stores, the way an outside script
# would use it: import, list, show, search, export, delete, damaged files,
# and chat --save against quorvel-demo-service.
set -u
tool=$1
service=$2
work=$(mktemp -d)
trap 'kill $service_pid 2>/dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

source "$(dirname "$0")/checks.sh"

model='{"id":"gpt-4.1","displayName":"GPT-4.1","fullName":"GPT-4.1","iconName":"sparkle","isMultimodal":true}'
record() {  # id title text
    printf '{"id":"%s","title":"%s","titleState":"generated","messages":[{"id":"u-%s","role":"user","content":"%s","timestamp":"2025-01-01T10:00:00.000Z"},{"id":"a-%s","role":"assistant","content":"An answer about %s.","timestamp":"2025-01-01T10:00:05.000Z"}],"createdAt":757382400,"modelType":%s}\n' \
        "$1" "$2" "$1" "$3" "$1" "$3" "$model"
}
{
    record 8264999999990_a "Morning drinks" "Where is the best café?"
    record 8264999999991_b "Zebra facts" "Why stripes?"
    record 8264999999990_a "Again" "a duplicate"
} >"$work/records.jsonl"
db="$work/h.sqlite3"

"$tool" history import "$work/records.jsonl" --db "$db" >"$work/import.out"
check "an import with a duplicate exits 1" test $? -eq 1
check "the import reports what it did" contains "$work/import.out" \
    '^{"imported":2,"skipped":1,"errors":\[{"index":2,"error":"already stored"}\]}$'
check "the store is private" test "$(stat -c %a "$db")" = 600

"$tool" history list --db "$db" >"$work/list.out"
check "list exits 0" test $? -eq 0
check "list prints one line per conversation" test "$(wc -l <"$work/list.out")" -eq 2
check "list is newest first" sh -c "head -n 1 '$work/list.out' | grep -q '\"id\":\"8264999999990_a\"'"
check "list lines carry the row fields" contains "$work/list.out" \
    '"title":"Zebra facts","titleState":"generated","createdAt":"2025-01-01T00:00:00.000Z","updatedAt":"20[0-9-]*T[0-9:.]*Z","messages":2}'

"$tool" history show 8264999999991_b --db "$db" >"$work/show.out"
check "show prints the record" sh -c "test \$(wc -l <'$work/show.out') -eq 1 && grep -q '\"content\":\"Why stripes?\"' '$work/show.out'"

"$tool" history search CAFE --db "$db" >"$work/search.out"
check "search ignores case and accents" contains "$work/search.out" '^{"id":"8264999999990_a","title":"Morning drinks","snippet":"Where is the best café?'
"$tool" history search 'NEAR(' '"zeb' --db "$db" >"$work/search2.out"
check "search syntax in the text is only text" test $? -eq 0
"$tool" history search "strip" --db "$db" >"$work/search3.out"
check "search matches word beginnings" contains "$work/search3.out" '"id":"8264999999991_b"'

"$tool" history export 8264999999990_a --db "$db" >"$work/export.md"
check "export writes Markdown" sh -c "head -n 1 '$work/export.md' | grep -qx '# Morning drinks'"
check "export heads each message" sh -c "grep -qx '## You' '$work/export.md' && grep -qx '## Assistant' '$work/export.md'"
"$tool" history export 8264999999990_a --format json --db "$db" >"$work/export.json"
check "export --format json writes the record" contains "$work/export.json" '^{"id":"8264999999990_a","title":"Morning drinks"'
"$tool" history export 8264999999990_a --format pdf --db "$db" >/dev/null 2>&1
check "an unknown format is a usage error" test $? -eq 2

# A regenerated answer: the first one is kept as another version.
versioned='{"id":"8264999999992_v","title":"Tides","titleState":"generated","messages":[{"id":"u-v","role":"user","content":"When is high water?","timestamp":"2025-01-01T10:00:00.000Z"},{"id":"a-v2","role":"assistant","content":"At noon today.","timestamp":"2025-01-01T10:00:09.000Z","model":"gpt-4o"}],"createdAt":757382400,"modelType":'"$model"',"otherVersions":[{"id":"a-v1","role":"assistant","content":"See the tide tables.","timestamp":"2025-01-01T10:00:05.000Z","model":"gpt-4.1","parentId":"u-v"}]}'
printf '%s\n%s\n' "$versioned" "${versioned//\"parentId\":\"u-v\"/\"parentId\":\"gone\"}" |
    sed '2s/8264999999992_v/8264999999993_w/' >"$work/versions.jsonl"
"$tool" history import "$work/versions.jsonl" --db "$work/v.sqlite3" >"$work/vimport.out"
check "a version following no message is refused with the decode's sentence" contains "$work/vimport.out" \
    '"imported":1,.*"index":1,"error":"key .otherVersions.: A version of a message follows the message \\"gone\\"'
"$tool" history show 8264999999992_v --db "$work/v.sqlite3" >"$work/vshow.out"
check "show prints the other versions" contains "$work/vshow.out" \
    '"otherVersions":\[{"id":"a-v1",.*"model":"gpt-4.1","parentId":"u-v"}\]}$'
"$tool" history search tables --db "$work/v.sqlite3" >"$work/vsearch.out"
check "search finds a version not shown" contains "$work/vsearch.out" '^{"id":"8264999999992_v"'
"$tool" history export 8264999999992_v --db "$work/v.sqlite3" >"$work/vexport.md"
check "export numbers the shown version" sh -c "grep -qx '\*Version 2 of 2\*' '$work/vexport.md' && ! grep -q 'tide tables' '$work/vexport.md'"
"$tool" history export 8264999999992_v --all-versions --db "$work/v.sqlite3" >"$work/vall.md"
check "export --all-versions adds each other version with its path" sh -c \
    "grep -A6 -x '# Version 1 of 2 of message 2' '$work/vall.md' | grep -qx 'See the tide tables.'"
"$tool" history list --all-versions --db "$work/v.sqlite3" >/dev/null 2>&1
check "--all-versions is for export" test $? -eq 2

"$tool" history delete 8264999999991_b --db "$db" >"$work/delete.out"
check "delete exits 0" test $? -eq 0
check "delete removes it" test "$("$tool" history list --db "$db" | wc -l)" -eq 1
"$tool" history delete 8264999999991_b --db "$db" >"$work/delete2.out"
check "deleting a missing conversation exits 1" test $? -eq 1
check "and says why" contains "$work/delete2.out" '"error":"No saved conversation has the id 8264999999991_b."'
"$tool" history show missing --db "$db" >/dev/null
check "showing a missing conversation exits 1" test $? -eq 1
"$tool" history frobnicate --db "$db" >/dev/null 2>&1
check "an unknown subcommand is a usage error" test $? -eq 2

# The list goes by last activity: a conversation started earlier but written
# in later comes first, its updatedAt that newest message's time; a stopped
# answer's Markdown says so under it.
said() {  # id created-second message-timestamp [endReason]
    printf '{"id":"%s","title":"T %s","messages":[{"role":"user","content":"q","timestamp":"%s"},{"role":"assistant","content":"a","timestamp":"%s"%s}],"createdAt":%s,"modelType":%s}\n' \
        "$1" "$1" "$3" "$3" "${4:+,\"endReason\":\"$4\"}" "$2" "$model"
}
{
    said 8264999999000_started_last 757382400 2025-01-02T08:00:00.000Z
    said 8264999999999_started_first 757300000 2025-03-04T09:30:00.250Z stopped
} >"$work/activity.jsonl"
"$tool" history import "$work/activity.jsonl" --db "$work/activity.sqlite3" >/dev/null
"$tool" history list --db "$work/activity.sqlite3" >"$work/activity.out"
check "list puts the one written in last first" sh -c "head -n 1 '$work/activity.out' | grep -q '\"id\":\"8264999999999_started_first\"'"
check "its updatedAt is its newest message's time" contains "$work/activity.out" \
    '"id":"8264999999999_started_first".*"updatedAt":"2025-03-04T09:30:00.250Z"'
"$tool" history export 8264999999999_started_first --db "$work/activity.sqlite3" >"$work/stopped.md"
check "a stopped answer's Markdown says so in italics" sh -c "grep -A2 -x 'a' '$work/stopped.md' | grep -qx '\*Stopped\*'"
"$tool" history show 8264999999999_started_first --db "$work/activity.sqlite3" >"$work/stopped.json"
check "show keeps the record's endReason last in its message" contains "$work/stopped.json" '"content":"a".*"endReason":"stopped"}\]'

# Reading a store that is not there creates nothing.
"$tool" history list --db "$work/none.sqlite3" >"$work/none.out"
check "listing a missing store exits 0" test $? -eq 0
check "and prints nothing" test ! -s "$work/none.out"
check "listing a missing store creates no file" test ! -e "$work/none.sqlite3"

# A damaged file is moved aside and a fresh store used.
head -c 8192 /dev/urandom >"$work/bad.sqlite3"
"$tool" history list --db "$work/bad.sqlite3" >"$work/bad.out" 2>"$work/bad.err"
check "a damaged store still lists" test $? -eq 0
check "a fresh store lists nothing" test ! -s "$work/bad.out"
check "the damaged file is kept aside" sh -c "ls '$work' | grep -q '^bad.sqlite3.corrupt-'"
check "the tool says so" contains "$work/bad.err" 'Saved conversations could not be read; a fresh store was started.'

# The app's own store: the generic data folder and the application name.
"$tool" history import "$work/records.jsonl" >/dev/null
check "the default store is the app's" test -f "$work/data/quorvel/history.sqlite3"
check "its folder is private" test "$(stat -c %a "$work/data/quorvel")" = 700

"$tool" history import "$work/records.jsonl" --demo >/dev/null
check "--demo names the demo's own store" test -f "$work/data/quorvel/demo-history.sqlite3"

# chat --save stores the conversation as the app would, with its title.
start_demo_service "$service" "$work/service.out"
"$tool" chat --api-host "$host" --key sk-e2e --save --db "$work/chat.sqlite3" "hello there" >/dev/null 2>"$work/chat.err"
check "chat --save exits 0" test $? -eq 0
"$tool" history list --db "$work/chat.sqlite3" >"$work/chatlist.out"
check "chat --save stored one conversation" test "$(wc -l <"$work/chatlist.out")" -eq 1
check "with its generated title and both messages" contains "$work/chatlist.out" '"titleState":"generated".*"messages":2}'

echo "history e2e: $passed passed, $failed failed"
test "$failed" -eq 0
