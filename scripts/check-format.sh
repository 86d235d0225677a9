#!/usr/bin/env bash
# Fails when any tracked C++ file differs from what clang-format makes of it
# (the repository's .clang-format), and names each such file. Fix with
# `clang-format -i FILE`.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is missing; scripts/setup-deps.sh installs it" >&2
    exit 1
fi

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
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
