#!/usr/bin/env bash
# quorvel-tool services and chat --service on the app's own preference file
# (in a throwaway home), against quorvel-demo-service: first with no session
# bus, where keys go to the private preference file, then under a session
# bus of its own with an unlocked GNOME keyring (services_keyring.sh).
set -u
tool=$1
service=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill $service_pid 2>/dev/null; rm -rf "$work"' EXIT

source "$here/checks.sh"

start_demo_service "$service" "$work/service.out"
check "service announces its address" test -n "$host"

# The key a request carried, per request whose body holds TEXT.
keys_sent_with() {  # text
    curl -s "$host/debug/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if sys.argv[1] in r.get("body", ""):
        print(r["headers"].get("Authorization", "none"))' "$1"
}

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"
prefs="$XDG_CONFIG_HOME/quorvel/preferences.json"
# No keyring can answer without a bus.
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset DISPLAY

"$tool" services list >"$work/first.out"
check "the first start makes one service" test "$(wc -l <"$work/first.out")" -eq 1
check "it is the single service of before" contains "$work/first.out" '"url":"https://api.openai.com/v1","protocol":"responses","key":"none"'

printf 'sk-e2e-in-file\n' | "$tool" services add --name Demo --url "$host/v1" --protocol responses --key-stdin \
    >"$work/add.out" 2>"$work/add.err"
check "add exits 0" test $? -eq 0
check "add prints the service" contains "$work/add.out" '"name":"Demo"'
check "without a keyring the key goes to the file" contains "$work/add.out" '"key":"file"'
check "the preference file holds it" grep -q 'sk-e2e-in-file' "$prefs"
check "the preference file is the owner's alone" test "$(stat -c %a "$prefs")" = 600

"$tool" services add --name Keyless --url "$host/v1/" >"$work/add2.out"
check "a service may have no key; auto by default" contains "$work/add2.out" '"url":"'"$host"'/v1","protocol":"auto","key":"none"'

"$tool" services add --name DEMO --url "$host/v1" >"$work/dup.out"
check "a name in use is refused" test $? -eq 1
check "the refusal says why" contains "$work/dup.out" '{"error":"Another service already has this name."}'
"$tool" services add --name Other --url "localhost:11434/v1" >"$work/scheme.out"
check "an address without a scheme is refused" contains "$work/scheme.out" 'The address needs a scheme: http:// or https://.'
"$tool" services add --name Other --url "http://localhost:65536/v1" >"$work/port.out"
check "a port out of range is refused" contains "$work/port.out" 'The port must be a number from 1 to 65535.'
printf '  \n' | "$tool" services add --name Other --url "http://localhost:1234/v1" --key-stdin >"$work/nokey.out"
check "an empty key on stdin is refused" test $? -eq 1
"$tool" services add --name Other --url "http://localhost:1234/v1" --protocol pigeon >/dev/null 2>&1
check "an unknown protocol is a usage error" test $? -eq 2

"$tool" services list >"$work/list.out"
check "list has the three services" test "$(wc -l <"$work/list.out")" -eq 3
check "list says where the key is" sh -c "grep '\"name\":\"Demo\"' '$work/list.out' | grep -q '\"key\":\"file\"'"

"$tool" services test Demo >"$work/test.out"
check "test exits 0" test $? -eq 0
check "test says what it found" contains "$work/test.out" '"message":"Connected: 4 models."'
"$tool" services test keyless >"$work/test2.out"
check "a refused test exits 1" test $? -eq 1
check "a refused test says why" contains "$work/test2.out" '{"error":"Invalid API key. Please check your key and try again."}'
printf 'sk-e2e\n' | "$tool" services add --name Unversioned --url "$host/openai" --key-stdin >/dev/null
"$tool" services test Unversioned >"$work/test3.out"
check "a test at an address without /v1 exits 1" test $? -eq 1
check "a test at an address without /v1 says what may be missing" contains "$work/test3.out" \
    '{"error":"127.0.0.1 answered 404 for /models. The address may need /v1 at the end."}'
"$tool" services remove Unversioned >/dev/null

"$tool" chat --service Demo "hello through the named service" >"$work/chat.out" 2>"$work/chat.err"
check "chat --service exits 0" test $? -eq 0
check "chat --service prints the answer" test "$(wc -c <"$work/chat.out")" -gt 100
check "the answer was asked with the service's key" test "$(keys_sent_with 'hello through the named service' | sort -u)" = "Bearer sk-e2e-in-file"
"$tool" chat --service Keyless "hello without a key" >/dev/null 2>"$work/keyless.err"
check "a keyless service's refusal exits 3" test $? -eq 3
check "a keyless service sends no key" test "$(keys_sent_with 'hello without a key' | sort -u)" = "none"
"$tool" chat --service Nowhere hi >/dev/null 2>&1
check "an unknown service is a usage error" test $? -eq 2
"$tool" chat --service Demo --api-host "$host" hi >/dev/null 2>&1
check "--service with --api-host is a usage error" test $? -eq 2

"$tool" services remove Keyless >"$work/remove.out"
check "remove exits 0" test $? -eq 0
check "remove names what it removed" contains "$work/remove.out" '"name":"Keyless"'
"$tool" services remove Keyless >/dev/null
check "removing it twice exits 1" test $? -eq 1
check "the list no longer has it" sh -c "! '$tool' services list | grep -q Keyless"
"$tool" services remove Demo >/dev/null
check "a removed service's key leaves the file" sh -c "! grep -q 'sk-e2e-in-file' '$prefs'"
"$tool" services remove api.openai.com >"$work/last.out"
check "the last service stays" contains "$work/last.out" 'At least one service is needed.'

"$tool" --help >"$work/help.out"
check "--help lists services" contains "$work/help.out" '^  services list|add'
check "--help lists chat --service" contains "$work/help.out" 'chat .*--service NAME'
check "no output ever held a key" sh -c "! grep -rq 'sk-e2e-in-file' '$work'/*.out '$work'/*.err"

# The keyring part, under a session bus of its own.
if command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
    timeout 120 dbus-run-session -- bash "$here/services_keyring.sh" "$tool" "$host" "$work/keyring" \
        >"$work/keyring.out" 2>&1
    status=$?
    cat "$work/keyring.out"
    if [ "$status" -eq 77 ]; then
        :  # said why it was skipped
    else
        check "the keyring checks pass" test "$status" -eq 0
    fi
else
    echo "services e2e: keyring part skipped: dbus-run-session or gnome-keyring-daemon is not installed"
fi

echo "services e2e: $passed passed, $failed failed"
test "$failed" -eq 0
