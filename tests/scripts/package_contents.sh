#!/usr/bin/env bash
# Lists what each package holds and compares it with what it must hold,
# file by file: the .deb and the .tar.gz made from a build, or a Windows
# .zip. Nothing else may be in them (no editor tests, lock files or
# .gitignore). The .deb must also carry a Debian copyright file and a long
# description that says more than its summary. The editor files are also
# where the editors look for them (Linux), and the VS Code extension, when
# its .vsix was built (TARNVEL_VSIX, default build/tarnvel-briefing.vsix of
# the source tree), is in share/tarnvel (the .zip: at the top), starting the
# installed tarnvel-lsp where the package installs to a fixed place (.deb).
# Every place README.md's "Installing" names for a package, and the zip's
# README.txt for the zip, is in it. The .deb has versioned dependencies
# (where dpkg-shlibdeps made them) and suggests what the README says it
# does, and lintian (where installed) finds no error in it, nor, for a
# hardened build (TARNVEL_HARDENED=ON), a missing hardening.
# TARNVEL_PACKAGES_COMPLETE=ON (the package preset, which builds them)
# makes a package without the studio page or the extension a failure.
#
#   package_contents.sh linux BUILD_DIR
#   package_contents.sh zip TARNVEL-VERSION-win64.zip
#
# A new tool or manual page is one more word in `tools` or `pages`.
set -euo pipefail
tools=(tarnvel tarnvel-build tarnvel-check tarnvel-dis tarnvel-lsp tarnvel-preview)
pages=(tarnvel.1 tarnvel-build.1 tarnvel-check.1 tarnvel-dis.1 tarnvel-lsp.1 tarnvel-preview.1 tarnvel.5)
docs=(README.md LICENSE CHANGELOG.md examples/DEMO.B
  editors/vim/compiler/tarnvel.vim editors/vim/ftdetect/tarnvel.vim
  editors/vim/ftplugin/tarnvel.vim editors/vim/syntax/tarnvel.vim
  editors/textmate/package.json editors/textmate/tarnvel.tmLanguage.json
  editors/neovim/tarnvel.lua editors/emacs/tarnvel-lsp.el)
vim_files=(compiler/tarnvel.vim ftdetect/tarnvel.vim ftplugin/tarnvel.vim syntax/tarnvel.vim)
root=$(cd "$(dirname "$0")/../.." && pwd)
readme=$root/README.md
complete=${TARNVEL_PACKAGES_COMPLETE:-OFF}
vsix=${TARNVEL_VSIX:-$root/build/tarnvel-briefing.vsix}
if [ ! -f "$vsix" ]; then
  if [ "$complete" = ON ]; then
    echo "FAIL: no $vsix: this build makes it for the packages, and they must carry it" >&2
    exit 1
  fi
  echo "package_contents: no $vsix: the packages are checked without it"
  vsix=
fi
# The studio page, when the studio preset built it (TARNVEL_STUDIO_PAGE).
# CI builds it before the packages (.ci/run), so there a package without it
# is a failure, not a package checked without it.
studio=${TARNVEL_STUDIO_PAGE:-$root/build/studio/tarnvel-studio.html}
if [ ! -f "$studio" ]; then
  if [ "${CI:-}" = true ] || [ "$complete" = ON ]; then
    echo "FAIL: no $studio: CI and the package preset build the studio page before the packages, and they must carry it" >&2
    exit 1
  fi
  echo "package_contents: no $studio: the packages are checked without it"
  studio=
fi

mode=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0

# Compares the files a package holds (one path a line, folders left out)
# with the expected ones.
compare() {
  local package=$1 found=$2 expected=$3
  if ! diff <(sort "$expected") <(sort "$found") >"$scratch/diff"; then
    echo "FAIL: $package: '<' missing, '>' not expected:" >&2
    cat "$scratch/diff" >&2
    fail=1
  else
    echo "$package: $(wc -l <"$found") files as expected"
  fi
}

# The expected files under a Unix prefix.
unix_layout() {
  local prefix=$1 page
  for tool in "${tools[@]}"; do echo "${prefix}bin/$tool"; done
  for page in "${pages[@]}"; do echo "${prefix}share/man/man${page##*.}/$page.gz"; done
  for doc in "${docs[@]}" copyright changelog.gz; do echo "${prefix}share/doc/tarnvel/$doc"; done
  for file in "${vim_files[@]}"; do
    echo "${prefix}share/vim/vimfiles/$file"
    echo "${prefix}share/nvim/site/$file"
  done
  echo "${prefix}share/nvim/site/lua/tarnvel.lua"
  echo "${prefix}share/emacs/site-lisp/tarnvel-lsp.el"
  [ "$prefix" != usr/ ] || echo "${prefix}share/lintian/overrides/tarnvel"
  [ -z "$vsix" ] || echo "${prefix}share/tarnvel/tarnvel-briefing.vsix"
  [ -z "$studio" ] || echo "${prefix}share/tarnvel/tarnvel-studio.html"
}

# The backquoted names of README.md's "Installing" item that starts with
# `item` (such as **Windows**), one a line.
readme_names() {
  awk -v item="$1" '/^## Installing/ { on = 1; next } /^From source/ { on = 0 }
    on && /^- / { mine = index($0, "- " item) == 1 } on && mine' "$readme" |
    grep -oE '`[^`]+`' | tr -d '`'
}

# Every name in `names` (a file of paths, one a line, ending in '/' for a
# folder) is a file, or a folder of files, of the package's `listing`; the
# extension, the studio page and their folder only where the packages are
# checked with them.
places_named() {
  local package=$1 listing=$2 names=$3 what=$4 name
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    case $name in
      *tarnvel-briefing.vsix) [ -n "$vsix" ] || continue ;;
      *tarnvel-studio.html) [ -n "$studio" ] || continue ;;
      */share/tarnvel/) [ -n "$vsix$studio" ] || continue ;;
    esac
    if ! grep -qxF -- "${name%/}" "$listing" && ! grep -qF -- "${name%/}/" "$listing"; then
      echo "FAIL: $package: $what names $name, which it does not hold" >&2
      fail=1
    fi
  done <"$names"
}

# The server a packed extension starts: the default of its
# tarnvel.server.path.
server_of_vsix() {
  local packed=$1 out=$scratch/vsix-$RANDOM
  mkdir "$out"
  (cd "$out" && cmake -E tar xf "$packed")
  node -e 'const p = require(process.argv[1]);
    console.log(p.contributes.configuration.properties["tarnvel.server.path"].default)' \
    "$out/extension/package.json"
}

# The extension in a package must start `expected`.
check_vsix() {
  local packed=$1 expected=$2 package=$3 server
  [ -n "$vsix" ] || return 0
  server=$(server_of_vsix "$packed")
  if [ "$server" != "$expected" ]; then
    echo "FAIL: $package: the VS Code extension starts '$server', not '$expected'" >&2
    fail=1
  fi
}

case $mode in
  linux)
    build=$2
    cpack -G "DEB;TGZ" --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" ||
      { cat "$scratch/cpack.log" >&2; exit 1; }
    deb=$(ls "$scratch"/pkg/*.deb)
    tgz=$(ls "$scratch"/pkg/*.tar.gz)
    dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' >"$scratch/deb.found"
    unix_layout usr/ >"$scratch/deb.expected"
    compare "$(basename "$deb")" "$scratch/deb.found" "$scratch/deb.expected"
    tar -tzf "$tgz" | grep -v '/$' >"$scratch/tgz.found"
    top=$(basename "$tgz" .tar.gz)/
    unix_layout "$top" >"$scratch/tgz.expected"
    compare "$(basename "$tgz")" "$scratch/tgz.found" "$scratch/tgz.expected"
    # The places the README gives: absolute ones in the .deb, the folders of
    # the unpacked archive in the .tar.gz.
    readme_names '**Debian' | grep '^/usr/' | sed 's|^/||' >"$scratch/deb.named"
    places_named "$(basename "$deb")" "$scratch/deb.found" "$scratch/deb.named" README.md
    readme_names '**Other Linux' | grep -E '^[a-z][a-z/]*/$' | sed "s|^|$top|" >"$scratch/tgz.named"
    places_named "$(basename "$tgz")" "$scratch/tgz.found" "$scratch/tgz.named" README.md
    if [ -n "$vsix" ]; then
      mkdir "$scratch/deb" "$scratch/tgz"
      dpkg-deb -x "$deb" "$scratch/deb"
      tar -xzf "$tgz" -C "$scratch/tgz"
      check_vsix "$scratch/deb/usr/share/tarnvel/tarnvel-briefing.vsix" /usr/bin/tarnvel-lsp "$(basename "$deb")"
      check_vsix "$scratch/tgz/${top}share/tarnvel/tarnvel-briefing.vsix" tarnvel-lsp "$(basename "$tgz")"
    fi

    # The description: a summary line, then more lines that say more.
    description=$(dpkg-deb --field "$deb" Description)
    summary=$(head -n 1 <<<"$description")
    long=$(tail -n +2 <<<"$description")
    if [ "$(wc -w <<<"$long")" -le "$(wc -w <<<"$summary")" ] || grep -qxF " $summary" <<<"$long"; then
      echo "FAIL: the long description says no more than the summary: $description" >&2
      fail=1
    fi
    for tool in "${tools[@]}"; do
      grep -qw -- "$tool" <<<"$long" || { echo "FAIL: the long description names no $tool" >&2; fail=1; }
    done
    # Versioned dependencies, where dpkg-shlibdeps read them from the tools,
    # and what the README says the package suggests.
    depends=$(dpkg-deb --field "$deb" Depends)
    if command -v dpkg-shlibdeps >/dev/null && command -v file >/dev/null &&
      ! grep -qE '(^|, )libc6 \(>= [0-9]' <<<"$depends"; then
      echo "FAIL: the .deb depends on '$depends', without the versions its tools need" >&2
      fail=1
    fi
    for suggested in $(grep -oE '`[a-z0-9.+-]+`, which the package suggests' "$readme" | cut -d'`' -f2); do
      grep -qw -- "$suggested" <<<"$(dpkg-deb --field "$deb" Suggests)" ||
        { echo "FAIL: the .deb does not suggest $suggested, as README.md says" >&2; fail=1; }
    done
    # What a Debian packager's lintian says: no error; for a hardened build
    # no missing hardening and no .comment section either.
    if command -v lintian >/dev/null; then
      lintian --no-cfg --display-info "$deb" >"$scratch/lintian" 2>&1 || true
      hardening='hardening-no-|binary-has-unneeded-section'
      [ "${TARNVEL_HARDENED:-OFF}" = ON ] || hardening='^$'
      if grep -E '^E: ' "$scratch/lintian" >&2 ||
        grep -E "^[EWI]: [^ ]+ ($hardening)" "$scratch/lintian" >&2; then
        echo "FAIL: lintian finds the above in $(basename "$deb")" >&2
        fail=1
      else
        echo "lintian: $(grep -c '^[EWIP]: ' "$scratch/lintian" || true) tags, no error" \
          "(hardened build: ${TARNVEL_HARDENED:-OFF}, no hardening tag)"
      fi
    fi
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tarnvel/copyright >"$scratch/copyright"
    if ! head -n 1 "$scratch/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
      ! grep -q '^License: ' "$scratch/copyright" || ! grep -q '^Copyright: .' "$scratch/copyright" ||
      ! grep -q 'Permission is hereby granted' "$scratch/copyright"; then
      echo "FAIL: usr/share/doc/tarnvel/copyright is no Debian copyright file with the licence" >&2
      fail=1
    fi
    ;;
  zip)
    zip=$(readlink -f "$2")
    top=$(basename "$zip" .zip)/
    (cd "$scratch" && cmake -E tar xf "$zip")
    (cd "$scratch" && find "$top" -type f) >"$scratch/zip.found"
    {
      for tool in "${tools[@]}"; do echo "${top}bin/$tool.exe"; done
      for page in "${pages[@]}"; do echo "${top}doc/$page.txt"; done
      for doc in "${docs[@]}"; do echo "${top}share/doc/tarnvel/$doc"; done
      echo "${top}README.txt"
      [ -z "$vsix" ] || echo "${top}tarnvel-briefing.vsix"
      [ -z "$studio" ] || echo "${top}tarnvel-studio.html"
    } >"$scratch/zip.expected"
    compare "$(basename "$zip")" "$scratch/zip.found" "$scratch/zip.expected"
    # The places the README gives for the zip, and those its README.txt
    # gives (paths under the folder it is unzipped to, and the page and the
    # extension named alone, at its top), are in it.
    readme_names '**Windows' | grep -vE ' |\.zip$' | grep -E '\\|\.(exe|txt|html|vsix)$' |
      tr '\\' / | sed "s|^|$top|" >"$scratch/zip.named"
    places_named "$(basename "$zip")" "$scratch/zip.found" "$scratch/zip.named" README.md
    grep -oE '[A-Za-z0-9_.:\\-]+' "$scratch/${top}README.txt" | sed -E 's/\.$//' |
      sed -E "s/^C:\\\\${top%/}\\\\//" | grep -v '^C:' | grep -E '\\|\.(html|vsix)$' |
      tr '\\' / | sed "s|^|$top|" | sort -u >"$scratch/zip.readme-named"
    places_named "$(basename "$zip")" "$scratch/zip.found" "$scratch/zip.readme-named" README.txt
    if [ "$(grep -c $'\r$' "$scratch/${top}README.txt")" -ne "$(wc -l <"$scratch/${top}README.txt")" ]; then
      echo "FAIL: README.txt has lines without CR-LF ends, unlike its doc\\*.txt" >&2
      fail=1
    fi
    # The manuals read as text on Windows: CR-LF line ends, no backspaces or
    # escape sequences, and each names its tool.
    for page in "${pages[@]}"; do
      text=$scratch/${top}doc/$page.txt
      [ -f "$text" ] || continue
      if grep -q $'[\b\e]' "$text" || [ "$(grep -c $'\r$' "$text")" -ne "$(wc -l <"$text")" ] ||
        ! grep -qi "${page%.*}" "$text"; then
        echo "FAIL: doc/$page.txt is no plain CR-LF text of its page" >&2
        fail=1
      fi
    done
    if ! grep -q 'tarnvel-build' "$scratch/${top}README.txt"; then
      echo "FAIL: README.txt does not say how to run the tools" >&2
      fail=1
    fi
    # Every tool is listed, and how to use the language server and the
    # extension is said.
    for tool in "${tools[@]}"; do
      grep -q "^$tool " "$scratch/${top}README.txt" ||
        { echo "FAIL: README.txt does not list $tool" >&2; fail=1; }
    done
    # tarnvel is named for what it is before anything else about it.
    grep -qE "^tarnvel +the toolkit's assembler" "$scratch/${top}README.txt" ||
      { echo "FAIL: README.txt does not describe tarnvel as the toolkit's assembler" >&2; fail=1; }
    for word in tarnvel-briefing.vsix tarnvel.server.path 'tarnvel-lsp.exe'; do
      grep -qF "$word" "$scratch/${top}README.txt" ||
        { echo "FAIL: README.txt does not say how to use $word" >&2; fail=1; }
    done
    [ -z "$vsix" ] || check_vsix "$scratch/${top}tarnvel-briefing.vsix" tarnvel-lsp "$(basename "$zip")"
    ;;
  *)
    echo "usage: package_contents.sh linux BUILD_DIR | zip FILE.zip" >&2
    exit 2
    ;;
esac
exit $fail
