#!/bin/bash
# Completes vellum-cli command lines with the bash completion loaded into bash-completion, in a
# small tree of files and folders, and compares the replies with the table below.
#
#   completion_test.sh COMPLETION VELLUM_CLI HELP_SAMPLE
#
# HELP_SAMPLE is a CLI11 program with an option of each kind of value (file, folder, number,
# choices) and a fixed set of options; it stands in for the kinds vellum-cli has no option of,
# and for whole option lists, which vellum-cli's grow. Exits 77 (skipped) when
# bash-completion is not installed.
set -u
completion=$1
cli=$(realpath "$2")
sample=$(realpath "$3")
framework=/usr/share/bash-completion/bash_completion
if [ ! -r "$framework" ]; then
    echo "bash-completion is not installed ($framework): skipped"
    exit 77
fi
# shellcheck source=/dev/null
. "$framework"
# shellcheck source=/dev/null
. "$completion"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/disc/sub"
touch "$tree/disc/a.iso" "$tree/notes.txt" "$tree/big file.img" "$tree/--c-file"
cd "$tree" || exit 1

# Completes a command line of program, the words before the one being completed, and that word,
# split as readline splits them: "=" is a word of its own. Prints the replies sorted, separated
# by ";".
complete_line() {
    local program=$1 before=$2 current=$3
    local -a typed=() words=("$program")
    read -ra typed <<<"$before $current"
    [[ -z $current ]] && typed+=("")
    local word
    for word in "${typed[@]}"; do
        if [[ $word == -*=* ]]; then
            words+=("${word%%=*}" "=" "${word#*=}")
        else
            words+=("$word")
        fi
    done
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE="$program $before $current"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _vellum_cli "$program" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}" 2>/dev/null
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ';'
    return 0
}

# program | the words before | the word being completed | the replies, sorted, separated by ";"
cases=$(
    cat <<'TABLE'
cli    |                  | --b        | --big-buffer
cli    |                  | --c        | --cached
cli    |                  | --m        | --map;--map-time
cli    | --map-time       |            |
cli    | --slow           | 2          |
cli    | --json           | n          | notes.txt
cli    | --only-failed    |            | --c-file;big file.img;disc;notes.txt
cli    | --map --json x   | --c        | --cached
cli    | --cached         | --b        | --big-buffer
cli    |                  | d          | disc
cli    | --big-buffer     | disc/      | disc/a.iso;disc/sub
cli    |                  | no         | notes.txt
cli    |                  | b          | big file.img
cli    | --               | --         | --c-file
cli    | --cached disc    | --b        | --big-buffer
cli    |                  | --cached=x |
sample |                  | --         | --copy-to;--hash;--help;--json;--map-time;--only-failed;--slow;--sums;--sums-algorithm
sample |                  | -          | --copy-to;--hash;--help;--json;--map-time;--only-failed;--slow;--sums;--sums-algorithm;-h;-t
sample | --json           |            | --c-file;big file.img;disc;notes.txt
sample |                  | --json=d   | disc
sample | --sums           | no         | notes.txt
sample | --copy-to        |            | disc
sample |                  | --copy-to= | disc
sample | --sums-algorithm |            | md5;sha256
sample | --sums-algorithm | s          | sha256
sample | --hash           |            | md5;sha1
sample | --slow           |            |
sample | -t               |            |
sample |                  | --map-time=4 |
sample | --only-failed    | d          | disc
sample |                  | --on       | --only-failed
sample | --json           | --b        |
sample | --json out       | d          | disc
TABLE
)

trim() {
    local text=$1
    text=${text#"${text%%[! ]*}"}
    printf '%s' "${text%"${text##*[! ]}"}"
}

failures=0
count=0
while IFS='|' read -r who before current expected; do
    who=$(trim "$who")
    before=$(trim "$before")
    current=$(trim "$current")
    expected=$(trim "$expected")
    case $who in
        cli) program=$cli ;;
        sample) program=$sample ;;
    esac
    actual=$(complete_line "$program" "$before" "$current")
    count=$((count + 1))
    if [[ $actual != "$expected" ]]; then
        echo "FAIL: $who [$before] [$current]: expected '$expected', got '$actual'" >&2
        failures=$((failures + 1))
    fi
done <<<"$cases"
echo "$count completions, $failures wrong"
((failures == 0))
