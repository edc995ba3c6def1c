#!/usr/bin/env bash
# Launches the game many times on a private Xvfb and answers its windows by keyboard, counting how
# the runs end. Each launch: Return in the settings dialog, then one of two ways on:
#   lock  (default) this script holds the folder's lock, so the kit refuses to start and the
#         start-failure box comes up; Return closes it. A clean run ends with 255 (-1).
#   start the kit opens its game window; Esc, held until the game ends, quits it. A clean run ends
#         with 0; a display that could not be opened shows the start-failure box, which Esc closes.
# A run is counted clean, a display-open failure (the kit could not reach the X server), an X error
# (Xlib ends the program), still running after 60 s (killed), or other; all but clean are printed.
# Runs whose display opened only at a later try are counted apart as well, with the kit's line.
# Needs: Xvfb, xdotool, x11-utils (apt-get install -y xvfb xdotool x11-utils).
# Usage: tools/window_soak/window_soak.sh path/to/kururina2 [launches] [display number] [lock|start]
set -uo pipefail
game="$(realpath "$1")"
launches="${2:-50}"
display=":${3:-97}"
mode="${4:-lock}"
data="$(dirname "$game")/Data.bin"
case "$mode" in
  lock) clean_code=255 ;;
  start) clean_code=0 ;;
  *) echo "mode must be lock or start" >&2; exit 2 ;;
esac

work="$(mktemp -d)"
lock=""
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $lock $xvfb 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

cd "$work"
[[ -f "$data" ]] && cp "$data" Data.bin || : > Data.bin
if [[ $mode == lock ]]; then
  flock .kururina2.lock sleep 100000 &
  lock=$!
fi

# A mapped window of the game whose title holds $1; gives up when the game ended or after 60 s.
find_window() {
  local end=$((SECONDS + 60)) w
  while [[ $SECONDS -lt $end ]]; do
    for w in $(xdotool search --classname kururina2 2> /dev/null); do
      if xprop -id "$w" _NET_WM_NAME 2> /dev/null | grep -q "$1" &&
        xwininfo -id "$w" 2> /dev/null | grep -q IsViewable; then
        echo "$w"
        return 0
      fi
    done
    kill -0 "$2" 2> /dev/null || return 1
    sleep 0.05
  done
  return 1
}

declare -A ends
clean=0 display_failures=0 xerrors=0 hung=0 other=0 retried=0
for i in $(seq "$launches"); do
  "$game" > out.txt 2>&1 &
  pid=$!
  if w=$(find_window 設定 "$pid"); then
    xdotool windowfocus "$w" 2> /dev/null
    xdotool key Return
  fi
  if w=$(find_window ver "$pid"); then
    xdotool windowfocus "$w" 2> /dev/null
    if [[ $mode == lock ]]; then
      xdotool key Return
    else
      # Held: the game reads the keyboard's state once a frame, and the loading screen not at all.
      xdotool keydown Escape
    fi
  fi
  end=$((SECONDS + 60))
  while kill -0 "$pid" 2> /dev/null && [[ $SECONDS -lt $end ]]; do sleep 0.05; done
  [[ $mode == start ]] && xdotool keyup Escape 2> /dev/null
  if kill -0 "$pid" 2> /dev/null; then
    hung=$((hung + 1))
    kill -9 "$pid"
  fi
  wait "$pid" 2> /dev/null
  code=$?
  ends[$code]=$((${ends[$code]:-0} + 1))
  if grep -q "kit: the display opened at try" out.txt; then
    retried=$((retried + 1))
    echo "launch $i: $(grep "kit: the display opened at try" out.txt)"
  fi
  if grep -Eq "(SDL video|cannot open the dialog|cannot show the message box).*no display could be opened" out.txt; then
    display_failures=$((display_failures + 1))
  elif grep -q "X Error" out.txt; then
    xerrors=$((xerrors + 1))
  elif [[ $code == "$clean_code" ]]; then
    clean=$((clean + 1))
    continue
  elif [[ $code != 137 ]]; then
    other=$((other + 1))
  fi
  echo "launch $i: exit code $code"
  sed 's/^/  /' out.txt | head -20
done
echo "mode $mode, launches $launches: clean $clean, display-open failures $display_failures, X errors $xerrors," \
  "still running after 60 s $hung, other $other; the display opened only at a later try in $retried"
for code in "${!ends[@]}"; do echo "exit code $code: ${ends[$code]}"; done
