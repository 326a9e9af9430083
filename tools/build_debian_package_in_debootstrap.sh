#!/bin/sh
# Builds the Debian source package in debian/ as Debian's own builders would,
# in a fresh minimal Debian 12 root, and checks and tests what comes out:
#   tools/build_debian_package_in_debootstrap.sh [git revision, default HEAD]
# In the root it installs build-essential, devscripts and the Build-Depends
# (apt-get build-dep), nothing else, makes the source package from the
# game's tarball and debian/, and runs dpkg-buildpackage -us -uc -b;
# then lintian on the .changes and on the source package, appstreamcli on the
# metadata, desktop-file-validate on the desktop entry; then it installs the
# packages with `apt-get install ./*.deb` and runs their autopkgtests with the
# null virtualisation inside the root. The source is the committed tree of
# the revision (git archive), so nothing of a build folder or an uncommitted
# change gets in. Logs and the packages are kept in OUT (default
# ./debian-build-<date>); the root is removed at the end (KEEP_ROOT=1 keeps
# it). Needs root, debootstrap and the Debian mirror this machine's apt uses
# (MIRROR=... names another); it downloads about 400 MB and takes a while, so
# it is no part of the test run.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
revision=${1:-HEAD}
suite=bookworm
jobs=${CORRIVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
out=${OUT:-$PWD/debian-build-$(date +%Y%m%d-%H%M%S)}

[ "$(id -u)" = 0 ] || { echo "run as root: debootstrap and chroot need it" >&2; exit 2; }
for tool in debootstrap chroot mount git; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

. "$here/tools/debian_mirror.sh"
. "$here/tools/debian_root.sh"
mirror=${MIRROR:-$(mirror_from_apt_sources | head -n 1)}
[ -n "$mirror" ] || { echo "no $suite mirror in apt's sources; set MIRROR" >&2; exit 2; }

# The package's version (1.0.0-1) and the game's own (1.0.0), which names the
# source folder and the upstream tarball.
version=$(git -C "$here" show "$revision:debian/changelog" | sed -n '1s/^corrivane (\([^)]*\)).*/\1/p')
[ -n "$version" ] || { echo "no version at the top of debian/changelog" >&2; exit 2; }
upstream=${version%-*}
source_dir=corrivane-$upstream

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/var/tmp}/corrivane-dpkg.XXXXXX")
root=$work/root

cleanup() {
    status=$?
    set +e
    remove_root "${KEEP_ROOT:-0}"
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# in_root LOG COMMAND: runs the shell command in the root's /build with a
# plain environment; its output goes to OUT/LOG, and its last lines to the
# terminal when it fails.
in_root() {
    log=$out/$1
    shift
    if ! chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive sh -c "cd /build && $*" >>"$log" 2>&1; then
        echo "failed: $*; the end of $log:" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
}

packages_in_root() {
    chroot "$root" dpkg-query -W -f='${Package}\n' | sort
}

apt_install="apt-get install -y -q --no-install-recommends"

echo "== debootstrap --variant=minbase $suite from $mirror"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$out/debootstrap.log" 2>&1 ||
    { tail -n 20 "$out/debootstrap.log" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_in_root proc /proc -t proc
mount_in_root /dev /dev --bind
mount_in_root /dev/pts /dev/pts --bind
mkdir -p "$root/build"
# The game's release tarball is its tree without debian/; the packaging
# comes on top of it, as in any 3.0 (quilt) source package.
git -C "$here" archive --prefix="$source_dir/" "$revision" | tar -x -C "$root/build"
git -C "$here" archive --format=tar --prefix="$source_dir/" "$revision" -- . ':(exclude)debian' |
    xz -6 >"$root/build/corrivane_$upstream.orig.tar.xz"
packages_in_root >"$out/packages-minbase.txt"

echo "== build-essential devscripts, then the Build-Depends (apt-get build-dep ./)"
in_root apt.log "apt-get update -q"
in_root apt.log "$apt_install build-essential devscripts"
in_root apt.log "cd $source_dir && apt-get build-dep -y -q --no-install-recommends ./"
packages_in_root >"$out/packages-build.txt"
echo "$(comm -13 "$out/packages-minbase.txt" "$out/packages-build.txt" | wc -l) packages" \
    "on top of minbase"

# The source package first, from the clean tree, for lintian's checks of
# debian/ itself.
in_root build.log "dpkg-source -b $source_dir"

echo "== dpkg-buildpackage -us -uc -b"
started=$(date +%s)
in_root build.log "cd $source_dir && DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc -b"
echo "built in $(($(date +%s) - started)) s:"
(cd "$root/build" && ls -l ./*.deb ./*.changes | awk '{ print "  " $5 "\t" $NF }')

echo "== the checkers: lintian appstream desktop-file-utils autopkgtest"
in_root apt.log "$apt_install lintian appstream desktop-file-utils autopkgtest"

status=0
# check NAME LOG COMMAND: a check that may fail without stopping the others.
check() {
    name=$1
    shift
    if in_root "$@"; then echo "$name: passed"; else echo "$name: FAILED"; status=1; fi
}

echo "== lintian -I -E --pedantic --fail-on error,warning"
changes=$(cd "$root/build" && ls ./*.changes)
check "lintian on $changes" lintian.log \
    "lintian -I -E --pedantic --fail-on error,warning $changes"
check "lintian on the source package" lintian.log \
    "lintian -I -E --pedantic --fail-on error,warning corrivane_$version.dsc"
echo "lintian's tags, each with how often it came:"
grep -E '^[EWIPXO]: ' "$out/lintian.log" | sed -E 's/^([A-Z]: [^:]+: [^ ]+).*/\1/' | sort |
    uniq -c | sed 's/^/  /' || echo "  none"

echo "== apt-get install ./*.deb"
in_root apt.log "$apt_install ./*.deb"
chroot "$root" dpkg-query -W -f='  ${Package} ${Version} ${Installed-Size} kB\n' \
    corrivane corrivane-data

echo "== appstreamcli validate, desktop-file-validate"
check "appstreamcli validate --no-net --pedantic" validate.log \
    "appstreamcli validate --no-net --pedantic /usr/share/metainfo/invalid.corrivane.corrivane.metainfo.xml"
check "desktop-file-validate" validate.log \
    "desktop-file-validate /usr/share/applications/invalid.corrivane.corrivane.desktop"

echo "== autopkgtest -- null"
check "autopkgtest" autopkgtest.log \
    "autopkgtest --output-dir /build/autopkgtest ./*.deb $source_dir/ -- null"
if [ -f "$root/build/autopkgtest/summary" ]; then
    sed 's/^/  /' "$root/build/autopkgtest/summary"
fi

cp "$root"/build/*.deb "$root"/build/*.changes "$root"/build/*.buildinfo "$out/" 2>/dev/null || true
[ -d "$root/build/autopkgtest" ] && cp -r "$root/build/autopkgtest" "$out/"
echo "logs and packages: $out"
[ "$status" = 0 ] && echo "every check passed" || echo "some checks FAILED (above)"
exit $status
