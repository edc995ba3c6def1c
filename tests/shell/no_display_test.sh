#!/usr/bin/env bash
# Started with no display (over SSH, on a server), the game cannot show its dialog or boxes: it
# must say why on standard error and end with the failure code, never wait for a window.
set -uo pipefail
game="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# name | Data.bin present | SDL_VIDEODRIVER ("-": unset) | texts expected on stderr (";"-separated)
cases=(
  "no Data.bin, driver that cannot start|no|x11|[クルリナ2 ver.1.16] Data.bin ファイルが見つかりませんでした。;kit: cannot show the message box: x11 not available"
  "dialog, driver that cannot start|yes|x11|kit: cannot open the dialog \"クルリナ2 設定\": x11 not available"
  "dialog, no driver named|yes|-|kit: cannot open the dialog \"クルリナ2 設定\": no display could be opened (DISPLAY is not set, WAYLAND_DISPLAY is not set)"
)

for c in "${cases[@]}"; do
  IFS='|' read -r name data driver texts <<< "$c"
  before=$failures
  if [[ "$driver" == "-" && -e /dev/dri ]]; then
    echo "skip: $name (SDL may draw on this machine's own screen)"
    continue
  fi
  dir="$work/run"
  rm -rf "$dir" && mkdir -p "$dir"
  # Only the file's presence and write access are looked at before the dialog.
  [[ "$data" == "yes" ]] && : > "$dir/Data.bin"
  env_args=(-u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER)
  [[ "$driver" != "-" ]] && env_args+=("SDL_VIDEODRIVER=$driver")
  # The limit only keeps a hang from stalling the suite.
  (cd "$dir" && timeout 30 env "${env_args[@]}" SDL_AUDIODRIVER=dummy "$game" > out.txt 2> err.txt < /dev/null)
  code=$?
  if [[ $code -eq 124 ]]; then
    echo "FAIL: $name: still running after 30 s"
    failures=$((failures + 1))
    continue
  fi
  if [[ $code -ne 255 ]]; then
    echo "FAIL: $name: exit code $code, expected 255 (-1)"
    failures=$((failures + 1))
  fi
  IFS=';' read -ra wanted <<< "$texts"
  for t in "${wanted[@]}"; do
    if ! grep -qF -- "$t" "$dir/err.txt"; then
      echo "FAIL: $name: stderr lacks: $t"
      failures=$((failures + 1))
    fi
  done
  if [[ $failures -ne $before ]]; then
    echo "--- stderr of $name:"
    cat "$dir/err.txt"
  fi
done
[[ $failures -eq 0 ]] && echo "no-display start-up: all cases passed"
exit $((failures != 0))
