#!/usr/bin/env bash
# Builds the three Debian packages from a build folder with cpack, checks their
# metadata and lintian's verdict, and installs them with dpkg into a fresh root
# whose package database holds this machine's packages, so that dependencies
# are judged as on a real system.
#
#   PackageCheck.sh BUILD_DIR VERSION SCRATCH_DIR
set -euo pipefail

build=$1
version=$2
scratch=$3

fail() {
    echo "PackageCheck: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$scratch/cpack.log")"

arch=$(dpkg --print-architecture)
program=$scratch/packages/tarnwick_${version}_${arch}.deb
cli=$scratch/packages/tarnwick-cli_${version}_${arch}.deb
standin=$scratch/packages/quorvix-standin_${version}_${arch}.deb
for deb in "$program" "$cli" "$standin"; do
    [[ -f $deb ]] || fail "cpack made no $(basename "$deb")"
done

field() { dpkg-deb --field "$1" "$2"; }
for deb in "$program" "$cli" "$standin"; do
    [[ $(field "$deb" Version) == "$version" ]] ||
        fail "$(basename "$deb") has version $(field "$deb" Version), not $version"
done
[[ $(field "$program" Package) == tarnwick ]] || fail "the program's package is not named tarnwick"
[[ $(field "$cli" Package) == tarnwick-cli ]] || fail "the command line's package is not named tarnwick-cli"
[[ $(field "$standin" Package) == quorvix-standin ]] || fail "the stand-in's package is not named quorvix-standin"
[[ ", $(field "$program" Depends), " == *", libquorvix, "* ]] ||
    fail "tarnwick does not depend on libquorvix: $(field "$program" Depends)"
[[ ", $(field "$program" Depends), " == *", tarnwick-cli (= $version), "* ]] ||
    fail "tarnwick does not depend on this tarnwick-cli: $(field "$program" Depends)"
# The command line for a bench without a desktop: the device library and the
# C++ runtime, no toolkit, no display and no fonts.
cli_depends=$(field "$cli" Depends)
[[ ", $cli_depends, " == *", libquorvix, "* ]] || fail "tarnwick-cli does not depend on libquorvix: $cli_depends"
if grep -q -i -E 'qt|x11|xcb|libgl|font' <<<"$cli_depends"; then
    fail "tarnwick-cli depends on a toolkit: $cli_depends"
fi
# It takes /usr/bin/tarnwick-cli over from the tarnwick of before the split.
for relation in Replaces Breaks; do
    [[ $(field "$cli" "$relation") == "tarnwick (<< 1.1.0)" ]] ||
        fail "tarnwick-cli's $relation is not tarnwick (<< 1.1.0): $(field "$cli" "$relation")"
done
# It holds the command, its manual page, the guide's parts for the command
# line, the sample and the records' schema, and no more.
cli_files=$(dpkg-deb --contents "$cli" | awk '$1 !~ /^d/ {print $NF}' | sort | tr '\n' ' ')
expected_cli_files="./usr/bin/tarnwick-cli ./usr/share/doc/tarnwick-cli/README.txt \
./usr/share/doc/tarnwick-cli/calibration-sample.csv \
./usr/share/doc/tarnwick-cli/copyright ./usr/share/doc/tarnwick-cli/record.schema.json \
./usr/share/lintian/overrides/tarnwick-cli \
./usr/share/man/man1/tarnwick-cli.1.gz "
[[ $cli_files == "$expected_cli_files" ]] || fail "tarnwick-cli holds $cli_files"
# Its guide holds the command line's sections and every code, none of the
# window's; every file its manual page names under FILES, it holds.
cli_tree=$scratch/cli-tree
dpkg-deb --extract "$cli" "$cli_tree"
cli_guide=$cli_tree/usr/share/doc/tarnwick-cli/README.txt
for heading in "Calibration files and the command line" "Addresses" "Connect codes" "Update codes"; do
    grep -qx "$heading" "$cli_guide" || fail "tarnwick-cli's guide has no section $heading"
done
for code in 60003 60006; do
    grep -q "^$code\$" "$cli_guide" || fail "tarnwick-cli's guide does not name update code $code"
done
if grep -qx -e "What goes where" -e "Reading the caption" "$cli_guide"; then
    fail "tarnwick-cli's guide carries the window's sections"
fi
named=$(zcat "$cli_tree/usr/share/man/man1/tarnwick-cli.1.gz" |
    sed -n '/^\.SH FILES/,/^\.SH /s/^\.I \(.*\)$/\1/p' | sed 's/\\-/-/g')
[[ -n $named ]] || fail "tarnwick-cli's manual page names no file"
while IFS= read -r file; do
    [[ " $cli_files " == *" .$file "* ]] || fail "tarnwick-cli's manual page names $file, which the package does not hold"
done <<<"$named"
for relation in Provides Conflicts Replaces; do
    [[ $(field "$standin" "$relation") == libquorvix ]] ||
        fail "quorvix-standin's $relation is not libquorvix: $(field "$standin" "$relation")"
done
# The stand-in says what it is in its synopsis.
[[ $(field "$standin" Description | head -n 1) == *stand-in* ]] ||
    fail "quorvix-standin's synopsis does not call it a stand-in"
# ... and tells to start the simulated device first.
[[ $(field "$standin" Description) == *"Start"*"quorvix-sim first"* ]] ||
    fail "quorvix-standin's description does not say to start quorvix-sim first"

# Everything lintian flags is fixed or overridden with a reason.
lintian --fail-on error,warning "$program" "$cli" "$standin" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian finds errors or warnings: $(cat "$scratch/lintian.log")"

# A fresh root that knows this machine's packages (the libraries the program
# needs) and nothing of ours. Our scripts do nothing that needs a chroot.
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" "$root/var/log"
# Paragraph by paragraph, leaving out any of ours and any other provider of the
# device library that this machine may have installed.
awk -v RS= -v ORS='\n\n' \
    '!/(^|\n)Package: (tarnwick|tarnwick-cli|quorvix-standin)(\n|$)/ && !/\nProvides:[^\n]*libquorvix/' \
    /var/lib/dpkg/status >"$admin/status"
: >"$admin/available"
# Empty file lists: dpkg asks for each package's, and their files are not there.
dpkg-query --show --showformat='${binary:Package}\n' | while IFS= read -r package; do
    : >"$admin/info/$package.list"
done
in_root() {
    dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null "$@"
}

# Without a device library neither program installs, nor the window without
# the command line.
if in_root --install "$program" >"$scratch/alone.log" 2>&1; then
    fail "tarnwick installed without any provider of libquorvix"
fi
grep -q 'tarnwick depends on libquorvix' "$scratch/alone.log" || fail "dpkg refused tarnwick for another reason: $(cat "$scratch/alone.log")"
grep -q 'tarnwick depends on tarnwick-cli' "$scratch/alone.log" || fail "dpkg took tarnwick without tarnwick-cli: $(cat "$scratch/alone.log")"
if in_root --install "$cli" >"$scratch/cli-alone.log" 2>&1; then
    fail "tarnwick-cli installed without any provider of libquorvix"
fi
grep -q 'tarnwick-cli depends on libquorvix' "$scratch/cli-alone.log" ||
    fail "dpkg refused tarnwick-cli for another reason: $(cat "$scratch/cli-alone.log")"

# A device library copied into the loader's path by hand belongs to no
# package: the stand-in refuses to install over it, and leaves it as it was.
packaged=$(dpkg-deb --contents "$standin" | awk '{print $NF}' | sed -n 's|^\.\(/.*/libquorvix\.so\)$|\1|p')
[[ -n $packaged ]] || fail "quorvix-standin packs no libquorvix.so"
handmade=$root$packaged
mkdir -p "$(dirname "$handmade")"
echo "the device's own library, copied by hand" >"$handmade"
cp "$handmade" "$scratch/handmade"
if in_root --install "$standin" >"$scratch/handmade.log" 2>&1; then
    fail "quorvix-standin installed over a libquorvix.so that no package owns"
fi
grep -q "quorvix-standin: $packaged belongs to no package" "$scratch/handmade.log" ||
    fail "quorvix-standin was refused for another reason: $(cat "$scratch/handmade.log")"
cmp -s "$handmade" "$scratch/handmade" || fail "the hand-copied libquorvix.so was changed"
[[ $(in_root --status quorvix-standin 2>/dev/null | sed -n 's/^Status: //p') != *" installed" ]] ||
    fail "quorvix-standin counts as installed after its refusal"
rm "$handmade"

# With the stand-in it does.
in_root --install "$standin" >"$scratch/standin.log" 2>&1 ||
    fail "quorvix-standin did not install: $(cat "$scratch/standin.log")"
# The command line alone, as on a bench without a desktop; then the window.
in_root --configure tarnwick-cli >"$scratch/configure-cli.log" 2>&1 ||
    fail "tarnwick-cli did not install beside the stand-in: $(cat "$scratch/configure-cli.log")"
in_root --configure tarnwick >"$scratch/configure.log" 2>&1 ||
    fail "tarnwick did not install beside the stand-in: $(cat "$scratch/configure.log")"
for package in tarnwick tarnwick-cli quorvix-standin; do
    [[ $(in_root --status "$package" | sed -n 's/^Status: //p') == "install ok installed" ]] ||
        fail "$package is not installed"
done

for file in usr/bin/tarnwick usr/bin/tarnwick-cli usr/bin/quorvix-sim usr/share/applications/tarnwick.desktop \
    usr/share/icons/hicolor/48x48/apps/tarnwick.png usr/share/icons/hicolor/256x256/apps/tarnwick.png \
    usr/share/doc/tarnwick/copyright usr/share/doc/quorvix-standin/copyright \
    usr/share/doc/tarnwick/README.txt usr/share/doc/quorvix-standin/README.txt \
    usr/share/lintian/overrides/tarnwick usr/share/lintian/overrides/quorvix-standin \
    usr/share/man/man1/tarnwick.1.gz usr/share/man/man1/tarnwick-cli.1.gz \
    usr/share/man/man1/quorvix-sim.1.gz usr/share/doc/tarnwick-cli/calibration-sample.csv \
    usr/share/metainfo/org.example.tarnwick.metainfo.xml; do
    [[ -f $root/$file ]] || fail "not installed: $file"
done
# The command runs the program, whose own name gives the window its title.
[[ $(readlink -f "$root/usr/bin/tarnwick") == "$(readlink -f "$root")/usr/libexec/tarnwick/Tarnwick" ]] ||
    fail "usr/bin/tarnwick does not lead to usr/libexec/tarnwick/Tarnwick: $(readlink "$root/usr/bin/tarnwick")"
# It answers without a display, with the library the stand-in installed.
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb LD_LIBRARY_PATH="$root/usr/lib" \
    "$root/usr/bin/tarnwick" --version) || fail "the installed tarnwick --version failed"
[[ $answer == "tarnwick $version" ]] || fail "the installed tarnwick --version says: $answer"
# The command line reads the sample it ships with and finds the library the
# same way, with no search path of its own.
LD_LIBRARY_PATH="$root/usr/lib" "$root/usr/bin/tarnwick-cli" check \
    "$root/usr/share/doc/tarnwick-cli/calibration-sample.csv" >"$scratch/check.log" 2>&1 ||
    fail "the installed tarnwick-cli cannot check the installed sample: $(cat "$scratch/check.log")"
grep -qx '8 of 8 ranges ready to write.' "$scratch/check.log" ||
    fail "the installed sample is not all eight ranges: $(cat "$scratch/check.log")"
# It loads the library only for a command that meets a device: without one,
# --version answers and connect says so; with the installed one, connect
# reaches the library, which refuses an address that names no device.
if readelf -d "$root/usr/bin/tarnwick-cli" | grep -q 'NEEDED.*\[libquorvix\.so\]'; then
    fail "tarnwick-cli needs libquorvix.so at start"
fi
[[ $("$root/usr/bin/tarnwick-cli" --version) == "tarnwick-cli $version" ]] ||
    fail "tarnwick-cli --version fails without the device library"
status=0
"$root/usr/bin/tarnwick-cli" connect --host 0.0.0.0 >/dev/null 2>"$scratch/alone.err" || status=$?
[[ $status == 69 ]] || fail "tarnwick-cli without the library: status $status: $(cat "$scratch/alone.err")"
status=0
LD_LIBRARY_PATH="$root/usr/lib" "$root/usr/bin/tarnwick-cli" connect --host 0.0.0.0 \
    >/dev/null 2>"$scratch/connect.err" || status=$?
[[ $status == 2 ]] || fail "tarnwick-cli with the library: status $status: $(cat "$scratch/connect.err")"
if readelf -d "$root/usr/bin/tarnwick-cli" | grep -q -i -E 'NEEDED.*\[lib(qt|x11|xcb|gl)'; then
    fail "tarnwick-cli needs a toolkit's library: $(readelf -d "$root/usr/bin/tarnwick-cli" | grep NEEDED)"
fi
if readelf -d "$root/usr/bin/tarnwick-cli" | grep -q -E 'RUNPATH|RPATH'; then
    fail "the installed tarnwick-cli carries a library search path"
fi
library=$(in_root --listfiles quorvix-standin | grep '/libquorvix\.so$') ||
    fail "quorvix-standin holds no libquorvix.so"
[[ $library == /usr/lib/* ]] || fail "libquorvix.so lies outside the loader's path: $library"

entry=$root/usr/share/applications/tarnwick.desktop
grep -qx 'Exec=/usr/bin/tarnwick' "$entry" || fail "the entry does not start /usr/bin/tarnwick: $(cat "$entry")"
desktop-file-validate "$entry" || fail "desktop-file-validate finds fault with the entry"
# The loader finds the library in its own path; the program brings no search
# path that could pass over the device's library.
readelf -d "$root/usr/libexec/tarnwick/Tarnwick" | grep -q 'NEEDED.*\[libquorvix\.so\]' ||
    fail "the program does not need libquorvix.so"
if readelf -d "$root/usr/libexec/tarnwick/Tarnwick" | grep -q -E 'RUNPATH|RPATH'; then
    fail "the installed program carries a library search path"
fi
# Nor does any other file of the three packages carry one that reads from the
# current folder.
"$(dirname "$0")/RunPathCheck.sh" "$root/usr" >"$scratch/run-paths.log" 2>&1 ||
    fail "$(cat "$scratch/run-paths.log")"

# Its own library is no obstacle to installing it again.
in_root --install "$standin" >"$scratch/reinstall.log" 2>&1 ||
    fail "quorvix-standin did not install over itself: $(cat "$scratch/reinstall.log")"

# The stand-in goes only with the program.
if in_root --remove quorvix-standin >"$scratch/remove.log" 2>&1; then
    fail "quorvix-standin was removed from under tarnwick"
fi

# Another provider of libquorvix, as the device's own library package would be,
# cannot lie beside the stand-in.
device=$scratch/device
mkdir -p "$device/DEBIAN"
cat >"$device/DEBIAN/control" <<CONTROL
Package: device-library
Version: 1.0
Architecture: $arch
Maintainer: Device maker <device@example.org>
Provides: libquorvix
Description: the device's own client library
 A package of nothing but its name, for the test.
CONTROL
dpkg-deb --build --root-owner-group "$device" "$scratch/device-library.deb" >/dev/null
if in_root --install "$scratch/device-library.deb" >"$scratch/device.log" 2>&1; then
    fail "a second provider of libquorvix installed beside the stand-in"
fi
grep -q 'quorvix-standin conflicts with libquorvix' "$scratch/device.log" || fail "dpkg refused the device's library for another reason: $(cat "$scratch/device.log")"

echo "PackageCheck: the three packages are sound"
