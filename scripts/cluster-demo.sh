#!/usr/bin/env bash
# cluster-demo.sh - converts a small collection on a one-node Slurm cluster
# as a job array: every task runs zokconv on its own part of the collection
# (--shard $((SLURM_ARRAY_TASK_ID+1))/$SLURM_ARRAY_TASK_COUNT), the way a
# real cluster spreads a large one over its nodes.
#
# The cluster is Debian's munge, slurmctld and slurmd, started here with a
# minimal configuration of their own in a scratch folder (their own key,
# socket, ports, state and logs; nothing of /etc is used or changed), and
# stopped again at the end, also when something fails. The script checks
# that every archive was converted exactly once and that the tasks'
# reports together name each archive once. It needs root (the daemons run
# as root here) and is no part of the test suite.
#
# Usage: scripts/cluster-demo.sh      (exit code 0 when the demo passed)
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "cluster-demo: run as root (the daemons are started as root)" >&2
  exit 1
fi
scripts/setup.sh munge slurmctld slurmd slurm-client
scripts/build.sh build >/dev/null
zokconv="$root_dir/build/bin/zokconv"

scratch=$(mktemp -d /tmp/zok-cluster.XXXXXX)
chmod 755 "$scratch"
tasks=4
started=()   # pid files of the daemons started here

stop_cluster() {
  local status=$?
  set +e
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$scratch/slurmctld.pid" ]; then
    scancel --quiet --user=root 2>/dev/null
  fi
  # Newest first: slurmd, slurmctld, munged; each by the id it wrote.
  for ((i = ${#started[@]} - 1; i >= 0; --i)); do
    local pidfile=${started[$i]} pid
    pid=$(cat "$pidfile" 2>/dev/null) || continue
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
  done
  if [ "$status" -ne 0 ]; then
    echo "cluster-demo: FAILED; the daemons' logs:" >&2
    for log in "$scratch"/*.log; do
      [ -f "$log" ] && { echo "== $log" >&2; tail -n 20 "$log" >&2; }
    done
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap stop_cluster EXIT
trap 'exit 130' INT TERM HUP

# ---- munge: a key and a socket of its own ------------------------------------
dd if=/dev/urandom of="$scratch/munge.key" bs=1024 count=1 status=none
chmod 400 "$scratch/munge.key"
mkdir -p "$scratch/munge"
chmod 700 "$scratch/munge"
munged --force --key-file="$scratch/munge.key" --socket="$scratch/munge/socket" \
       --pid-file="$scratch/munged.pid" --log-file="$scratch/munged.log" \
       --seed-file="$scratch/munge/seed"
started+=("$scratch/munged.pid")

# ---- slurm: one node, one partition ------------------------------------------
node=$(hostname -s)
mkdir -p "$scratch/state" "$scratch/spool" "$scratch/run"
: > "$scratch/plugstack.conf"
cat > "$scratch/slurm.conf" <<EOF
ClusterName=zokdemo
SlurmctldHost=$node
SlurmctldPort=16917
SlurmdPort=16918
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge/socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
PlugStackConfig=$scratch/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
SlurmdTimeout=60
NodeName=$node CPUs=$tasks RealMemory=1000 State=UNKNOWN
PartitionName=demo Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$scratch/slurm.conf"
slurmctld -f "$SLURM_CONF" -i
started+=("$scratch/slurmctld.pid")
slurmd -f "$SLURM_CONF"
started+=("$scratch/slurmd.pid")

# Up when the node is idle; a minute at most.
deadline=$((SECONDS + 60))
until [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = "idle" ]; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "cluster-demo: the node did not come up" >&2
    sinfo >&2 || true
    exit 1
  fi
  sleep 1
done
echo "cluster-demo: slurm is up ($(sinfo -h -o '%P %D %t'))"

# ---- the collection: 12 ZIP archives in three folders -------------------------
collection="$scratch/collection"
for i in $(seq 1 12); do
  src="$scratch/src/$i"
  mkdir -p "$src" "$collection/shelf$((i % 3))"
  printf 'file %s of the collection\n' "$i" > "$src/readme.txt"
  seq 1 2000 | sed "s/^/line $i: /" > "$src/lines.txt"
  (cd "$src" && zip -q -r "$collection/shelf$((i % 3))/archive$i.zip" .)
done
rm -rf "$scratch/src"
"$zokconv" --list -r "$collection" | sort > "$scratch/expected"

# ---- the job array ---------------------------------------------------------------
cat > "$scratch/convert.sh" <<EOF
#!/bin/sh
exec "$zokconv" --shard \$((SLURM_ARRAY_TASK_ID+1))/\$SLURM_ARRAY_TASK_COUNT \\
     --report "$scratch/report.\$SLURM_ARRAY_TASK_ID.jsonl" -r "$collection"
EOF
chmod 755 "$scratch/convert.sh"
export XDG_STATE_HOME="$scratch/xdg-state"
job=$(sbatch --parsable --array=0-$((tasks - 1)) --chdir="$scratch/run" \
      --output="$scratch/task.%a.out" "$scratch/convert.sh")
echo "cluster-demo: submitted job array $job with $tasks tasks"

deadline=$((SECONDS + 300))
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "cluster-demo: the job array did not finish in 300 s" >&2
    squeue >&2 || true
    exit 1
  fi
  sleep 1
done

# ---- the result -----------------------------------------------------------------
failed=0
left=$(find "$collection" -name '*.zip' | wc -l)
made=$(find "$collection" -name '*.ZOK' | wc -l)
cat "$scratch"/report.*.jsonl 2>/dev/null | sed 's/^{"path":"\([^"]*\)".*/\1/' | sort > "$scratch/reported"
converted=$(cat "$scratch"/report.*.jsonl 2>/dev/null | grep -c '"outcome":"converted"' || true)
parts=$(ls "$scratch"/report.*.jsonl 2>/dev/null | wc -l)
echo "cluster-demo: $made ZOK archives made, $left ZIP archives left," \
     "$converted report lines 'converted' from $parts tasks"
if [ "$left" -ne 0 ] || [ "$made" -ne 12 ]; then failed=1; fi
if ! cmp -s "$scratch/expected" "$scratch/reported"; then
  echo "cluster-demo: the reports do not name every archive exactly once:" >&2
  diff "$scratch/expected" "$scratch/reported" >&2 || true
  failed=1
fi
if [ "$converted" -ne 12 ]; then failed=1; fi
for out in "$scratch"/task.*.out; do
  if grep -q "not converted" "$out"; then
    echo "cluster-demo: $(basename "$out"):" >&2
    cat "$out" >&2
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "cluster-demo: FAILED" >&2
  exit 1
fi
echo "cluster-demo: passed: each of the 12 archives converted once, by $parts tasks"
