#!/usr/bin/env bash
# The emulated machine that runs the 32-bit Windows build: these machines
# cannot run 32-bit code themselves (no IA32 emulation in their kernel, no
# KVM), so a whole x86-64 machine is emulated with Debian's own kernel, which
# can, and the 32-bit programs run under 32-bit Wine inside it. A test fixture
# only: nothing of it goes into a package.
#
#   windows32-guest.sh build
#       Makes the guest once, from Debian's packages through this machine's own
#       package sources, with a prepared Wine prefix, into
#       $XDG_CACHE_HOME/tarnwick/windows32-guest-STAMP, where STAMP stamps the
#       recipe (the packages, the guest's start and the build): a change of it
#       makes a new guest, and the old one goes.
#   windows32-guest.sh run SHARE WORK SECONDS JOB [ARGUMENTS...]
#       Builds the guest if needed, boots it with no network and SHARE (a
#       folder) at its own path, runs JOB with its arguments as root inside,
#       and powers off. WORK, a folder in SHARE, gets the guest's console
#       (console.log) and JOB's exit status, which is this command's; a guest
#       that has not finished after SECONDS is stopped and fails. Whatever the
#       guest writes to its own disk is dropped at power-off.
#
# Needs root for making the root file system (mmdebstrap puts files of other
# owners into a folder); booting needs nothing of it.
set -euo pipefail

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick
# Wine's 32-bit half with its preloader (scripts/setup-deps.sh says why) and
# what its X11 driver loads, Wine's own fonts (the window's MS Sans Serif), a
# display, loopback, ssh-keygen and ssh-agent for the records' signatures, and
# a kernel that runs 32-bit code; recommends are left out.
packages=(
    wine wine32:i386 wine32-preloader:i386 fonts-wine
    libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxfixes3:i386
    libxinerama1:i386 libxcomposite1:i386 libxxf86vm1:i386
    xvfb xauth x11-utils
    mount iproute2 procps
    openssh-client
    linux-image-amd64
)
# Everything boots from the initrd's few modules: disk, file systems, the share.
initrdModules=(virtio_pci virtio_blk ext4 9pnet_virtio 9p)

as_root() {
    if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

log() {
    echo "windows32-guest: $*" >&2
}

# PID 1 of the guest: mounts what Wine and the tests need, and either prepares
# the Wine prefix (on the first boot, which then stays in the image) or runs
# the job named on the kernel's command line, keeping its exit status in the
# share. The power goes off at the end either way.
write_init() {
    cat >"$1" <<'INIT'
#!/bin/bash
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
ip link set lo up
hostname windows32-guest
read -r -a words </proc/cmdline
share= work=
for word in "${words[@]}"; do
    case $word in
    tarnwick.share=*) share=${word#*=} ;;
    tarnwick.work=*) work=${word#*=} ;;
    esac
done
status=0
if [[ -n $share ]]; then
    # Cached: Wine maps its programs, which comes out wrong on a share without.
    mkdir -p "$share"
    mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=loose share "$share" ||
        status=125
fi
if [[ -z $work ]]; then
    # The prefix, made once: 32-bit only, with no window manager to wait for.
    export WINEPREFIX=/root/wine WINEARCH=win32 WINEDEBUG=-all LC_ALL=C
    /usr/lib/wine/wineserver -p
    /usr/lib/wine/wine wineboot -i </dev/null
    /usr/lib/wine/wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null
    /usr/lib/wine/wineserver -k
    /usr/lib/wine/wineserver -w
    [[ -f $WINEPREFIX/system.reg ]] || status=1
    echo "tarnwick-guest: prefix status $status"
elif ((status == 0)); then
    args=()
    while IFS= read -r -d '' arg; do args+=("$arg"); done <"$work/job"
    "${args[@]}" </dev/null
    status=$?
    echo "$status" >"$work/status"
    echo "tarnwick-guest: job status $status"
fi
sync
umount "$share" 2>/dev/null
# A clean file system to keep, with nothing left in its journal.
mount -o remount,ro /
echo o >/proc/sysrq-trigger
sleep 60
INIT
    chmod 755 "$1"
}

boot() { # boot SECONDS CONSOLE_LOG [SHARE WORK]
    local seconds=$1 console=$2 share=${3:-} work=${4:-}
    # A panic powers off too (-no-reboot), rather than waiting for the time-out.
    local append="console=ttyS0 root=/dev/vda rw init=/sbin/tarnwick-guest quiet loglevel=3 panic=1"
    local args=(
        -machine pc -cpu max,-smap -smp 2 -m 3072
        -nic none -display none -no-reboot -monitor none
        -serial "file:$console"
        -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img"
    )
    if [[ -n $share ]]; then
        append+=" tarnwick.share=$share tarnwick.work=$work"
        args+=(-drive "file=$guest/root.img,format=raw,if=virtio,snapshot=on"
            -virtfs "local,path=$share,mount_tag=share,security_model=none")
    else
        args+=(-drive "file=$guest/root.img,format=raw,if=virtio")
    fi
    timeout --kill-after=10 "$seconds" nice -n 10 \
        qemu-system-x86_64 "${args[@]}" -append "$append"
}

build() {
    if [[ -f $guest/ready ]]; then
        return 0
    fi
    local started=$SECONDS
    mkdir -p "$cache"
    # Older recipes' guests go, with what an interrupted build left.
    as_root find "$cache" -maxdepth 1 -name 'windows32-guest-*' ! -name "${guest##*/}" \
        -exec rm -rf {} +
    local work=$guest.work
    as_root rm -rf "$work"
    mkdir -p "$work"

    # The sources this machine installs its own Debian packages from.
    local codename sources=()
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        if [[ -s $file ]] && grep -qsE "^[^#]*\\b$codename\\b" "$file"; then
            sources+=("$file")
        fi
    done
    if ((${#sources[@]} == 0)); then
        log "no package source for $codename in /etc/apt"
        exit 1
    fi

    write_init "$work/init"
    # Before the kernel is installed: its initrd gets only the listed modules.
    cat >"$work/essential-hook" <<HOOK
#!/bin/sh
set -e
mkdir -p "\$1/etc/initramfs-tools/conf.d"
echo MODULES=list >"\$1/etc/initramfs-tools/conf.d/tarnwick"
printf '%s\\n' ${initrdModules[*]} >>"\$1/etc/initramfs-tools/modules"
HOOK
    # At the end: our PID 1 in, the machine's own names as an installed system
    # has them (the tests reach devices as localhost), the kernel and initrd
    # out of the image, and what only installing needed gone.
    cat >"$work/customize-hook" <<HOOK
#!/bin/sh
set -e
cp "$work/init" "\$1/sbin/tarnwick-guest"
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"\$1/etc/hosts"
cp "\$1"/boot/vmlinuz-* "$work/vmlinuz"
cp "\$1"/boot/initrd.img-* "$work/initrd.img"
rm -rf "\$1"/boot/* "\$1/lib/modules" "\$1"/var/cache/apt/* "\$1"/var/lib/apt/lists/*
HOOK
    chmod 755 "$work/essential-hook" "$work/customize-hook"
    log "making the root file system (${sources[*]})"
    as_root nice -n 10 mmdebstrap --variant=essential --architectures=amd64,i386 \
        --include="$(
            IFS=,
            echo "${packages[*]}"
        )" \
        --aptopt='APT::Install-Recommends "false"' \
        --dpkgopt='path-exclude=/usr/share/doc/*' \
        --dpkgopt='path-exclude=/usr/share/man/*' \
        --dpkgopt='path-exclude=/usr/share/locale/*' \
        --dpkgopt='path-exclude=/usr/share/info/*' \
        --essential-hook="$work/essential-hook" \
        --customize-hook="$work/customize-hook" \
        "$codename" "$work/root" "${sources[@]}"
    as_root chown "$(id -u):$(id -g)" "$work/vmlinuz" "$work/initrd.img"
    log "root file system: $((SECONDS - started)) s, $(as_root du -sh "$work/root" | cut -f1)"

    # A sparse image made from the folder, without mounting anything.
    as_root nice -n 10 mkfs.ext4 -q -F -L tarnwick -d "$work/root" "$work/root.img" 3G
    as_root chown "$(id -u):$(id -g)" "$work/root.img"
    as_root rm -rf "$work/root"
    log "image: $((SECONDS - started)) s"

    rm -rf "$guest"
    mv "$work" "$guest"
    # The first boot makes the Wine prefix, which then stays in the image.
    if ! boot 900 "$guest/prepare.log"; then
        log "preparing the guest failed or timed out; see $guest/prepare.log"
        tail -20 "$guest/prepare.log" >&2
        exit 1
    fi
    if ! grep -q 'tarnwick-guest: prefix status 0' "$guest/prepare.log"; then
        log "the guest's Wine prefix was not made; see $guest/prepare.log"
        tail -20 "$guest/prepare.log" >&2
        exit 1
    fi
    date -u +%FT%TZ >"$guest/ready"
    log "guest ready in $((SECONDS - started)) s: $(du -sh --apparent-size "$guest" | cut -f1) ($(du -sh "$guest" | cut -f1) on disk)"
}

run() {
    local share work seconds
    share=$(cd "$1" && pwd)
    mkdir -p "$2"
    work=$(cd "$2" && pwd)
    seconds=$3
    shift 3
    case $work/ in
    "$share"/*) ;;
    *)
        log "$work is not inside $share"
        exit 2
        ;;
    esac
    build
    printf '%s\0' "$@" >"$work/job"
    rm -f "$work/status"
    local started=$SECONDS
    if ! boot "$seconds" "$work/console.log" "$share" "$work"; then
        log "the guest did not finish within $seconds s; the end of its console:"
        tail -40 "$work/console.log" >&2
        exit 124
    fi
    log "boot, job and power-off: $((SECONDS - started)) s"
    if [[ ! -s $work/status ]]; then
        log "the guest ended without a result; the end of its console:"
        tail -40 "$work/console.log" >&2
        exit 125
    fi
    return "$(cat "$work/status")"
}

# The recipe's stamp: what goes into the guest, not how it is booted.
recipe=$(
    declare -p packages initrdModules
    declare -f write_init build
)
guest=$cache/windows32-guest-$(sha256sum <<<"$recipe" | cut -c1-12)

case ${1:-} in
build) build ;;
run)
    shift
    (($# >= 4)) || {
        echo "usage: $0 run SHARE WORK SECONDS JOB [ARGUMENTS...]" >&2
        exit 2
    }
    run "$@"
    ;;
*)
    echo "usage: $0 build | run SHARE WORK SECONDS JOB [ARGUMENTS...]" >&2
    exit 2
    ;;
esac
