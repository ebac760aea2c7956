#!/bin/sh
# The package stage: builds the Debian package (scripts/package.sh), checks it with lintian,
# desktop-file-validate and appstreamcli, installs it with apt-get, tries what it installed
# (vellum-cli --version, man -w, a bash completion of "vellum-cli --b") and removes it again,
# together with whatever its installation brought along, so the machine is left as it was.
#
# lintian may report no error, and no warning but those the README's "Install" section lists.
# Installing takes root; without it, or with a vellum package installed already (which this
# stage would replace), the installation checks are left out with a note.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$(date +%s)
# Warnings kept on purpose; the README says why.
kept_warnings="initial-upload-closes-no-bugs"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellum-package-test-XXXXXX")
chmod 755 "$scratch"  # apt-get reads the package as its own unprivileged user
installed_before=""
cleanup() {
    if [ -n "$installed_before" ]; then
        installed_packages >"$scratch/after"
        brought=$(comm -13 "$scratch/before" "$scratch/after" | tr '\n' ' ')
        if [ -n "$brought" ]; then
            echo "Removing again: $brought" >&2
            # shellcheck disable=SC2086
            DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $brought >/dev/null
        fi
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

installed_packages() {
    dpkg-query -W -f='${Package} ${db:Status-Status}\n' | awk '$2 == "installed" { print $1 }' | sort
}
fail() {
    echo "test-package: $*" >&2
    exit 1
}

deb=$(scripts/package.sh "$scratch/out")
name=$(basename "$deb")
version=$(dpkg-deb -f "$deb" Version)
echo "Built $name" >&2

echo "== lintian" >&2
# lintian warns when run as root and exits 0 when it found nothing at the failing levels.
status=0
lintian --fail-on error --display-info "$deb" >"$scratch/lintian" 2>&1 || status=$?
cat "$scratch/lintian"
[ "$status" -eq 0 ] || fail "lintian found errors (exit status $status)"
tags=$(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$scratch/lintian" | sort -u)
for tag in $tags; do
    case " $kept_warnings " in
        *" $tag "*) ;;
        *) fail "lintian warns of $tag, which the README does not list as kept" ;;
    esac
done

echo "== desktop entry and metainfo" >&2
dpkg-deb -x "$deb" "$scratch/files"
share="$scratch/files/usr/share"
set -- "$share"/applications/*.desktop
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then fail "the package should hold one desktop entry"; fi
desktop=$1
id=$(basename "$desktop" .desktop)
metainfo="$share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo named after the desktop entry ($id.metainfo.xml)"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
upstream=${version%-*}
grep -q "<release version=\"$upstream\"" "$metainfo" ||
    fail "the metainfo has no release $upstream, the package's version"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for file in "48x48/apps/$icon.png" "scalable/apps/$icon.svg"; do
    [ -f "$share/icons/hicolor/$file" ] || fail "the desktop entry's icon is not in the hicolor theme: $file"
done
outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

echo "== install" >&2
if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: installing the package is left out." >&2
elif installed_packages | grep -qx vellum; then
    echo "A vellum package is installed already: installing this one is left out, so it stays." >&2
else
    installed_packages >"$scratch/before"
    installed_before=yes
    (cd "$scratch/out" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./vellum_*.deb >/dev/null)
    [ "$(vellum-cli --version)" = "vellum-cli $upstream" ] || fail "vellum-cli --version: $(vellum-cli --version)"
    for page in vellum-cli vellum; do
        found=$(man -w "$page") || fail "man -w $page finds no page"
        [ "$found" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page: $found"
    done
    [ -f "/usr/share/applications/$id.desktop" ] || fail "the desktop entry is not installed"
    # bash-completion loads the completion on first use, as an interactive shell does.
    replies=$(bash -c '
        . /usr/share/bash-completion/bash_completion
        _completion_loader vellum-cli
        function=$(complete -p vellum-cli | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        [ "$function" = _vellum_cli ] || { echo "no completion for vellum-cli: $(complete -p vellum-cli)" >&2; exit 1; }
        COMP_WORDS=(vellum-cli --b)
        COMP_CWORD=1
        COMP_LINE="vellum-cli --b"
        COMP_POINT=${#COMP_LINE}
        "$function" vellum-cli --b vellum-cli
        printf "%s\n" "${COMPREPLY[@]}"')
    [ "$replies" = "--big-buffer" ] || fail "vellum-cli --b completes to \"$replies\""
    echo "Installed and tried: vellum-cli $upstream, its manual pages and its completion." >&2
fi
echo "Package stage passed in $(($(date +%s) - started)) s." >&2
