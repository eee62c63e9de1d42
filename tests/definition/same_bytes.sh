#!/usr/bin/env bash
# same_bytes.sh PARENT DOCUMENT ARCHIVE PACKER BINDGEN ARGS... -- FRONTEND-ARGS... --end [IGNORED...]
# Runs the generator and the packer again from the same headers into a fresh
# folder below PARENT and checks that document and archive come out byte for
# byte as built. Arguments after --end are left alone, as a test program
# leaves those it does not know.
set -euo pipefail
parent=$1 document=$2 archive=$3 packer=$4 bindgen=$5
shift 5
own=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do own+=("$1"); shift; done
shift
frontend=()
while [ $# -gt 0 ] && [ "$1" != "--end" ]; do frontend+=("$1"); shift; done
mkdir -p "$parent"
out=$(mktemp -d "$parent/run.XXXXXX")
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/gen"
"$bindgen" "${own[@]}" --out "$out/gen" --document "$out/opencvData.xml" -- "${frontend[@]}"
"$packer" "$out/definition.zip" "$out/opencvData.xml"
cmp "$out/opencvData.xml" "$document"
cmp "$out/definition.zip" "$archive"
