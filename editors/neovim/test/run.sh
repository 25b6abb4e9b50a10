#!/usr/bin/env bash
# Runs test/check.lua in a headless Neovim against TARNVEL_LSP on a copy of
# examples/DEMO.B whose first object's type is misspelt (with a lower-case
# DEMO.b beside it), once with the keys and once with `keys = false`. An
# xdg-open on the PATH stands in for the system's opener: it writes the
# address it is given to a file. An error in check.lua ends Neovim at once.
#   editors/neovim/test/run.sh TARNVEL_LSP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/missions"
sed 's/^type=xwing$/type=xwingg/' "$root/examples/DEMO.B" >"$scratch/missions/DEMO.B"
grep -q '^type=xwingg$' "$scratch/missions/DEMO.B"
cp "$root/examples/DEMO.B" "$scratch/missions/OTHER.b"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >"%s/opened"\n' "$scratch" >"$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
for keys in on off; do
  PATH=$scratch/bin:$PATH TARNVEL_KEYS=$keys TARNVEL_OPENED=$scratch/opened \
    TARNVEL_LSP=$1 TARNVEL_SOURCE=$scratch/missions/DEMO.B TARNVEL_LOWER=$scratch/missions/OTHER.b \
    TARNVEL_NVIM_DIR=$root/editors/neovim \
    HOME=$scratch XDG_CONFIG_HOME=$scratch XDG_DATA_HOME=$scratch XDG_STATE_HOME=$scratch \
    timeout 120 nvim --headless --clean \
    -c "lua local ok, e = pcall(dofile, '$here/check.lua') if not ok then io.stderr:write(tostring(e) .. '\\n') vim.cmd('cquit 1') end"
done
