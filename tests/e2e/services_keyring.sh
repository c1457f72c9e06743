#!/usr/bin/env bash
# Run by services_test.sh under dbus-run-session: an unlocked GNOME keyring
# in a throwaway home keeps the keys, and no file under the home holds one in
# plain text. Exits 77 when the keyring daemon cannot start here.
set -u
tool=$1
host=$2
home=$3
source "$(dirname "$0")/checks.sh"

export HOME="$home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"
unset DISPLAY
if ! printf 'e2e-password' | gnome-keyring-daemon --unlock --components=secrets >"$HOME/daemon.out" 2>&1; then
    echo "services e2e: keyring part skipped: gnome-keyring-daemon could not start ($(head -c 200 "$HOME/daemon.out"))"
    exit 77
fi

keys_sent_with() {  # text
    curl -s "$host/debug/requests" | python3 -c '
import json, sys
for r in json.load(sys.stdin):
    if sys.argv[1] in r.get("body", ""):
        print(r["headers"].get("Authorization", "none"))' "$1"
}

printf 'sk-e2e-in-keyring\n' | "$tool" services add --name Demo --url "$host/v1" --protocol responses --key-stdin \
    >"$HOME/add.out"
check "keyring: add exits 0" test $? -eq 0
check "keyring: the key went to the keyring" contains "$HOME/add.out" '"key":"keyring"'
check "keyring: no file under the home holds the key" sh -c "! grep -rq 'sk-e2e-in-keyring' '$HOME'"
"$tool" services list >"$HOME/list.out"
check "keyring: list says keyring" sh -c "grep '\"name\":\"Demo\"' '$HOME/list.out' | grep -q '\"key\":\"keyring\"'"
"$tool" chat --service Demo "hello from the keyring" >/dev/null 2>&1
check "keyring: chat --service exits 0" test $? -eq 0
check "keyring: the request carried the key" test "$(keys_sent_with 'hello from the keyring' | sort -u)" = "Bearer sk-e2e-in-keyring"

# A key of before, in a preference file, moves into the keyring.
printf '{"apiKey":"sk-e2e-of-before"}' >"$HOME/before.json"
"$tool" services list --prefs "$HOME/before.json" >"$HOME/before.out"
check "keyring: a key of before is in the keyring now" contains "$HOME/before.out" '"key":"keyring"'
check "keyring: and no longer in the file" sh -c "! grep -q 'sk-e2e-of-before' '$HOME/before.json'"

id=$(sed -n 's/.*"id":"\([^"]*\)".*/\1/p' "$HOME/add.out")
check "keyring: one entry for the service" test "$(secret-tool lookup server Quorvel user "$id")" = "sk-e2e-in-keyring"
"$tool" services remove Demo >/dev/null
check "keyring: removing the service removes its entry" test -z "$(secret-tool lookup server Quorvel user "$id")"

echo "services e2e keyring: $passed passed, $failed failed"
test "$failed" -eq 0
