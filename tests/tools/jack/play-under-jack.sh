#!/bin/sh
# Plays a song in the app through a JACK server of its own (the dummy driver: no sound card) and
# records what the app sends out, as a listener's sound card would get it:
#   play-under-jack.sh APP RECORDER SONG OUTDIR SECONDS
# Runs on a display (scripts/with-display.sh). Starts the server and the app, waits until the app
# has opened the song, presses Space in its window, records SECONDS, quits the app with Ctrl+Q.
# Leaves OUTDIR/played.raw and OUTDIR/recorder.txt (xruns and rate).
set -eu
app=$1 recorder=$2 song=$3 out=$4 seconds=$5
export JACK_DEFAULT_SERVER="sprael-test-$$"
mkdir -p "$out/home/.config/kvl-sprael"
# What the app keeps after the user chose JACK once.
cat > "$out/home/.config/kvl-sprael/KVL Sprael.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioDevice">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system" audioDeviceRate="48000" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
SETTINGS

jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$out/jackd.log" 2>&1 &
server=$!
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null || true
    kill "$server" 2> /dev/null || true
    wait "$server" 2> /dev/null || true
}
trap cleanup EXIT
jack_wait -w -t 10 > /dev/null 2>&1

HOME="$out/home" "$app" "$song" > "$out/app.log" 2>&1 &
app_pid=$!
# The song is open once the app has put it among the recent songs.
tries=0
until grep -q "recentFiles" "$out/home/.config/kvl-sprael/KVL Sprael.settings" 2> /dev/null && jack_lsp | grep -q "KVL Sprael:out_2"; do
    tries=$((tries + 1))
    [ $tries -lt 300 ] || { echo "the app did not open the song" >&2; exit 1; }
    sleep 0.1
done

"$recorder" "$out/played.raw" "$seconds" "KVL Sprael:out_1" "KVL Sprael:out_2" > "$out/recorder.txt" &
recording=$!
sleep 0.5
window=$(xdotool search --sync --name "^KVL Sprael\$" | head -n 1)
xdotool windowfocus --sync "$window" key space
wait "$recording"
xdotool windowfocus --sync "$window" key ctrl+q
tries=0
while kill -0 "$app_pid" 2> /dev/null; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "the app did not quit" >&2; exit 1; }
    sleep 0.1
done
wait "$app_pid"
app_pid=
