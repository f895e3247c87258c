# Shared by run.sh and test.sh.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# JOBS=N caps the build and test jobs on a shared machine.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}

configure_and_build() { # dir, extra cmake args... [--target names...]
  local dir=$1; shift
  local args=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then shift; targets=("$@"); break; fi
    args+=("$1"); shift
  done
  cmake -S "$root" -B "$root/$dir" -G Ninja "${args[@]}" >/dev/null
  cmake --build "$root/$dir" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
}

# Starts a private Xvfb on the first free display number from $1 to $2;
# sets DISPLAY and XVFB_PID.
start_xvfb() {
  local n
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    export DISPLAY=":$n"
    return 0
  done
  echo "no free display number for Xvfb" >&2
  return 1
}

# A display for the window: the desktop's, or a private Xvfb when there is none.
ensure_display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] && xdpyinfo >/dev/null 2>&1; then return; fi
  start_xvfb 91 140 || return 1
  trap 'kill $XVFB_PID 2>/dev/null' EXIT
}

# No sound device on a server: SDL's silent driver keeps the game running.
ensure_audio() {
  if [ -n "${CI:-}" ] || ! { [ -d /dev/snd ] || [ -n "${PULSE_SERVER:-}${XDG_RUNTIME_DIR:-}" ]; }; then
    export SDL_AUDIODRIVER=dummy
  fi
}
