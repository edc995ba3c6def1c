#!/usr/bin/env bash
# Race frames of two builds side by side: for each size and preset, the old and the new
# race_frame_bench take turns, so both see the same load on a shared machine. Prints every run,
# then per configuration the median of the runs' median frame times and the new/old ratio.
#
#   bench/race_frame/compare_builds.sh OLD_BENCH NEW_BENCH DATA_BIN [RUNS] [FRAMES]
set -euo pipefail
if [[ $# -lt 3 ]]; then
  echo "usage: $0 OLD_BENCH NEW_BENCH DATA_BIN [RUNS] [FRAMES]" >&2
  exit 2
fi
old=$1 new=$2 data=$3 runs=${4:-3} frames=${5:-420}
for f in "$old" "$new" "$data"; do
  [[ -e $f ]] || { echo "$0: no $f" >&2; exit 1; }
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "nproc $(nproc); before: $(uptime)"
for size in 640 1280; do
  for preset in high low; do
    for ((run = 1; run <= runs; ++run)); do
      for build in old new; do
        bench=$old
        [[ $build == new ]] && bench=$new
        line=$("$bench" --data "$data" --only "$size" --preset "$preset" --frames "$frames" --repetitions 1 |
               grep -E '^ *[0-9]+x[0-9]+')
        echo "$build $line"
        echo "$size $preset $build $(awk '{print $3}' <<<"$line") $(awk '{print $4}' <<<"$line")" >>"$log"
      done
    done
  done
done
echo "after: $(uptime)"
echo "size preset   old median (p95)   new median (p95)   new/old"
awk '
  function median(list, n,   i, j, t) {
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && list[j - 1] > list[j]; --j) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
  }
  { key = $1 " " $2; if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
    n = ++count[key, $3]; med[key, $3, n] = $4; p95[key, $3, n] = $5 }
  END {
    for (k = 1; k <= keys; ++k) {
      key = order[k]
      for (b = 1; b <= 2; ++b) {
        build = b == 1 ? "old" : "new"; n = count[key, build]
        for (i = 1; i <= n; ++i) { m[i] = med[key, build, i]; q[i] = p95[key, build, i] }
        M[build] = median(m, n); Q[build] = median(q, n)
      }
      printf "%-12s %8.2f (%6.2f)   %8.2f (%6.2f)   %5.2f\n", key, M["old"], Q["old"], M["new"], Q["new"], M["new"] / M["old"]
    }
  }' "$log"
