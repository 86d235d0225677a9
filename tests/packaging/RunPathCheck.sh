#!/usr/bin/env bash
# Fails when an ELF file under any FOLDER has a library search path (RPATH or
# RUNPATH) with an empty entry, which the loader reads as the current folder,
# or a relative one, which it reads from the current folder too. An entry is
# an absolute path or starts with $ORIGIN, the file's own folder.
#
#   RunPathCheck.sh FOLDER...
set -euo pipefail

checked=0
bad=()
while IFS= read -r -d '' file; do
    # Only ELF files; another test may be removing one meanwhile.
    [[ $(head -c 4 "$file" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 7f454c46 ]] || continue
    dynamic=$(readelf -d "$file" 2>/dev/null) || continue
    checked=$((checked + 1))
    while IFS= read -r path; do
        if [[ -z $path || $path == :* || $path == *: || $path == *::* ]]; then
            bad+=("$file: [$path]")
            continue
        fi
        IFS=: read -r -a entries <<<"$path"
        for entry in "${entries[@]}"; do
            if [[ ! $entry =~ ^(/|\$ORIGIN(/|$)|\$\{ORIGIN\}(/|$)) ]]; then
                bad+=("$file: [$path]")
                break
            fi
        done
    done < <(sed -n 's/.*(R\(UN\)\{0,1\}PATH).*: \[\(.*\)\]$/\2/p' <<<"$dynamic")
done < <(find "$@" -type f -print0)

if ((checked == 0)); then
    echo "RunPathCheck: no ELF file in $*" >&2
    exit 1
fi
if ((${#bad[@]} > 0)); then
    echo "RunPathCheck: a library search path with an empty or relative entry:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "RunPathCheck: $checked ELF files, every search path absolute or from \$ORIGIN"
