#!/usr/bin/env bash
# One X server for the window tests of a test run: a virtual frame buffer (Xvfb) on a
# free display number, which it picks itself and reports when it is ready.
#   xvfb.sh start DIR   starts it; DIR/display then holds ":N", DIR/pid its process id
#   xvfb.sh stop DIR    ends that process (by its id) and removes DIR's files
set -euo pipefail
action=$1
dir=$2

case "$action" in
  start)
    mkdir -p "$dir"
    rm -f "$dir/display" "$dir/pid" "$dir/number"
    command -v Xvfb >/dev/null || { echo "xvfb.sh: Xvfb is not installed (scripts/setup.sh)" >&2; exit 1; }
    # -displayfd: the server takes the first free display number and writes it, with a
    # line end, to that descriptor once it accepts connections.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
      3>"$dir/number" >"$dir/log" 2>&1 </dev/null &
    pid=$!
    echo "$pid" >"$dir/pid"
    for _ in $(seq 300); do
      if [[ "$(wc -l <"$dir/number")" -ge 1 ]]; then
        echo ":$(head -n1 "$dir/number")" >"$dir/display"
        echo "xvfb.sh: Xvfb $pid on $(cat "$dir/display")"
        exit 0
      fi
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "xvfb.sh: Xvfb ended before it was ready:" >&2
        cat "$dir/log" >&2
        exit 1
      fi
      sleep 0.1
    done
    echo "xvfb.sh: Xvfb not ready after 30 s" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
    ;;
  stop)
    if [[ -f "$dir/pid" ]]; then
      pid=$(cat "$dir/pid")
      # Only the server this script started: a process id may have been reused since.
      if [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == Xvfb ]] && kill "$pid" 2>/dev/null; then
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
      fi
    fi
    rm -f "$dir/display" "$dir/pid" "$dir/number"
    ;;
  *)
    echo "usage: xvfb.sh start|stop DIR" >&2
    exit 2
    ;;
esac
