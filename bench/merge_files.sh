#!/usr/bin/env bash
# Times merge over one result file per part: nug16a split at depth 3 (about 3,000 parts), each
# part run for at most 0.02 s (merge's work does not depend on whether a part is complete),
# then `merge manifest.json results/*.jsonl` with and without --verify, printing the wall time
# and the peak memory of each. Target: under a second for 3,000 files.
# Usage: bench/merge_files.sh [TOLVANE-CLI] [DEPTH]
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/bin/tolvane-cli}
depth=${2:-3}
command -v parallel >/dev/null || { echo "GNU parallel is missing (scripts/install-deps)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cli" solve tests/data/qaplib/nug16a.dat --split "$depth" --out "$work/parts"
mkdir "$work/results"
parallel -j4 "$cli solve --subproblem {} --threads 1 --seconds 0.02 --quiet > $work/results/{/.}.jsonl" \
  ::: "$work"/parts/part-*.json
files=$(find "$work/results" -name '*.jsonl' | wc -l)

measure() {
  local status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$cli" merge "$@" > "$work/out" || status=$?
  [[ $status == 0 || $status == 3 ]] || { echo "merge failed ($status)" >&2; cat "$work/out" >&2; exit 1; }
  read -r seconds kilobytes < <(tail -n 1 "$work/time")
  echo "$seconds s, $((kilobytes / 1024)) MiB peak"
}
echo "merge of $files result files: $(measure "$work/parts/manifest.json" "$work"/results/*.jsonl)"
echo "merge --verify of $files result files: $(measure --verify "$work/parts/manifest.json" "$work"/results/*.jsonl)"
cat "$work"/results/*.jsonl > "$work/all.jsonl"
echo "merge of the same $files lines in one file: $(measure "$work/parts/manifest.json" "$work/all.jsonl")"
echo "load: $(uptime)"
