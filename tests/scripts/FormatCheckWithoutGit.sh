#!/usr/bin/env bash
# check-format.sh in a copy of the sources without git, as an unpacked source
# archive is: it finds the C++ files itself, leaves those of build folders
# alone, and still names a file that is not formatted.
#
#   FormatCheckWithoutGit.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail

source_dir=$(readlink -f "$1")
scratch=$2

fail() {
    echo "FormatCheckWithoutGit: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/sources"
copy=$(cd "$scratch/sources" && pwd -P)
tar -C "$source_dir" --exclude=./.git --exclude=./build -c . | tar -x -C "$copy"
# As outside any repository: the scratch folder may lie in this one.
export GIT_CEILING_DIRECTORIES=$copy

# Sets status and output.
check() {
    status=0
    output=$("$copy/scripts/check-format.sh" 2>&1) || status=$?
}

expected=$(cd "$copy" && find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | wc -l)
((expected > 0)) || fail "the copy holds no C++ files"

# A build folder's files are no sources, at the top or elsewhere.
unformatted='int  main( ){return 0;}'
mkdir -p "$copy/build/dev" "$copy/tools/out-of-tree"
echo "$unformatted" >"$copy/build/dev/generated.cpp"
touch "$copy/tools/out-of-tree/CMakeCache.txt"
echo "$unformatted" >"$copy/tools/out-of-tree/moc_generated.cpp"
check
[[ $status == 0 && $output == "check-format: $expected files formatted" ]] ||
    fail "the copy ended with $status, saying: $output"

echo "$unformatted" >"$copy/link/Sloppy.cpp"
check
[[ $status == 1 && $output == *"not formatted"* && $output == *"link/Sloppy.cpp"* ]] ||
    fail "an unformatted source was not named: ended with $status, saying: $output"
[[ $output != *generated.cpp* ]] || fail "a build folder's file was named: $output"
echo "FormatCheckWithoutGit: passed"
