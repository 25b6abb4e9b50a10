#!/usr/bin/env bash
# Makes the .deb of a build, unpacks it into a scratch root (dpkg -x) and
# checks what it installs: every tool, the manual pages and the documents,
# that the installed tarnvel assembles the example exactly as the build
# tree's does, and that Vim, Neovim and Emacs (those installed here) take
# the editor files from where the package puts them: a .B file opens with
# the tarnvel file type and colours, or in tarnvel-mode.
#
#   deb_install.sh BUILD_DIR BUILT_TARNVEL EXAMPLE.B TOOL...
set -euo pipefail
build="$1" built="$2" example="$3"
shift 3
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; exit 1; }
debs=("$scratch"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single .deb made"; exit 1; }
[ "$(dpkg-deb --field "${debs[0]}" Package)" = tarnvel ] || { echo "not the tarnvel package"; exit 1; }
dpkg -x "${debs[0]}" "$scratch/root"

failed=0
expect_file() {
  if [ ! -f "$scratch/root/$1" ]; then
    echo "missing from the .deb: /$1"
    failed=1
  fi
}
for tool in "$@"; do
  expect_file "usr/bin/$tool"
done
expect_file usr/share/man/man1/tarnvel.1.gz
expect_file usr/share/man/man5/tarnvel.5.gz
for doc in README.md LICENSE CHANGELOG.md examples/DEMO.B; do
  expect_file "usr/share/doc/tarnvel/$doc"
done
[ $failed -eq 0 ] || exit 1

# The installed tarnvel and the build tree's, each in its own folder.
mkdir "$scratch/installed" "$scratch/built"
cp "$example" "$scratch/installed/DEMO.B"
cp "$example" "$scratch/built/DEMO.B"
status=0
(cd "$scratch/installed" && "$scratch/root/usr/bin/tarnvel" DEMO.B >out) || status=$?
[ $status -eq 0 ] || { echo "installed tarnvel exited with $status"; cat "$scratch/installed/out"; exit 1; }
(cd "$scratch/built" && "$built" DEMO.B >out)
cmp "$scratch/installed/DEMO.BRF" "$scratch/built/DEMO.BRF"
cmp "$scratch/installed/out" "$scratch/built/out"
[ "$(tail -c 18 "$scratch/installed/out")" = 'Assembly finished!' ]

# The editors, their own paths pointed at the scratch root's /usr/share.
share=$scratch/root/usr/share
if command -v vim >/dev/null; then
  (cd "$scratch/installed" && HOME=$scratch vim -es -N -u NONE -i NONE \
    --cmd "set rtp^=$share/vim/vimfiles" -c 'filetype plugin on' -c 'syntax on' -c 'edit DEMO.B' \
    -c "call writefile([&filetype . ' ' . get(b:, 'current_syntax', '')], '$scratch/vim.out')" \
    -c 'qa!' </dev/null) || true
  got=$(cat "$scratch/vim.out" 2>/dev/null || true)
  [ "$got" = "tarnvel tarnvel" ] || { echo "Vim with the installed files: '$got'"; failed=1; }
fi
if command -v nvim >/dev/null; then
  got=$(cd "$scratch/installed" && HOME=$scratch XDG_CONFIG_HOME=$scratch XDG_DATA_HOME=$scratch \
    XDG_STATE_HOME=$scratch nvim --headless --clean --cmd "set rtp^=$share/nvim/site" \
    -c "lua require('tarnvel').setup({ cmd = '$scratch/root/usr/bin/tarnvel-lsp' })" -c 'edit DEMO.B' \
    -c 'lua io.stdout:write(vim.bo.filetype .. " " .. (vim.b.current_syntax or ""))' -c 'qa!' </dev/null)
  [ "$got" = "tarnvel tarnvel" ] || { echo "Neovim with the installed files: '$got'"; failed=1; }
fi
if command -v emacs >/dev/null && [ -d /usr/share/emacs/site-lisp/elpa ] &&
  ls /usr/share/emacs/site-lisp/elpa | grep -q '^eglot-'; then
  got=$(cd "$scratch/installed" && HOME=$scratch emacs --batch -q -L "$share/emacs/site-lisp" \
    --eval "(require 'tarnvel-lsp)" --eval "(remove-hook 'tarnvel-mode-hook #'eglot-ensure)" \
    --eval '(progn (find-file "DEMO.B") (princ major-mode))' 2>/dev/null)
  [ "$got" = "tarnvel-mode" ] || { echo "Emacs with the installed files: '$got'"; failed=1; }
fi
[ $failed -eq 0 ] || exit 1
echo "deb_install: $(basename "${debs[0]}") installs and assembles the example; the editors find their files"
