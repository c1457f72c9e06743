# Shared by the end-to-end scripts: counted checks and the demo service.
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

# Starts quorvel-demo-service ($1) on a free port, logging to $2, with any
# further arguments; sets service_pid and host.
start_demo_service() {
    "$1" --port 0 "${@:3}" >"$2" 2>/dev/null &
    service_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^listening on ' "$2" 2>/dev/null && break
        sleep 0.1
    done
    host=$(sed -n 's/^listening on //p' "$2" | head -n 1)
}

# Starts an X server of its own (and nothing else), its display number
# written to $1, its screen $2 (1400x1000 unless given); sets display_pid
# and exports DISPLAY.
start_display() {
    Xvfb -displayfd 3 -screen 0 "${2:-1400x1000}x24" -nolisten tcp 3>"$1" 2>/dev/null &
    display_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$1" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(cat "$1")"
}
