#!/usr/bin/env bash
# The scripts find the repository when called through a symlink, even a
# relative one that another symlink points at: run.sh and run-wine.sh reach
# their set-up and stop only for want of a display, and check-format.sh finds
# the repository's files.
#
#   SymlinkCheck.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail

source_dir=$(readlink -f "$1")
scratch=$2

fail() {
    echo "SymlinkCheck: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/direct" "$scratch/chained"

# Runs `$scratch/KIND/SCRIPT` with no display; sets status and output.
run_linked() {
    status=0
    output=$(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY "$1" 2>&1) || status=$?
}

for script in run.sh run-wine.sh check-format.sh; do
    ln -s "$source_dir/scripts/$script" "$scratch/direct/$script"
    # A relative link to the first, called through a link to itself.
    ln -s "../direct/$script" "$scratch/chained/$script.link"
    ln -s "$script.link" "$scratch/chained/$script"
done

for kind in direct chained; do
    for script in run.sh run-wine.sh; do
        run_linked "$scratch/$kind/$script"
        [[ $status == 1 && $output == *"$script: there is no "*"display"* ]] ||
            fail "$kind link to $script ended with $status, saying: $output"
    done
done

# It lists the repository's C++ files with git, whatever it then finds of
# their format; from anywhere else it would find none.
run_linked "$scratch/chained/check-format.sh"
[[ $output =~ ^check-format:\ ([0-9]+\ files\ formatted|not\ formatted) ]] ||
    fail "a link to check-format.sh ended with $status, saying: $output"
echo "SymlinkCheck: the scripts work through symlinks"
