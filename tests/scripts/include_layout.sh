#!/usr/bin/env bash
# The house's arrows all point down. Fails, naming the includes at fault,
# when:
# - the library includes a tool's command, or a tool includes another
#   tool's folder (each folder under src/tools is its command's alone);
# - the core (every folder but src/platform, src/preview_server and
#   src/tools) includes anything of src/platform: the core takes bytes and
#   gives bytes, and the platform layer sits above it;
# - folders of src/ include each other, directly or round a longer loop
#   (a folder of a tool counts as src/tools/NAME).
set -euo pipefail
src=$1
status=0

# The folder an include of `file` names: its first part, or tools/NAME.
folder_of_target() {
  case $1 in
  tools/*)
    local rest=${1#tools/}
    echo "tools/${rest%%/*}"
    ;;
  */*) echo "${1%%/*}" ;;
  *) echo "" ;;
  esac
}

folder_of_file() {
  local rel=${1#"$src"/}
  folder_of_target "$rel"
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r line; do
  file=${line%%:*}
  target=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"$line")
  from=$(folder_of_file "$file")
  to=$(folder_of_target "$target")
  [ -n "$to" ] || continue
  [ "$from" = "$to" ] && continue
  echo "$from $to $file $target" >>"$edges"
  case $to in
  tools/*)
    echo "$file includes $target: only a tool's own folder may include it"
    status=1
    ;;
  platform)
    case $from in
    tools/* | preview_server) ;;
    *)
      echo "$file includes $target: the core ($from) includes nothing of the platform"
      status=1
      ;;
    esac
    ;;
  esac
done < <(grep -rn --include='*.h' --include='*.cc' '^[[:space:]]*#[[:space:]]*include "' "$src" || true)

# Loops between folders: tsort names the folders of a loop on standard
# error; each include that closes one is then listed.
loops=$(awk '{print $1, $2}' "$edges" | sort -u | tsort 2>&1 >/dev/null | sed -n 's/^tsort: //p' | grep -v 'input contains a loop' || true)
if [ -n "$loops" ]; then
  members=$(tr ' ' '\n' <<<"$loops" | sort -u)
  echo "folders of src/ include each other:" $members
  # The includes between two folders that include each other are named;
  # where the loops have no such pair, every include whose folder leads
  # back, through includes between the loops' folders, to the folder it
  # stands in.
  folder_edges=$(awk '{print $1, $2}' "$edges" | sort -u)
  leads_back() {
    local goal=$2 seen=" $1 " queue=$1 here next
    while [ -n "$queue" ]; do
      here=${queue%% *}
      [ "$queue" = "$here" ] && queue= || queue=${queue#* }
      for next in $(awk -v f="$here" '$1 == f {print $2}' <<<"$folder_edges"); do
        grep -qx "$next" <<<"$members" || continue
        [ "$next" = "$goal" ] && return 0
        case $seen in *" $next "*) continue ;; esac
        seen="$seen$next "
        queue="${queue:+$queue }$next"
      done
    done
    return 1
  }
  closing=$(while read -r from to file target; do
    grep -qx "$from" <<<"$members" && grep -qx "$to" <<<"$members" &&
      grep -q "^$to $from " "$edges" && echo "  $file includes $target"
  done <"$edges" || true)
  if [ -z "$closing" ]; then
    closing=$(while read -r from to file target; do
      grep -qx "$from" <<<"$members" && grep -qx "$to" <<<"$members" &&
        leads_back "$to" "$from" && echo "  $file includes $target"
    done <"$edges" || true)
  fi
  echo "$closing"
  status=1
fi
exit $status
