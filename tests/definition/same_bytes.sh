#!/usr/bin/env bash
# same_bytes.sh OUT DOCUMENT ARCHIVE PACKER BINDGEN ARGS... -- FRONTEND-ARGS...
# Runs the generator and the packer again from the same headers into OUT and
# checks that document and archive come out byte for byte as built.
set -euo pipefail
out=$1 document=$2 archive=$3 packer=$4 bindgen=$5
shift 5
own=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do own+=("$1"); shift; done
rm -rf "$out"
mkdir -p "$out/gen"
"$bindgen" "${own[@]}" --out "$out/gen" --document "$out/opencvData.xml" "$@"
"$packer" "$out/definition.zip" "$out/opencvData.xml"
cmp "$out/opencvData.xml" "$document"
cmp "$out/definition.zip" "$archive"
rm -rf "$out"
