#!/usr/bin/env bash
# Runs one test program of the sanitizer build (the launcher of every suite
# there, test discovery included).
#
# The program runs with address-space randomisation off: the sanitizers'
# shadow memory and their mappings then sit at the same places in every run,
# so a sanitizer fault that depends on the layout happens on every run or on
# none, and a finding reproduces from the command line alone. Where the
# system refuses that (a container's syscall filter), it runs as it is.
#
# LeakSanitizer scans the process at exit from a tracer task that stops the
# process's threads first. When that tracer itself faults ("Tracer caught
# signal", then "LeakSanitizer has encountered a fatal error"), no leak check
# took place: that is a fault of the checker, not a finding, so the program
# runs again, three runs in all. A leak report, a failed assertion or any
# other failure is returned at once with its output.
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fixed=()
if setarch "$(uname -m)" -R true 2>/dev/null; then fixed=(setarch "$(uname -m)" -R); fi
for run in 1 2 3; do
  "${fixed[@]}" "$@" >"$out" 2>&1
  status=$?
  if [ "$status" -ne 0 ] && [ "$run" -lt 3 ] &&
     grep -q "LeakSanitizer has encountered a fatal error" "$out" &&
     ! grep -q "LeakSanitizer: detected memory leaks" "$out"; then
    echo "sanitized-run: the leak checker's tracer failed (run $run), running again:" >&2
    grep -E "Tracer caught|LeakSanitizer has encountered" "$out" >&2
    continue
  fi
  break
done
cat "$out"
exit "$status"
