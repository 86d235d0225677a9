#!/usr/bin/env bash
# Installs the Debian packages that Tarnwick needs, when any of them is missing.
# Needs root or sudo.
#
#   scripts/setup-deps.sh run    what building and running the program needs
#   scripts/setup-deps.sh windows  that, and the Windows cross-builds and Wine
#   scripts/setup-deps.sh test   that, and what the tests, the sanitizer and
#                                fuzzing builds, the benchmarks and the package
#                                checks add (the default)
set -euo pipefail

# Building the program and the simulated device, and the program's fonts: the
# designed look-alike and the scalable face that stands in at other scales,
# with a general fallback for any character they lack. The command line reads
# its records with nlohmann-json, header-only; the Windows builds take a copy of
# the headers. The calibration arithmetic takes its exact integers from Boost's
# headers (Multiprecision), which the Windows builds see through a link.
run_packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev nlohmann-json3-dev libboost-dev
    fonts-wine fonts-liberation fonts-dejavu-core
)
# The Windows builds: MinGW-w64 cross compilers, Wine to run the 64-bit one,
# and icotool for the program's icon resource. Without its preloader, Wine
# claims the addresses a Windows process needs only after Linux has laid the
# process out at random, and now and then finds one taken: the program never
# starts, and Wine exits with status 1 and nothing said.
windows_packages=(
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 wine64-preloader icoutils
)
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    # An X server of the tests' own, and reading it from outside the toolkit;
    # a window manager that draws frames, for where the window is placed.
    xvfb xauth x11-utils libxcb1-dev openbox
    # The desktop entry: checked, and launched as a desktop does.
    desktop-file-utils libglib2.0-bin
    # The Debian packages: made with cpack (dpkg-shlibdeps, file) and checked;
    # the manual pages and the metainfo that installations carry, checked.
    dpkg-dev file lintian man-db groff-base appstream
    # The core's suites as 32-bit x87 code, run under qemu-i386.
    g++-multilib qemu-user-static
    # The 32-bit Windows build's suites, in an emulated machine with 32-bit
    # Wine, made from Debian's packages (scripts/windows32-guest.sh).
    mmdebstrap qemu-system-x86 e2fsprogs
    # The command line's records checked against their JSON Schema.
    python3-jsonschema
    # Records signed and checked with real keys made by ssh-keygen, one held
    # in an ssh-agent (the program itself runs the system's ssh-keygen).
    openssh-client
    # The report's HTML rendered, printed to PDF and read back, and validated.
    chromium poppler-utils tidy
)

case "${1:-test}" in
run) packages=("${run_packages[@]}") ;;
windows) packages=("${run_packages[@]}" "${windows_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${windows_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: scripts/setup-deps.sh [run|windows|test]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

as_root=()
if ((EUID != 0)); then
    as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
