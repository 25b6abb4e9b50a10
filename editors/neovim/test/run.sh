#!/usr/bin/env bash
# Runs test/check.lua in a headless Neovim against TARNVEL_LSP on a copy of
# examples/DEMO.B whose first object's type is misspelt.
#   editors/neovim/test/run.sh TARNVEL_LSP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed 's/^type=xwing$/type=xwingg/' "$root/examples/DEMO.B" >"$scratch/DEMO.B"
grep -q '^type=xwingg$' "$scratch/DEMO.B"
TARNVEL_LSP=$1 TARNVEL_SOURCE=$scratch/DEMO.B TARNVEL_NVIM_DIR=$root/editors/neovim \
  HOME=$scratch XDG_CONFIG_HOME=$scratch XDG_DATA_HOME=$scratch XDG_STATE_HOME=$scratch \
  timeout 120 nvim --headless --clean -c "luafile $here/check.lua"
