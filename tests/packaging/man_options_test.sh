#!/bin/bash
# The options the manual page documents must be those vellum-cli --help lists, each with a value
# where --help shows one, and the page must be for the program's version.
#
#   man_options_test.sh VELLUM_CLI MAN_SOURCE COMPLETION [ABSENT]
#
# ABSENT names, separated by blanks, the options the page documents that this build of vellum-cli
# leaves out (the checksum options without OpenSSL).
#
# --help is read by the bash completion's own reader of it (COMPLETION), so this also shows that
# the completion finds every option. In the page, each option is a ".TP" item of the OPTIONS
# section whose first line is ".B \-\-name" for a flag or ".BI \-\-name " VALUE"" for an option
# with a value, short and long names separated by ", ".
set -eu
cli=$1
page=$2
absent=${4:-}
# shellcheck source=/dev/null
. "$3"

# One line per option name, "NAME flag" or "NAME value", sorted.
help_options() {
    _vellum_cli_options "$cli" | awk '{ print $1, ($2 == "flag" ? "flag" : "value") }' | sort
}

page_options() {
    awk '
        /^\.SH/ { in_options = ($0 ~ /^\.SH "?OPTIONS"?$/); next }
        in_options && /^\.TP/ { item = 1; next }
        in_options && item {
            item = 0
            line = $0
            gsub(/\\-/, "-", line)
            kind = (line ~ /^\.BI /) ? "value" : "flag"
            sub(/^\.BI? /, "", line)
            gsub(/"/, "", line)
            n = split(line, word, /[ ,]+/)
            for (i = 1; i <= n; i++) if (word[i] ~ /^-/) print word[i], kind
        }' "$page" | awk -v absent=" $absent " 'index(absent, " " $1 " ") == 0' | sort
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
help_options >"$scratch/help"
page_options >"$scratch/page"
if [ ! -s "$scratch/help" ]; then
    echo "no options found in $cli --help" >&2
    exit 1
fi
status=0
if ! cmp -s "$scratch/help" "$scratch/page"; then
    echo "The options of $page differ from those of vellum-cli --help." >&2
    echo "Only in --help:" >&2
    comm -23 "$scratch/help" "$scratch/page" | sed 's/^/  /' >&2
    echo "Only in the manual page:" >&2
    comm -13 "$scratch/help" "$scratch/page" | sed 's/^/  /' >&2
    status=1
fi

# .TH NAME SECTION DATE "Vellum X.Y.Z" "User Commands"
version=$("$cli" --version | awk '{ print $NF }')
page_version=$(sed -n 's/^\.TH .*"Vellum \([^"]*\)".*/\1/p' "$page")
if [ "$version" != "$page_version" ]; then
    echo "$page is for version \"$page_version\", vellum-cli is $version" >&2
    status=1
fi
if [ "$status" -eq 0 ]; then
    echo "$(wc -l <"$scratch/help") option names agree; version $version"
fi
exit "$status"
