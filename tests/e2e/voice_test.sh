#!/usr/bin/env bash
# Dictation through the real recorder: a private PulseAudio daemon provides
# a silent microphone (a null source) and a speaking one (a pipe source fed
# with espeak-ng speech at its natural pace). quorvel-tool records through
# the app's GStreamer recorder, the file is probed, and its transcription
# goes to quorvel-demo-service. Skipped (exit 77) where no audio stack can
# start.
set -u
tool=$1
service=$2
work=$(mktemp -d)
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR" && mkdir -m 700 "$XDG_RUNTIME_DIR"
cleanup() {
    kill "${service_pid:-}" "${feeder_pid:-}" 2>/dev/null
    pactl exit >/dev/null 2>&1 || pulseaudio --kill >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

skip() { echo "SKIPPED: $*"; exit 77; }
for needed in pulseaudio pactl gst-launch-1.0 gst-discoverer-1.0 espeak-ng; do
    command -v "$needed" >/dev/null || skip "$needed is not installed (scripts/setup installs it)"
done
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --disallow-exit --log-target=stderr \
    -L module-native-protocol-unix -L "module-null-source source_name=silence" 2>"$work/pulse.log" ||
    skip "PulseAudio does not start here: $(tail -n 1 "$work/pulse.log")"
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || skip "PulseAudio started but does not answer"
pactl set-default-source silence

source "$(dirname "$0")/checks.sh"
# The loudest moment of an audio file in dB (about -350 for digital silence).
peak_db() {
    gst-launch-1.0 -m filesrc location="$1" ! decodebin ! audioconvert ! level interval=100000000 ! fakesink 2>/dev/null |
        sed -n 's/.*peak=(GValueArray)< \([-0-9.e]*\).*/\1/p' | sort -g | tail -n 1
}
# The stream caps of the file's audio track as the demuxer reports them.
audio_caps() { gst-discoverer-1.0 -v "$1" 2>/dev/null | grep -m 1 'audio #'; }
louder_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && a + 0 > b + 0) }'; }

# A silent microphone: a real MPEG-4 AAC file, 44,100 Hz, one channel.
"$tool" listen --seconds 2 --output "$work/silence.m4a" >"$work/listen.out"
check "listen exits 0" test $? -eq 0
check "listen reports the file" contains "$work/listen.out" "\"file\":\"$work/silence.m4a\""
check "listen reports its size" contains "$work/listen.out" "\"bytes\":$(stat -c %s "$work/silence.m4a")}"
gst-discoverer-1.0 "$work/silence.m4a" >"$work/silence.info" 2>&1
audio_caps "$work/silence.m4a" >"$work/silence.caps"
check "the container is MPEG-4" contains "$work/silence.info" "container.*Quicktime"
check "the audio is AAC" contains "$work/silence.caps" "audio/mpeg, mpegversion=(int)4"
check "the rate is 44,100 Hz" contains "$work/silence.caps" "rate=(int)44100"
check "there is one channel" contains "$work/silence.caps" "channels=(int)1"
check "the recording lasts about as long as asked" \
    awk -v d="$(gst-discoverer-1.0 "$work/silence.m4a" | sed -n 's/.*Duration: 0:00:\([0-9.]*\).*/\1/p')" \
    'BEGIN { exit !(d > 1.5 && d < 2.6) }'
check "the null source records silence" test "$(peak_db "$work/silence.m4a" | cut -d. -f1)" -lt -100
check "listen leaves no other recording behind" test -z "$(ls "$TMPDIR")"

# A speaking microphone: espeak-ng's speech through a pipe source, written at
# its own pace (22,050 Hz, 16-bit mono: 4,410 bytes per 0.1 s).
espeak-ng -w "$work/speech.wav" "Hello from the dictation test. Please write this down." 2>/dev/null
tail -c +45 "$work/speech.wav" >"$work/speech.raw"
pactl load-module module-pipe-source source_name=speech file="$work/speech.fifo" \
    format=s16le rate=22050 channels=1 >/dev/null
pactl set-default-source speech
(
    chunks=$(( $(stat -c %s "$work/speech.raw") / 4410 ))
    for i in $(seq 0 "$chunks"); do
        dd if="$work/speech.raw" bs=4410 skip="$i" count=1 status=none
        sleep 0.1
    done
    # Quiet afterwards rather than a stalled input.
    head -c 441000 /dev/zero
) >"$work/speech.fifo" &
feeder_pid=$!
"$tool" listen --seconds 3 --output "$work/speech.m4a" >"$work/listen2.out"
check "listen records speech" test $? -eq 0
speech_peak=$(peak_db "$work/speech.m4a")
check "the speech is audible in the recording (peak $speech_peak dB)" louder_than "$speech_peak" -30
check "the speech recording is mono AAC at 44,100 Hz" \
    bash -c "gst-discoverer-1.0 -v '$work/speech.m4a' | grep -m 1 'audio #' | grep -q 'rate=(int)44100, channels=(int)1'"
kill "$feeder_pid" 2>/dev/null
# Only the silent microphone stays, so losing it leaves no input to move to.
pactl unload-module "$(pactl list short modules | awk '/module-pipe-source/ { print $1 }')"
pactl set-default-source silence

# Transcription through the demo service; the file given stays.
start_demo_service "$service" "$work/service.out"
transcriptions() { curl -s "$host/debug/requests" | grep -o '/v1/audio/transcriptions' | wc -l; }
"$tool" transcribe --api-host "$host" --key sk-voice "$work/speech.m4a" >"$work/transcribe.out"
check "transcribe exits 0" test $? -eq 0
check "transcribe prints the service's text" contains "$work/transcribe.out" \
    '{"text":"This is a demo transcription of your recording."}'
check "transcribe leaves the file in place" test -s "$work/speech.m4a"
before=$(transcriptions)
: >"$work/empty.m4a"
"$tool" transcribe --api-host "$host" --key sk-voice "$work/empty.m4a" >"$work/empty.out"
check "an empty file exits 1" test $? -eq 1
check "an empty file is reported" contains "$work/empty.out" '{"error":"Recording is empty"}'
check "an empty file sends no request" test "$(transcriptions)" -eq "$before"
"$tool" transcribe --api-host "$host" --key bad-key "$work/speech.m4a" >"$work/badkey.out"
check "a refused key is the service's sentence" contains "$work/badkey.out" '"error":"Incorrect API key provided: bad-key."'

# The microphone goes away during a recording.
"$tool" listen --seconds 4 >"$work/lost.out" &
listen_pid=$!
sleep 1.5
pactl unload-module "$(pactl list short modules | awk '/module-null-source/ { print $1 }')"
wait "$listen_pid"
check "a lost input exits 1" test $? -eq 1
check "a lost input is reported" contains "$work/lost.out" \
    '{"error":"Recording stopped: the microphone is no longer available"}'
check "a lost input leaves no recording behind" test -z "$(ls "$TMPDIR")"

# No AAC encoder: the sentence names it.
mkdir -p "$work/plugins"
for plugin in /usr/lib/*/gstreamer-1.0/*.so; do
    case "$plugin" in *voaacenc*) ;; *) ln -s "$plugin" "$work/plugins/" ;; esac
done
pactl load-module module-null-source source_name=silence >/dev/null
pactl set-default-source silence
GST_PLUGIN_SYSTEM_PATH_1_0="$work/plugins" GST_REGISTRY_1_0="$work/registry.bin" \
    "$tool" listen --seconds 1 >"$work/noenc.out"
check "no encoder exits 1" test $? -eq 1
check "no encoder names the encoder" contains "$work/noenc.out" \
    '{"error":"The AAC encoder is not installed (GStreamer element voaacenc, package gstreamer1.0-plugins-bad)"}'

# No audio system at all: no input, no permission.
XDG_RUNTIME_DIR="$work/nowhere" PULSE_SERVER=unix:"$work/nowhere/native" \
    "$tool" listen --seconds 1 >"$work/nodevice.out"
check "no input exits 1" test $? -eq 1
check "no input is refused" contains "$work/nodevice.out" '{"error":"Microphone access denied"}'

echo "voice e2e: $passed passed, $failed failed"
test "$failed" -eq 0
