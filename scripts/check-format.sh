#!/usr/bin/env bash
# Fails when any tracked C or C++ file differs from what clang-format makes of it
# (the repository's .clang-format), and names each such file. Fix with
# `clang-format -i FILE`. In an unpacked source archive, without git, every
# C++ file outside the build folders counts.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is missing; scripts/setup-deps.sh installs it" >&2
    exit 1
fi

# A folder that holds a CMakeCache.txt is a build folder, wherever it lies.
list_without_git() {
    find . \( -name .git -o -type d -exec test -e '{}/CMakeCache.txt' \; -o -path ./build \) -prune \
        -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -printf '%P\0' | sort -z
}

if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$(pwd -P)" ]]; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
else
    mapfile -d '' files < <(list_without_git)
fi
if ((${#files[@]} == 0)); then
    echo "check-format: no C++ files found" >&2
    exit 1
fi

unformatted=()
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done

if ((${#unformatted[@]} > 0)); then
    echo "check-format: not formatted with clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
