#!/bin/bash
# tarnvel-preview --serve follows its source however it is reached and
# whatever is saved at its name: through a symbolic link, in a folder moved
# away and made again; a name leading outside its folder to a file that does
# not assemble is named on the page without a quote of the file; a FIFO, a device or a huge sparse file saved at the
# name is refused with a message on the page and on standard error, the page
# keeping its last good briefing, and the server still ends on SIGINT.
# Usage: serve_watch_check.sh TARNVEL-PREVIEW SOURCE.B
set -u
preview=$1
source=$2
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Waits (10 s at most) until the command given succeeds.
eventually() {
  local until=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$until" ]; do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A copy of the source with its first object named $1.
named() { sed "0,/^name=.*/s//name=$1/" "$source"; }

# Starts serving $1; sets url.
serve() {
  : >"$work/out"
  : >"$work/err"
  # Appended to, so that the test can empty it while the server writes.
  "$preview" --serve "$1" >"$work/out" 2>>"$work/err" &
  pid=$!
  eventually grep -q '^http://' "$work/out" || { fail "no address from --serve $1"; return 1; }
  url=$(head -n 1 "$work/out")
}

# Stops the server with SIGINT; it must end within 10 s.
stop() {
  kill -INT "$pid"
  if ! eventually bash -c "! kill -0 $pid 2>/dev/null"; then
    fail "$1: the server did not end on SIGINT"
    kill -KILL "$pid"
  fi
  wait "$pid" 2>/dev/null
  pid=
}

page_has() { curl -s --max-time 2 "$url" | grep -q -- "$1"; }
said() { grep -q -- "$1" "$work/err"; }

# Saves $2 at $1 as editors do: a new file renamed over the old one.
save() { printf '%s\n' "$2" >"$1.new" && mv "$1.new" "$1"; }

# A source reached through a symbolic link: saved in its own folder.
mkdir -p "$work/real" "$work/links"
named 'Before Link' >"$work/real/M.B"
ln -s ../real/M.B "$work/links/M.B"
if serve "$work/links/M.B"; then
  eventually page_has 'Before Link' || fail "link: the first briefing is not on the page"
  save "$work/real/M.B" "$(named 'After Link')"
  eventually page_has 'After Link' || fail "link: a save through the link is not shown"
  stop link
fi

# A name that comes to lead outside its folder, to a file that does not
# assemble: the page names the path and why, never quoting the file, while
# a source of the folder itself that does not assemble is quoted as ever.
mkdir -p "$work/elsewhere" "$work/here"
printf 'SecretFirstLine\nmore\n' >"$work/elsewhere/notes"
printf 'QuotedFirstLine\nmore\n' >"$work/here/notes.B"
named 'Outside Link' >"$work/here/O.B"
if serve "$work/here/O.B"; then
  eventually page_has 'Outside Link' || fail "outside: the first briefing is not on the page"
  ln -s ../elsewhere/notes "$work/here/O.B.new" && mv -T "$work/here/O.B.new" "$work/here/O.B"
  eventually page_has 'the message is not shown' || fail "outside: the page does not say why"
  page_has "$work/here/O.B" || fail "outside: the path is not on the page"
  if page_has 'SecretFirstLine'; then fail "outside: the page quotes the file it leads to"; fi
  ln -s notes.B "$work/here/O.B.new" && mv -T "$work/here/O.B.new" "$work/here/O.B"
  eventually page_has 'QuotedFirstLine' || fail "inside: the assembler's message is not shown"
  stop outside
fi

# A source whose folder is moved away and made again.
mkdir -p "$work/dir"
named 'First Folder' >"$work/dir/M.B"
if serve "$work/dir/M.B"; then
  eventually page_has 'First Folder' || fail "folder: the first briefing is not on the page"
  mv "$work/dir" "$work/dir.old"
  eventually said 'no longer watched' || fail "folder: moving the folder away is not told"
  eventually page_has 'no longer watched' || fail "folder: the page does not tell it"
  mkdir "$work/dir"
  save "$work/dir/M.B" "$(named 'Second Folder')"
  eventually page_has 'Second Folder' || fail "folder: a save in the folder made again is not shown"
  stop folder
fi

# What is no regular file of a bounded size is refused, and the page keeps
# its briefing; a good save afterwards is shown again.
named 'Good Name' >"$work/dir/S.B"
if serve "$work/dir/S.B"; then
  eventually page_has 'Good Name' || fail "refusals: the first briefing is not on the page"
  good='Good Name'
  for what in fifo device sparse; do
    : >"$work/err"
    rm -f "$work/dir/S.B.new"
    case $what in
      fifo) mkfifo "$work/dir/S.B.new"; message='not a regular file' ;;
      device) ln -s /dev/zero "$work/dir/S.B.new"; message='not a regular file' ;;
      sparse) truncate -s 1T "$work/dir/S.B.new"; message='larger than' ;;
    esac
    mv "$work/dir/S.B.new" "$work/dir/S.B"
    if ! eventually said "$message"; then
      fail "$what: not told on standard error"
      break
    fi
    eventually page_has "$message" || fail "$what: not told on the page"
    page_has "$good" || fail "$what: the last good briefing left the page"
    good="Good $what"
    save "$work/dir/S.B" "$(named "$good")"
    eventually page_has "$good" || fail "$what: a good save afterwards is not shown"
  done
  stop refusals
fi

if [ "$failed" -ne 0 ]; then
  echo "--- standard error of the last server:" >&2
  cat "$work/err" >&2
  exit 1
fi
echo "serve_watch_check: all passed"
