#!/bin/sh
# The Windows installer under Wine: installs MSI quietly for the machine, runs the installed
# vellum-cli.exe --version, looks for the Start menu shortcut and the entry with the version in
# Apps & features, removes it again and checks that the programs and the entry are gone.
# Usage: msi_test.sh MSI VERSION (run with the Wine prefix of the Windows stage).
set -eu
msi=$1
version=$2
fail() {
    echo "msi_test: $*" >&2
    exit 1
}
[ -f "$msi" ] || fail "no installer at $msi (scripts/package-windows.sh builds it)"
prefix=${WINEPREFIX:-$HOME/.wine}
installed="$prefix/drive_c/Program Files/Vellum"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

wine msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i failed ($?)"
[ -f "$installed/vellum.exe" ] || fail "vellum.exe is not in Program Files\\Vellum"
said=$(wine 'C:\Program Files\Vellum\vellum-cli.exe' --version | tr -d '\r')
[ "$said" = "vellum-cli $version" ] || fail "the installed vellum-cli.exe says \"$said\""
entries=$(wine reg query "$uninstall_key" /s | tr -d '\r')
echo "$entries" | grep -q 'DisplayName    REG_SZ    Vellum$' || fail "no entry in Apps & features"
echo "$entries" | grep -q "DisplayVersion    REG_SZ    $version\$" ||
    fail "the entry does not give the version $version"
# Windows puts a per-machine shortcut in the common Start menu; Wine puts it in the user's.
find "$prefix/drive_c" -path '*Start Menu/Programs/Vellum.lnk' | grep -q . ||
    fail "no Start menu shortcut"

wine msiexec /x "$(winepath -w "$msi")" /qn || fail "msiexec /x failed ($?)"
[ ! -e "$installed/vellum.exe" ] && [ ! -e "$installed/vellum-cli.exe" ] ||
    fail "the programs are still there after removal"
if wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' |
    grep -q 'DisplayName    REG_SZ    Vellum$'; then
    fail "the entry in Apps & features is still there after removal"
fi
if find "$prefix/drive_c" -path '*Start Menu/Programs/Vellum.lnk' | grep -q .; then
    fail "the Start menu shortcut is still there after removal"
fi
echo "msi_test: installed, ran and removed $(basename "$msi")"
