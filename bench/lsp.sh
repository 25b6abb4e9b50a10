#!/usr/bin/env bash
# Times tarnvel-lsp in-process on the release build: didChange to
# publishDiagnostics for the example (about 5 KB), 100 KB and 1 MB sources,
# and hover and completion on the 100 KB one; a didChange of 1, 1,000 and
# 16,000 changes on the 1 MB one; then the same edits end to end
# through the server's loop, with its default wait (or WAIT_MS fixed).
#
#   bench/lsp.sh [RUNS [WAIT_MS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
cmake --preset release >/dev/null
cmake --build "$build" --target tarnvel_bench_lsp >/dev/null
"$build/bench/tarnvel_bench_lsp" "$root/examples/DEMO.B" "${1:-21}" ${2:+"$2"}
