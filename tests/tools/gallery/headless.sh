#!/bin/sh
# Runs a command on a virtual display, for the gallery's and the tests' keyboard-focus samples.
# A bare X server has no window manager, so the framework would find some window-manager atoms
# missing and stop; they are created first, and -noreset keeps them alive between clients.
#
#   tests/tools/gallery/headless.sh build-ui/tests/tools/gallery/sprael_gallery gallery.png
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <command> [args...]" >&2; exit 2; }

exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" sh -c '
    xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW,WM_TAKE_FOCUS,_NET_WM_PING
    xprop -root -f WM_STATE 32c -set WM_STATE 0
    xprop -root -f WM_CHANGE_STATE 32c -set WM_CHANGE_STATE 0
    exec "$@"' headless "$@"
