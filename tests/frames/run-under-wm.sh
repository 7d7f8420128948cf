#!/usr/bin/env bash
# Runs a test binary on a display of its own where a window manager draws the windows'
# frames, as on a user's desktop: a private Xvfb on a free display number, with openbox
# keeping a panel's strip free at the bottom of the screen. Both end with the test.
# VEDARII_WM_SCREEN gives the screen's size (1280x800 unless set).
set -euo pipefail
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
  echo "Xvfb and openbox are needed (scripts/install-deps.sh installs them)" >&2
  exit 1
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/vedarii-wm-XXXXXX")
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
# The server picks a free display number and writes it to the descriptor.
screen=${VEDARII_WM_SCREEN:-1280x800}
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$dir/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
# A strip of 32 pixels at the bottom is a panel's: the work area ends above it.
cat >"$dir/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>32</bottom><left>0</left><right>0</right></margins>
  <desktops><number>1</number></desktops>
</openbox_config>
XML
HOME="$dir" XDG_CONFIG_HOME="$dir" openbox --config-file "$dir/rc.xml" --startup "touch $dir/wm-ready" \
  >"$dir/openbox.log" 2>&1 &
wm=$!
for _ in $(seq 200); do
  [ -e "$dir/wm-ready" ] && break
  kill -0 "$wm" 2>/dev/null || { cat "$dir/openbox.log" >&2; exit 1; }
  sleep 0.05
done
[ -e "$dir/wm-ready" ] || { echo "openbox did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit $status
