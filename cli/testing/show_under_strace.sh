#!/usr/bin/env bash
# Runs `qorv show` over every hostile container under strace, and fails when
# the program opens any file for writing or creating, or changes the file
# system in any other way, or when a container does not end as expected (its
# exit status, and for a refusal the reason on standard error).
#
#   show_under_strace.sh QORV CORPUS_WRITER WORK_DIR
set -euo pipefail

qorv="$1"
writer="$2"
work="$3"

rm -rf "$work"
mkdir -p "$work/corpus" "$work/traces"
"$writer" "$work/corpus"

# LeakSanitizer cannot stop the world under a tracer; the tool's leaks are
# checked by its own tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

writes='open.*O_(WRONLY|RDWR|CREAT|TRUNC|APPEND)|^[0-9]+ +(creat|truncate|ftruncate|rename|renameat2?|unlink|unlinkat|mkdir|mkdirat|link|linkat|symlink|symlinkat|chmod|fchmodat|mknod|mknodat)\('
failures=0
count=0
while IFS='|' read -r name status message; do
  count=$((count + 1))
  container="$work/corpus/$name.qorv"
  trace="$work/traces/$name.trace"
  args=(show)
  [ -f "$work/corpus/$name.pass" ] && args+=(--pass-file "$work/corpus/$name.pass")
  actual=0
  strace -f -qq -e trace=%file,ftruncate -o "$trace" \
    "$qorv" "${args[@]}" "$container" </dev/null >/dev/null 2>"$work/stderr" || actual=$?

  if grep -Eq "$writes" "$trace"; then
    echo "$name: writes to the file system:" >&2
    grep -E "$writes" "$trace" >&2
    failures=$((failures + 1))
  fi
  if [ "$actual" != "$status" ]; then
    echo "$name: exit status $actual, expected $status" >&2
    cat "$work/stderr" >&2
    failures=$((failures + 1))
  elif [ -n "$message" ] && ! grep -qF "$container: $message" "$work/stderr"; then
    echo "$name: expected '$container: $message' on standard error, got:" >&2
    cat "$work/stderr" >&2
    failures=$((failures + 1))
  fi
done <"$work/corpus/expected.txt"

if [ "$count" -lt 300 ]; then
  echo "only $count containers in the corpus" >&2
  exit 1
fi
echo "$count containers shown under strace, $failures failures"
[ "$failures" -eq 0 ]
