#!/usr/bin/env bash
# Runs one test program of the sanitizer build (the launcher of every suite
# there, test discovery included).
#
# The program runs with address-space randomisation off where the system
# allows it: this AddressSanitizer's shadow layout does not fit every
# high-entropy mmap layout (programs fault at start with
# "AddressSanitizer:DEADLYSIGNAL" when the kernel randomises mmap with 32
# bits), and a fixed layout makes a finding reproduce from the command line.
#
# __tls_get_addr is not intercepted: this LeakSanitizer guesses the range of
# a dynamic TLS block from the 16 bytes before it when the block starts 16
# bytes into a page, and a heap block there (as glibc allocates them) has the
# allocator's chunk header in those bytes, so the leak scan at exit reads an
# address taken from that header and the checker faults ("Tracer caught
# signal 11", "LeakSanitizer has encountered a fatal error") whenever the
# allocation sequence puts a block at such an offset. Without the interceptor
# the blocks are still scanned as heap blocks reachable from the thread's
# vector of TLS blocks, so nothing they hold is reported as leaked.
set -u
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0"
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
