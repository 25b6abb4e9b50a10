#!/usr/bin/env bash
# Runs test/check.el in Emacs batch mode with eglot against TARNVEL_LSP on a
# copy of examples/DEMO.B whose first object's type is misspelt; first, that
# without eglot (-Q activates no installed package, as Emacs 28 without
# elpa-eglot) loading tarnvel-lsp.el fails saying what to install.
#   editors/emacs/test/run.sh TARNVEL_LSP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if message=$(HOME=$scratch emacs -Q --batch --eval "(condition-case failure
    (load \"$root/editors/emacs/tarnvel-lsp.el\" nil t)
  (error (princ (error-message-string failure)) (kill-emacs 1)))" 2>&1); then
  echo "FAIL: tarnvel-lsp.el loaded without eglot" >&2
  exit 1
fi
if ! grep -q 'apt install elpa-eglot' <<<"$message"; then
  echo "FAIL: without eglot, loading tarnvel-lsp.el does not say to install elpa-eglot:" >&2
  echo "$message" >&2
  exit 1
fi
sed 's/^type=xwing$/type=xwingg/' "$root/examples/DEMO.B" >"$scratch/DEMO.B"
TARNVEL_LSP=$1 TARNVEL_SOURCE=$scratch/DEMO.B HOME=$scratch \
  timeout 120 emacs --batch -q -l "$here/check.el"
