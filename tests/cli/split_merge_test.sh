#!/usr/bin/env bash
# A proof split into parts, run by GNU parallel two at a time and merged, proves what the direct
# proof proves: on nug16a and on a random problem of 12 elements. Merging parts of different
# problems is refused, and a missing part leaves the verdict open with a bound (status 3).
# Usage: split_merge_test.sh TOLVANE-CLI DATA-FOLDER
set -euo pipefail
cli=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "split_merge_test: $*" >&2; exit 1; }
command -v parallel >/dev/null || fail "GNU parallel is missing (scripts/install-deps installs it)"

# The random problem: symmetric C and D with entries 0 .. 20, as QAPLIB text.
python3 - "$work/random12.txt" <<'PY'
import random, sys
r = random.Random(12)
n = 12
def symmetric():
    m = [[0] * n for _ in range(n)]
    for i in range(n):
        for j in range(i + 1, n):
            m[i][j] = m[j][i] = r.randint(0, 20)
    return m
with open(sys.argv[1], "w") as out:
    out.write(f"{n}\n\n")
    for m in (symmetric(), symmetric()):
        out.write("\n".join(" ".join(map(str, row)) for row in m) + "\n\n")
PY

verdict() { python3 -c 'import json, sys; d = json.load(sys.stdin); print(d["l_final"], str(d["proven"]).lower())'; }

for problem in "$data/qaplib/nug16a.dat" "$work/random12.txt"; do
  name=$(basename "$problem")
  direct=$("$cli" solve "$problem" --json --quiet | verdict)
  rm -rf "$work/parts"
  "$cli" solve "$problem" --split 1 --out "$work/parts" > /dev/null
  parallel -j2 --halt now,fail=1 "$cli" solve --subproblem {} --threads 1 --quiet \
    ::: "$work"/parts/part-*.json > "$work/$name.jsonl"
  merged=$("$cli" merge "$work/parts/manifest.json" "$work/$name.jsonl" --json | verdict)
  [[ $direct == "$merged" ]] || fail "$name: direct proof '$direct', merged parts '$merged'"
  [[ $merged == *" true" ]] || fail "$name: not proven: $merged"
  # Without the manifest nothing checks that the parts cover the problem: not proven.
  status=0
  "$cli" merge "$work/$name.jsonl" > /dev/null || status=$?
  [[ $status == 3 ]] || fail "$name: results alone exit $status, not 3"
  echo "$name: L = ${merged% *}, proven by $(wc -l < "$work/$name.jsonl") parts as directly"
done

# One part missing: not proven, and the manifest still bounds the missing part.
head -n -1 "$work/random12.txt.jsonl" > "$work/short.jsonl"
status=0
short=$("$cli" merge "$work/parts/manifest.json" "$work/short.jsonl") || status=$?
[[ $status == 3 ]] || fail "a missing part exits $status, not 3"
grep -q "^Optimal: not proven$" <<<"$short" || fail "a missing part still proves: $short"
grep -q "^Lower bound: [0-9]" <<<"$short" || fail "no bound over the missing part: $short"

# Results of two problems do not mix.
if mixed=$("$cli" merge "$work/nug16a.dat.jsonl" "$work/random12.txt.jsonl" 2>&1); then
  fail "results of two problems merged: $mixed"
fi
grep -q "made from another problem" <<<"$mixed" || fail "unclear refusal: $mixed"
echo "split_merge_test: passed"
