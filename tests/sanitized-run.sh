#!/usr/bin/env bash
# Runs one test program of the sanitizer build (the launcher of every suite
# there, test discovery included), with address-space randomisation off
# where the system allows it: this AddressSanitizer's shadow layout does not
# fit every high-entropy mmap layout (programs fault at start with
# "AddressSanitizer:DEADLYSIGNAL" when the kernel randomises mmap with 32
# bits), and a fixed layout makes a finding reproduce from the command line.
# The sanitizers' options are built into the program
# (tests/sanitizer_options.cpp).
set -u
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R "$@"
fi
exec "$@"
