#!/usr/bin/env bash
# debian-package.sh CPACK CPACK_CONFIG PACKAGE_VERSION FILE_VERSION
# Makes the Debian package in a scratch folder, unpacks it into a scratch root
# and checks it as an administrator meets it: what it installs where, what it
# depends on, its desktop entry and icons, and the programs working in their
# installed folder. Every failed check is reported; the status is 1 if any.
set -euo pipefail
cpack=$1 config=$2 package_version=$3 file_version=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wls-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack could not make the package" >&2
  exit 1
fi
shopt -s nullglob
debs=("$scratch"/out/*.deb)
if [[ ${#debs[@]} -ne 1 ]]; then
  echo "FAIL: cpack made ${#debs[@]} packages, not one" >&2
  exit 1
fi
deb=${debs[0]}
name=worklist-server-panel
[[ $(basename "$deb") == "${name}_${package_version}_$(dpkg --print-architecture).deb" ]] ||
  fail "package file named $(basename "$deb")"

# The control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == "$name" ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$package_version" ]] || fail "Version: $(field Version), not $package_version"
[[ $(field Maintainer) == "Velmora Software <"*"@velmora.example>" ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Section) == admin ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
[[ $(field Description | wc -l) -gt 2 ]] || fail "no long description: $(field Description)"
depends=", $(field Depends),"
for need in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libsystemd0 qt6-qpa-plugins fonts-dejavu-core; do
  [[ $depends == *", $need "* || $depends == *", $need,"* ]] || fail "Depends lacks $need:$depends"
done

# Exactly these files, owned by root: nothing from the build's tests, tools
# or benchmarks.
folder=/opt/worklist-server
expected="./opt/worklist-server/wls-panel
./opt/worklist-server/wlsctl
./usr/share/applications/$name.desktop
./usr/share/icons/hicolor/128x128/apps/$name.png
./usr/share/icons/hicolor/48x48/apps/$name.png
./usr/share/icons/hicolor/64x64/apps/$name.png
./usr/share/polkit-1/actions/example.velmora.worklist-server.policy"
contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 ~ /^-/ { print $6 }' <<<"$contents" | LC_ALL=C sort)
[[ $files == "$expected" ]] || fail "the package holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected"
owners=$(awk '$2 != "root/root"' <<<"$contents")
[[ -z $owners ]] || fail "not owned by root: $owners"
for program in wls-panel wlsctl; do
  mode=$(awk -v path=".$folder/$program" '$6 == path { print $1 }' <<<"$contents")
  [[ $mode == -rwxr-xr-x ]] || fail "$program has the mode '$mode', not -rwxr-xr-x"
done

root=$scratch/root
dpkg -x "$deb" "$root"
for program in wls-panel wlsctl; do
  # The system's libraries only: no run-time path into the folder or beside it.
  dynamic=$(readelf -d "$root$folder/$program")
  [[ $dynamic != *RPATH* ]] || fail "$program has a run-time path"
done

# The desktop entry: valid (hints aside), starting the installed
# panel as root.
entry=$root/usr/share/applications/$name.desktop
# Hints are allowed: the entry names two main categories (Settings, System)
# and MedicalSoftware without Science, on purpose.
remarks=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed: $remarks"
if grep -v ': hint: ' <<<"$remarks" | grep -q .; then fail "desktop-file-validate: $remarks"; fi
grep -qx 'Categories=Settings;System;MedicalSoftware;' "$entry" || fail "the entry's categories changed"
for line in "Type=Application" "Name=Worklist Server" "Exec=pkexec $folder/wls-panel" "Icon=$name"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done
policy=$root/usr/share/polkit-1/actions/example.velmora.worklist-server.policy
for line in "<annotate key=\"org.freedesktop.policykit.exec.path\">$folder/wls-panel</annotate>" \
            '<annotate key="org.freedesktop.policykit.exec.allow_gui">true</annotate>'; do
  grep -qF "$line" "$policy" || fail "the authorisation lacks $line"
done
for size in 48 64 128; do
  kind=$(file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/$name.png")
  [[ $kind == "PNG image data, $size x $size,"* ]] || fail "the ${size}x$size icon is $kind"
done

# The programs in their installed folder: wlsctl prints the version About
# shows, the panel carries the same version record, and the folder is where
# the database is made, wherever wlsctl is started from.
version=$("$root$folder/wlsctl" --version) || fail "wlsctl --version failed"
[[ $version == "wlsctl $file_version" ]] || fail "wlsctl --version printed '$version', not 'wlsctl $file_version'"
record() { readelf -n "$1" | awk '/FileVersion/ { found = 1; next } found && /description data/ { print; found = 0 }'; }
panel_record=$(record "$root$folder/wls-panel")
[[ -n $panel_record && $panel_record == "$(record "$root$folder/wlsctl")" ]] ||
  fail "the panel's version record '$panel_record' differs from wlsctl's"
installed=$(realpath "$root$folder")
made=$(cd "$scratch" && "$root$folder/wlsctl" db-init 2>&1) || fail "wlsctl db-init failed: $made"
[[ $made == *": $installed/database/duzavidader.db" ]] || fail "wlsctl db-init: $made"
[[ $(file -b "$installed/database/duzavidader.db") == "SQLite 3.x database"* ]] ||
  fail "no database beside the programs"

if ((failures > 0)); then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "The package $(basename "$deb") installs a working program folder under $folder"
