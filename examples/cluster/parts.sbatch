#!/bin/bash
# One task of a job array proves PER_TASK parts of a split and writes their results to
# RESULTS/task-K.jsonl, atomically after each part: task K (counted from 0) takes the parts
# K * PER_TASK + 1 to (K + 1) * PER_TASK. Split, submit, merge (from any folder):
#
#   tolvane-cli solve problem.dat --split 3 --out parts      # prints "Parts: N"
#   sbatch --array=0-$((T - 1)) --export=ALL,PARTS=parts,RESULTS=results,PER_TASK=P parts.sbatch
#   tolvane-cli merge parts/manifest.json results/task-*.jsonl
#
# with T = ceil(N / P) tasks (Slurm refuses arrays past its MaxArraySize, 1001 by default:
# 3,265 parts run as 100 tasks of 33). Resubmit a failed or cancelled task K with
# `sbatch --array=K ...`: the parts it finished are kept and not run again, and the part it
# was proving goes on from RESULTS/task-K.checkpoint (saved every EVERY seconds, 60 unless
# set, and when the task is stopped), so a proof longer than one job's time limit gets there
# in several submissions. The task number
# comes from Slurm (SLURM_ARRAY_TASK_ID) or, under another engine, from the first argument.
# Slurm's own output goes nowhere; the task's messages go to RESULTS/task-K.log (empty when
# there are none). TOLVANE_CLI names the program when it is not on the PATH; SECONDS_PER_TASK,
# when set, is the time limit of the task's proof (keep it below the job's --time).
#SBATCH --job-name=tolvane-parts
#SBATCH --cpus-per-task=1
#SBATCH --output=/dev/null
set -euo pipefail
parts=${PARTS:-parts}
results=${RESULTS:-results}
per_task=${PER_TASK:-1}
task=${1:-${SLURM_ARRAY_TASK_ID:?give the task number, or submit as a job array}}
mkdir -p "$results"
exec 2>>"$results/task-$task.log"
limit=()
[[ -n ${SECONDS_PER_TASK:-} ]] && limit=(--seconds "$SECONDS_PER_TASK")
# exec: the proof itself receives the batch system's SIGTERM (scancel, the time limit,
# preemption), writes the stopped part's bound and exits not 0, so the task counts as failed.
exec "${TOLVANE_CLI:-tolvane-cli}" solve --subproblem "$parts/manifest.json" \
  --parts "$((task * per_task + 1))-$(((task + 1) * per_task))" \
  --threads "${SLURM_CPUS_PER_TASK:-1}" --quiet "${limit[@]}" --output "$results/task-$task.jsonl" \
  --checkpoint "$results/task-$task.checkpoint" --every "${EVERY:-60}"
