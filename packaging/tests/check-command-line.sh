#!/usr/bin/env bash
# The command line of the four programs as a user meets it: --help (and -h) print the help on
# standard output with status 0, --version prints "NAME VERSION", a wrong command line gets what is
# wrong and the usage on standard error with status 2, and output that cannot be written is a
# failure rather than a success. file-explorer answers in the user's language and opens nothing.
#   check-command-line.sh VERSION FILE_EXPLORER KAVO_CTL KAVO_ACCOUNTS KAVO_PLATFORMD
set -uo pipefail
version=$1
file_explorer=$2
programs=("$2" "$3" "$4" "$5")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs a program in a private home, without a display, a session bus or an automation socket, so
# that nothing it does can reach a window or the user's files.
run() {
  mkdir -p "$tmp/home"
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u KAVO_UI_LOCALE -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG \
    HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data" \
    XDG_STATE_HOME="$tmp/home/state" XDG_RUNTIME_DIR="$tmp/home/run" KAVO_UI_AUTOMATION_SOCKET= \
    "${locale_env[@]}" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  status=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
}
locale_env=()

# expect NAME STATUS WHERE(out|err|none) TEXT...: the status, and each TEXT in that stream.
expect() {
  local name=$1 want=$2 where=$3
  shift 3
  [[ $status -eq $want ]] || fail "$name: status $status, expected $want (stderr: $err)"
  local stream=$out
  [[ $where == err ]] && stream=$err
  for text in "$@"; do
    grep -qiF -- "$text" <<<"$stream" || fail "$name: no \"$text\" on std$where: $stream"
  done
}

for program in "${programs[@]}"; do
  name=$(basename "$program")

  run "$program" --help
  help=$out
  expect "$name --help" 0 out "usage" "--version" "exit status"
  [[ -z $err ]] || fail "$name --help wrote to stderr: $err"
  long=$(LC_ALL=C.UTF-8 wc -L <<<"$help")
  [[ $long -le 79 ]] || fail "$name --help has a line of $long columns"

  run "$program" -h
  [[ $status -eq 0 && $out == "$help" ]] || fail "$name -h differs from --help (status $status)"

  run "$program" --version
  expect "$name --version" 0 out
  [[ $out == "$name $version" ]] || fail "$name --version printed \"$out\", expected \"$name $version\""

  run "$program" --no-such-option
  expect "$name --no-such-option" 2 err "--no-such-option" "usage" "--help"
  [[ -z $out ]] || fail "$name --no-such-option wrote to stdout: $out"

  for option in --help --version; do
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" $option >/dev/full 2>/dev/null </dev/null
    [[ $? -ne 0 ]] || fail "$name $option into a full disk reported success"
  done
done

# file-explorer's own command line errors, each with the usage.
cases=(
  "-x|unknown option -x"
  "--size|option --size needs a value"
  "--open-share-stdin=yes|option --open-share-stdin takes no value"
  "--shot|option --shot needs a value"
  "--shot nope|invalid value for option --shot"
  "--help=yes|option --help takes no value"
)
for row in "${cases[@]}"; do
  args=${row%%|*}
  says=${row#*|}
  # shellcheck disable=SC2086 # the arguments are words
  run "$file_explorer" $args
  expect "file-explorer $args" 2 err "$says" "Usage: file-explorer"
done

# --help names every scene and each variable it reads, and touched nothing in the home folder.
run "$file_explorer" --help
expect "file-explorer --help" 0 out "Scenes: archive," "undo-trash" "KAVO_UI_LOCALE" "QT_QPA_PLATFORM" \
  "--new-window" "--open-share-stdin"
leftovers=$(find "$tmp/home" -mindepth 1 2>/dev/null)
[[ -z $leftovers ]] || fail "file-explorer --help left files behind: $leftovers"

# In German: the help, and a wrong command line.
for locale in "KAVO_UI_LOCALE=de-DE" "LANG=de_DE.UTF-8"; do
  locale_env=("$locale")
  run "$file_explorer" --help
  expect "file-explorer --help ($locale)" 0 out "Aufruf: file-explorer [OPTION]... [ORDNER]" "Optionen:" "Umgebung:" \
    "Rückgabewert:" "diese Hilfe zeigen und beenden"
  long=$(LC_ALL=C.UTF-8 wc -L <<<"$out")
  [[ $long -le 79 ]] || fail "file-explorer --help ($locale) has a line of $long columns"
  run "$file_explorer" --bogus
  expect "file-explorer --bogus ($locale)" 2 err "unbekannte Option --bogus" "Aufruf:" "„file-explorer --help“"
done
locale_env=()

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) of the command line failed"
  exit 1
fi
echo "the command line of ${#programs[@]} programs answers as documented"
