#!/usr/bin/env bash
# Starts the built game many times on a fresh private container and ends it at random moments of
# its first start-up (decks installing from the resources, covers being drawn, the catalogue and
# artwork coming from a content host on 127.0.0.1): by --exit-after, SIGTERM or SIGINT, on two
# cores shared with busy neighbours. Every run must exit with status 0, write nothing outside its
# container, and the last start must load every deck without an error.
#   tools/run-quit-stress.sh <build folder> [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-4}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
neighbours=()
server=""
cleanup() {
  for pid in "${neighbours[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 0700 "$work/runtime"
mkdir "$work/cwd"

# The content host's folder, with its addresses pointed at a server on a free port.
cp -r "$build/content-host" "$work/host"
# Debian's interpreter when it is there: a version manager's shim can take seconds to start.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" "$source_dir/tests/support/http-test-server.py" "$work/host" "$work/requests.log" >"$work/port" 2>/dev/null &
server=$!
for _ in $(seq 1200); do grep -q PORT "$work/port" && break; sleep 0.05; done
port=$(awk '/PORT/ {print $2}' "$work/port")
[ -n "$port" ] || { echo "The test content host did not start."; exit 1; }
grep -rl "http://127.0.0.1:8765/" "$work/host" | while read -r file; do
  sed -i "s#http://127.0.0.1:8765/#http://127.0.0.1:$port/#g" "$file"
done

# Two cores, each shared with a neighbour that wants all of it.
cores=""
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then
  cores="taskset -c 0,1"
  for core in 0 1; do
    taskset -c "$core" sh -c 'while :; do :; done' &
    neighbours+=($!)
  done
fi

# Replaces the calling (sub)shell with the game, so that a signal sent to its process id reaches it.
game() {  # log file, extra arguments...
  local log=$1; shift
  cd "$work/cwd"
  export XDG_RUNTIME_DIR="$work/runtime" BROVIX_HOME="$work/container" BROVIX_ALBUM="$work/album" \
    BROVIX_CONTENT_HOST="http://127.0.0.1:$port/" QT_QPA_PLATFORM=offscreen
  exec $cores "$build/brovix" "$@" 2>"$log"
}

fail() {
  echo "Quit stress: $1"
  [ -f "${2:-}" ] && tail -n 30 "$2"
  exit 1
}

for run in $(seq "$runs"); do
  log="$work/run-$run.log"
  moment=$(awk -v seed="$RANDOM" 'BEGIN { srand(seed); printf "%.2f", 0.3 + rand() * 1.7 }')
  case $((run % 3)) in
    0) how="--exit-after $moment"; status=0; (game "$log" --exit-after "$moment") || status=$? ;;
    1|2)
      signal=$([ $((run % 3)) -eq 1 ] && echo TERM || echo INT)
      how="SIG$signal after $moment s"
      game "$log" & pid=$!
      # The moment counts from the game's first log line, once it has started.
      for _ in $(seq 600); do [ -s "$log" ] && break; sleep 0.05; done
      sleep "$moment"
      kill -s "$signal" "$pid" 2>/dev/null || true
      status=0; wait "$pid" || status=$?
      ;;
  esac
  [ "$status" -eq 0 ] || fail "run $run ($how) exited with status $status" "$log"
done

# Nothing is written beside the game, and nothing half-written stays in its container.
[ -z "$(ls -A "$work/cwd")" ] || fail "files were written into the working folder: $(ls -A "$work/cwd")"
"$python" - "$work/container" <<'EOF' || fail "the container holds an unreadable property list"
import pathlib, plistlib, sys
for path in pathlib.Path(sys.argv[1]).rglob("*.plist"):
    with open(path, "rb") as f:
        plistlib.load(f)
EOF

# The next start finds every deck: it runs until its start-up has loaded all of them.
log="$work/last.log"
game "$log" & pid=$!
for _ in $(seq 1200); do grep -q "done with bundled decks" "$log" 2>/dev/null && break; sleep 0.05; done
kill -s TERM "$pid" 2>/dev/null || true
status=0; wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the last start exited with status $status" "$log"
grep -q "done with bundled decks" "$log" || fail "the last start did not finish loading its decks" "$log"
if grep -E "Error loading deck|Error while updating bundled content|Error loading bundled store content|Error creating deck|Quitting after waiting" "$log"; then
  fail "the last start reported decks it could not load" "$log"
fi
decks=$(find "$work/container" -type d -name Decks -path "*Application Support*" -exec find {} -mindepth 1 -maxdepth 1 -type d \; | wc -l)
[ "$decks" -gt 0 ] || fail "no deck was installed" "$log"
echo "Quit stress: $runs starts ended at random moments, each with status 0; the last start loaded $decks decks."
