#!/usr/bin/env bash
# Runs a command with an X display and a D-Bus session bus. Uses the caller's
# display when there is one; otherwise starts a private Xvfb server (and a
# session bus when none is set) and stops them afterwards.
set -euo pipefail

# A session bus of our own runs as a child of dbus-run-session, in this
# process group: it ends with the command, also when a timeout kills the group.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi

cleanup() {
  [ -n "${a11y_pid:-}" ] && kill "$a11y_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # -displayfd lets Xvfb pick a free display number and tell us which.
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  read -r -t 30 number <"$fifo" || { echo "with-display: Xvfb did not start" >&2; exit 1; }
  rm -f "$fifo"
  export DISPLAY=":$number"
fi


# Accessibility (the tests read the toolkit's widgets through AT-SPI): the
# accessibility bus of this session, unless one answers already.
export NO_AT_BRIDGE=0 GTK_A11Y=atspi
if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
     org.a11y.Bus.GetAddress >/dev/null 2>&1; then
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  a11y_pid=$!
fi
status=0
"$@" || status=$?
exit $status
