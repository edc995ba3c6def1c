#!/usr/bin/env bash
# archive-tool: pack then extract gives the same tree (Japanese names, empty files and folders,
# one big file, 500 files); verify accepts what pack writes and refuses a truncated copy, saying
# why; bad arguments are refused with a reason.
set -euo pipefail
tool="$1"
big_mb="${2:-20}"
limit_memory="${3:-1}"  # 0 under the sanitizers, which reserve more address space than any limit
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
src="$work/src"
mkdir -p "$src/データ/サブ" "$src/Empty"
for i in $(seq 0 499); do
  d="$src/dir$((i % 10))"
  mkdir -p "$d"
  head -n $((i % 40)) < <(yes "line $i kart course") > "$d/file$i.txt"
done
printf '日本語のファイル\n%.0s' $(seq 1 50) > "$src/データ/サブ/テスト.txt"
: > "$src/empty.bin"
: > "$src/データ/空.bin"
head -c $((big_mb * 1024 * 1024 / 2)) /dev/urandom > "$src/big.bin"
head -c $((big_mb * 1024 * 1024 / 2)) < <(yes "kart ") >> "$src/big.bin"
for v in 0 6; do
  "$tool" pack "$src" "$work/v$v.bin" --version "$v"
  "$tool" verify "$work/v$v.bin" > /dev/null
done
"$tool" extract "$work/v6.bin" "$work/out6"
diff -r "$src" "$work/out6"
"$tool" extract "$work/v0.bin" "$work/out0"
diff -r "$src" "$work/out0"
"$tool" pack "$src" "$work/u16.bin" --codepage utf16 --store --fallback-key
"$tool" extract "$work/u16.bin" "$work/out16"
diff -r "$src" "$work/out16"
head -c 100000 "$work/v6.bin" > "$work/cut.bin"
if "$tool" verify "$work/cut.bin" 2> "$work/err.txt"; then
  echo "verify accepted a truncated archive"; exit 1
fi
grep -q "cannot open as an archive: it is cut short" "$work/err.txt"
if "$tool" verify "$work/missing.bin" 2> /dev/null; then
  echo "verify accepted a missing file"; exit 1
fi
# Refusals, each with its reason: the arguments, then what standard error must hold.
refuse() {
  local want="$1"
  shift
  if "$tool" "$@" > /dev/null 2> "$work/err.txt"; then
    echo "accepted: archive-tool $*"; exit 1
  fi
  grep -qF -- "$want" "$work/err.txt" || { echo "archive-tool $* said: $(cat "$work/err.txt")"; exit 1; }
}
for v in abc 7 -1 ""; do
  refuse "--version wants a version from 0 to 6, not $v" pack "$src" "$work/bad.bin" --version "$v"
done
[ ! -e "$work/bad.bin" ] || { echo "a refused pack wrote an archive"; exit 1; }
refuse "is a folder, not an archive" list "$src"
refuse "no such file" list "$work/missing.bin"
# A compressed file whose DataSize is damaged to near 4 GiB opens (only its stored size is checked
# against the file), but is reported as damaged before anything of that size is allocated.
mkdir -p "$work/one"
head -c 1000 < <(yes "kart course line") > "$work/one/a.txt"
"$tool" pack "$work/one" "$work/sized.bin" --version 3
grep -qP '^a\.txt\t1000\tcompressed' <("$tool" list "$work/sized.bin")
# The entry's DataSize is at offset 80; scrambling is an XOR, so XOR-ing the stored bytes turns
# 1000 into 0xFFFFFFFE.
stored=$(od -An -tu4 -j 80 -N 4 "$work/sized.bin" | tr -d ' ')
damaged=$((stored ^ (1000 ^ 0xFFFFFFFE)))
printf "$(printf '\\x%02x' $((damaged & 255)) $(((damaged >> 8) & 255)) $(((damaged >> 16) & 255)) \
          $(((damaged >> 24) & 255)))" | dd of="$work/sized.bin" bs=1 seek=80 conv=notrunc status=none
grep -qP '^a\.txt\t4294967294\t' <("$tool" list "$work/sized.bin")
for command in verify extract; do
  args=("$command" "$work/sized.bin")
  [ "$command" = extract ] && args+=("$work/sized-out")
  status=0
  (
    [ "$limit_memory" = 0 ] || ulimit -v 1000000
    exec "$tool" "${args[@]}"
  ) > /dev/null 2> "$work/err.txt" || status=$?
  [ "$status" = 1 ] || { echo "$command of a damaged size ended with $status: $(cat "$work/err.txt")"; exit 1; }
  [ "$(wc -l < "$work/err.txt")" = 1 ] && grep -q "damaged data: .*a\.txt" "$work/err.txt" ||
    { echo "$command of a damaged size said: $(cat "$work/err.txt")"; exit 1; }
done
# cat: one path read the way the game reads it, from a folder holding "Data.bin".
game="$work/Game Folder/MixedCase"
mkdir -p "$game" "$work/small/X"
printf 'packed text\n' > "$work/small/X/Y.txt"
"$tool" pack "$work/small" "$game/Data.bin"
out="$(cd "$game" && "$tool" cat 'Data\X\Y.txt')"
[ "$out" = "packed text" ] || { echo "cat gave: $out"; exit 1; }
if (cd "$game" && "$tool" cat 'Data\X\Missing.txt') 2> "$work/err.txt"; then
  echo "cat of a missing path succeeded"; exit 1
fi
grep -q "no such file" "$work/err.txt"
echo ok
