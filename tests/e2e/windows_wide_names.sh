#!/usr/bin/env bash
# The Windows program under Wine with names that no ANSI code page spells: a picture named
# "日本 Grüße.png" in a folder "fötö 写真", given on the command line, is shown; its
# neighbours are listed in natural order and paged through; S saves its snapshot beside it
# (the folder is the current directory); a drop of such a name shows it; a missing file of
# such a name gets its line with the name intact; a picture in a folder whose path takes far
# more than 259 bytes in UTF-8 (but fewer than 260 UTF-16 units) is shown from the command line
# and from a drop, and a path past 259 units is refused in one line; and --register from a
# folder of such a name writes the program's path exactly.
# Usage: windows_wide_names.sh GLOWVIEW.exe GLOW_CHECK XDND_DROP
set -uo pipefail

# The script works in the pictures' folder: the programs are named by absolute paths.
glowview="$(realpath "$1")"
check="$(realpath "$2")"
drop="$(realpath "$3")"
source "$(dirname "$0")/lib.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"

need_display_and_tools xdotool iconv
set_run_env "$glowview"
# Wine reads the command line and the current folder from the Unix side in the locale's
# character set, and takes its ANSI code page (1252 here) from the same locale: a UTF-8 locale
# hands the names over exactly, and the code page cannot spell them.
export LC_ALL=C.UTF-8

work="$(mktemp -d)"
cleanup() {
  stop_program
  "${run_env[@]}" "$work/程序 ü/glowview.exe" --unregister >/dev/null 2>&1
  rm -rf "$work"
}
stop_program() {
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  pid=""
}
trap cleanup EXIT
winpath_of() { local p="Z:$1"; echo "${p//\//\\}"; }

folder="$work/fötö 写真"
mkdir "$folder" || fail "cannot make $folder"
"$check" make "$folder/Grüße 2.png" 31 17 21 && "$check" make "$folder/Grüße 10.png" 23 29 22 &&
  "$check" make "$folder/日本 Grüße.png" 19 13 23 || fail "cannot make the folder's pictures"
cd "$folder" || fail "cannot enter $folder"

start() {  # arguments
  "${run_env[@]}" "$glowview" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt" &
  pid=$!
  find_window "$pid" || fail "glowview $*: no window appeared"
}

# ---- opened from the command line, listed with its neighbours, its snapshot saved beside it
start "$(winpath_of "$folder/日本 Grüße.png")"
shots=0
page() {  # key (none: the start), title tail, picture
  [ -z "$1" ] || { focus; xdotool key "$1"; }
  wait_for_full_title "R1 G1 B0 LEVEL=10 - $2" || fail "${1:-start}: title '$(full_title)', not '... - $2'"
  focus; xdotool key s
  wait_for_file "snapshot$shots.png" || fail "${1:-start} to $2: no snapshot$shots.png in $folder"
  "$check" compare "$3" "snapshot$shots.png" 1 1 0 10 glsl >/dev/null ||
    fail "${1:-start} to $2: snapshot$shots.png is not $3"
  shots=$((shots + 1))
}
page "" "日本 Grüße.png (3/3)" "日本 Grüße.png"
page Home "Grüße 2.png (1/3)" "Grüße 2.png"
page Next "Grüße 10.png (2/3)" "Grüße 10.png"
page Next "日本 Grüße.png (3/3)" "日本 Grüße.png"
# GLFW hands a drop over in UTF-8, as it is kept. The folder is listed again, with the four
# snapshots saved in it meanwhile.
"$drop" --timeout 60 "$id" "$folder/Grüße 10.png" || fail "the drop of Grüße 10.png was not finished"
page "" "Grüße 10.png (2/7)" "Grüße 10.png"
focus; xdotool key Escape
wait_for_exit "$pid" 50
[ "${status:-}" = 0 ] || fail "glowview did not end with status 0 after Escape (status '${status:-running}')"
pid=""
[ "$(grep -c '^glowview: saved snapshot[0-4]\.png ' "$work/stdout.txt")" = 5 ] ||
  fail "standard output: $(cat "$work/stdout.txt")"
[ -s "$work/stderr.txt" ] && fail "standard error: $(cat "$work/stderr.txt")"

# ---- a folder whose path is some 120 Chinese characters deep: some 400 bytes in UTF-8, some
# 150 UTF-16 units with the file's name, which Windows' MAX_PATH of 260 units takes
deep="$work/$(printf '写%.0s' $(seq 1 60))/$(printf '真%.0s' $(seq 1 60))"
mkdir -p "$deep" || fail "cannot make the deep folder"
"$check" make "$deep/長い 1.png" 27 15 24 && "$check" make "$deep/長い 2.png" 17 25 26 ||
  fail "cannot make the deep folder's pictures"
cd "$deep" || fail "cannot enter the deep folder"
shots=0
start "$(winpath_of "$deep/長い 1.png")"
page "" "長い 1.png (1/2)" "長い 1.png"
# The folder is listed again with the snapshot, which comes first in natural order.
"$drop" --timeout 60 "$id" "$deep/長い 2.png" || fail "the drop of 長い 2.png was not finished"
page "" "長い 2.png (3/3)" "長い 2.png"
focus; xdotool key Escape
wait_for_exit "$pid" 50
[ "${status:-}" = 0 ] || fail "the deep folder: no status 0 after Escape (status '${status:-running}')"
pid=""
[ -s "$work/stderr.txt" ] && fail "the deep folder: standard error: $(cat "$work/stderr.txt")"

# A picture past MAX_PATH (Wine would open it) is refused whole, in one line.
deeper="$deep/$(printf '長%.0s' $(seq 1 60))"
mkdir "$deeper" && "$check" make "$deeper/$(printf '長%.0s' $(seq 1 60)).png" 5 5 0 ||
  fail "cannot make the picture past MAX_PATH"
past="$(winpath_of "$deeper/$(printf '長%.0s' $(seq 1 60)).png")"
start "$past"
wait_for_line "$work/stderr.txt" '.' 10 || fail "no line for a path past MAX_PATH"
sleep 0.5
[ "$(wc -l <"$work/stderr.txt")" = 1 ] && grep -qF "glowview: $past: " "$work/stderr.txt" ||
  fail "a path past MAX_PATH: standard error '$(cat "$work/stderr.txt")'"
kill -0 "$pid" 2>/dev/null || fail "glowview ended after a path past MAX_PATH"
stop_program
cd "$folder" || fail "cannot enter $folder"

# ---- a missing file: its name, as given, in the one line of standard error
missing="$(winpath_of "$folder/不在 ß.png")"
start "$missing"
wait_for_line "$work/stderr.txt" '.' 10 || fail "no line for a missing file"
[ "$(cat "$work/stderr.txt")" = "glowview: $missing: no such file" ] ||
  fail "a missing file: standard error '$(cat "$work/stderr.txt")'"
stop_program

# ---- --register from a folder no code page spells: the open command names it exactly
mkdir "$work/程序 ü" && cp "$glowview" "$work/程序 ü/glowview.exe" || fail "cannot copy the program"
program="$(winpath_of "$work/程序 ü/glowview.exe")"
"${run_env[@]}" "$work/程序 ü/glowview.exe" --register >"$work/register.out" 2>&1 ||
  fail "--register ended with status $?: $(cat "$work/register.out")"
grep -qF "opens \"$program\" \"%1\"" "$work/register.out" ||
  fail "--register said: $(cat "$work/register.out")"
key='HKCU\Software\Classes\Applications\glowview.exe\shell\open\command'
"${run_env[@]}" reg export "$key" "$(winpath_of "$work/command.reg")" /y >/dev/null 2>&1 ||
  fail "reg export of $key failed"
# reg export writes UTF-16 and doubles the backslashes of values.
iconv -f UTF-16 -t UTF-8 "$work/command.reg" | tr -d '\r' >"$work/command.txt"
expected="@=\"\\\"${program//\\/\\\\}\\\" \\\"%1\\\"\""
grep -qxF "$expected" "$work/command.txt" ||
  fail "the open command is $(grep '^@=' "$work/command.txt"), not $expected"
"${run_env[@]}" "$work/程序 ü/glowview.exe" --unregister >/dev/null 2>&1 || fail "--unregister failed"
echo "PASS"
