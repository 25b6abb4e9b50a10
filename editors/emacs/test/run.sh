#!/usr/bin/env bash
# Runs test/check.el in Emacs batch mode with eglot against TARNVEL_LSP on a
# copy of examples/DEMO.B whose first object's type is misspelt.
#   editors/emacs/test/run.sh TARNVEL_LSP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed 's/^type=xwing$/type=xwingg/' "$root/examples/DEMO.B" >"$scratch/DEMO.B"
TARNVEL_LSP=$1 TARNVEL_SOURCE=$scratch/DEMO.B HOME=$scratch \
  timeout 120 emacs --batch -q -l "$here/check.el"
