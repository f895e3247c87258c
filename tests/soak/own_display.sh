#!/usr/bin/env bash
# Runs a command on an X server of its own. Windows of tests running beside
# it on a shared server can take its focus or move its pointer under it; a
# soak run plays for minutes and must see only its own input.
set -u
if ! command -v Xvfb >/dev/null; then
  exec "$@"
fi
dir=$(mktemp -d)
# The server picks a free display itself and writes its number when ready,
# so runs started side by side cannot race for one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "own_display: Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "own_display: Xvfb gave no display" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY
"$@"
