#!/bin/sh
# Runs a command on a private virtual X server. Without a window manager the server lacks atoms
# that the framework's window code only looks up (WM_STATE, _NET_WM_STATE, ...), so they are
# interned up front; -noreset keeps them alive between clients.
atoms="WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE
_NET_WM_USER_TIME _NET_ACTIVE_WINDOW _NET_WM_PID _NET_WM_WINDOW_TYPE _NET_WM_STATE
_NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS _NET_WORKAREA _MOTIF_WM_HINTS
_NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_DIALOG _NET_WM_WINDOW_TYPE_COMBO
_NET_WM_STATE_SKIP_TASKBAR _NET_WM_ICON _NET_WM_NAME _XEMBED _XEMBED_INFO"
intern='for atom in $SPRAEL_ATOMS; do xprop -root -f "$atom" 8s -set "$atom" x || exit 1; done; exec "$@"'
SPRAEL_ATOMS="$atoms" exec xvfb-run -a -s "-noreset -screen 0 1280x1024x24" sh -c "$intern" with-display "$@"
