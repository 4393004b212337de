#!/usr/bin/env bash
# Boots several talo4 at once on copies of the default card beside busy
# loops, and tells per boot what the Sercos run-up found: the scan's count
# ("CP1/scan=N"), whether phase 4 was reached, and any message-log line
# that names a diagnosis from the list of unwanted ones.
#
#   Firmware/Sercos3/bench/boot-under-load.sh [-n TALO4S] [-b BUSY] [-r ROUNDS]
#                                             [-p none|sercosring] [-k]
#
# -n talo4 started together (6), -b busy loops beside them (8), -r rounds
# (2), -p boot project (sercosring: the example with its two drives; none:
# the bare default card), -k keeps the work folder. Needs talo4 and
# talo4-appbuild built in build/. Ends with status 0 when every boot found
# both drives ("CP1/scan=2") and logged none of the unwanted diagnoses.
set -euo pipefail
cd "$(dirname "$0")/../../.."
root=$PWD
talo4=$root/build/Platform/main/talo4
appbuild=$root/build/Tools/AppBuilder/talo4-appbuild
n=6 busy=8 rounds=2 project=sercosring keep=0
while getopts "n:b:r:p:k" o; do
  case $o in
    n) n=$OPTARG ;;
    b) busy=$OPTARG ;;
    r) rounds=$OPTARG ;;
    p) project=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done
[ -x "$talo4" ] || { echo "talo4 not built: $talo4" >&2; exit 2; }
[ "$project" = none ] || [ -x "$appbuild" ] || { echo "talo4-appbuild not built" >&2; exit 2; }
# Diagnoses a sound run-up never logs: the IP settings refused, a late
# write of the cycle.
unwanted='8966|8507'

work=$(mktemp -d /tmp/talo4-bootload.XXXXXX)
busyPids=()
cleanup() {
  for p in "${busyPids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ "$keep" = 1 ] && echo "work folder: $work" || rm -rf "$work"
}
trap cleanup EXIT

freePort() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# One card: the default card, its own programming port, and the boot
# project when one is asked for.
makeCard() {
  local dir=$1
  mkdir -p "$dir"
  cp -r "$root/card" "$dir/card"
  sed -i "s/^ListenPort=.*/ListenPort=$(freePort)/" "$dir/card/QSYSTEM/talo4.cfg"
  if [ "$project" != none ]; then
    local ex=$root/Tools/AppBuilder/examples/$project
    "$appbuild" build "$ex/$project.desc" --out "$dir/card" --settings "$dir/card/QSYSTEM/talo4.cfg" --start \
      --work "$dir/appwork" >"$dir/appbuild.log" 2>&1
  fi
}

# One boot: the shell script saves the message log every second until
# the run-up is through (phase 4 with the project, the scan's end
# without) and two seconds after, then ends talo4.
boot() {
  local dir=$1 done=$2
  {
    local t=0 seen=0
    while [ $t -lt 90 ]; do
      sleep 1
      t=$((t + 1))
      echo 'MsgLogSave "BOOT", 0'
      sleep 0.2
      if [ -f "$dir/card/BOOT.MEL" ] && grep -q "$done" "$dir/card/BOOT.MEL"; then
        seen=$((seen + 1))
        [ $seen -ge 3 ] && break
      fi
    done
    echo 'MsgLogSave "BOOT", 0'
    sleep 0.5
    echo exit
  } | "$talo4" --card "$dir/card" --nvram "$dir/nvram.bin" --shell-port 0 >"$dir/talo4.log" 2>&1 || true
}

for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  busyPids+=($!)
done

total=0 good=0
[ "$project" = none ] && doneText='CP1/scan=' || doneText='CP4'
for ((r = 1; r <= rounds; r++)); do
  pids=()
  # The cards first, so that the boots start together.
  for ((i = 1; i <= n; i++)); do makeCard "$work/r$r-$i"; done
  for ((i = 1; i <= n; i++)); do
    boot "$work/r$r-$i" "$doneText" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || true; done
  for ((i = 1; i <= n; i++)); do
    d=$work/r$r-$i
    log=$d/card/BOOT.MEL
    total=$((total + 1))
    scan=$(grep -o 'CP1/scan=[0-9]*' "$log" 2>/dev/null | head -1 || true)
    cp4=$(grep -c ';CP4;\|CP4$\|;CP4' "$log" 2>/dev/null || true)
    bad=$(grep -E ";($unwanted);" "$log" 2>/dev/null || true)
    status=ok
    [ "$scan" = CP1/scan=2 ] || status=FAIL
    [ -z "$bad" ] || status=FAIL
    [ "$status" = ok ] && good=$((good + 1))
    echo "boot r$r-$i: ${scan:-no scan} cp4-lines=${cp4:-0} $status"
    [ -z "$bad" ] || echo "$bad" | sed 's/^/    /'
  done
done
echo "$good of $total boots found both drives with a clean run-up"
[ "$good" = "$total" ]
