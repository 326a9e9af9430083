#!/bin/sh
# Installs the Debian package as a new user would, into a fresh minimal
# Debian 12 root, and starts the installed game there, to show its Depends
# bring everything it needs:
#   tools/try_package_in_debootstrap.sh [build/corrivane_1.0.0_amd64.deb]
# It makes a minbase root with debootstrap from the Debian mirror this
# machine's apt uses (MIRROR=... names another), runs
# `apt-get install ./corrivane_*.deb` in it with no recommended packages,
# starts /usr/games/corrivane there on an Xvfb of this machine, waits for its
# first frame, saves a screenshot (SHOT=..., default corrivane-debootstrap.png)
# and removes the root again. Needs root, debootstrap and Xvfb; it downloads
# about 100 MB, so it is no part of the test run.
# shellcheck disable=SC2016 # dpkg-query formats are for dpkg-query to expand
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
package=${1:-}
if [ -z "$package" ]; then
    for candidate in "$here"/build/corrivane_*.deb; do package=$candidate; done
fi
[ -f "$package" ] || { echo "no package: build one with 'cpack -G DEB' in build/" >&2; exit 2; }
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
shot=${SHOT:-$PWD/corrivane-debootstrap.png}
suite=bookworm
start_seconds=120

[ "$(id -u)" = 0 ] || { echo "run as root: debootstrap and chroot need it" >&2; exit 2; }
for tool in debootstrap Xvfb chroot mount; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

. "$here/tools/debian_mirror.sh"
. "$here/tools/debian_root.sh"
mirror=${MIRROR:-$(mirror_from_apt_sources | head -n 1)}
[ -n "$mirror" ] || { echo "no $suite mirror in apt's sources; set MIRROR" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/corrivane-debootstrap.XXXXXX")
root=$work/root
xvfb_pid=""
game_pid=""

cleanup() {
    status=$?
    set +e
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    remove_root 0
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== debootstrap --variant=minbase $suite from $mirror"
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_in_root proc /proc -t proc
mount_in_root /dev /dev --bind
mount_in_root /tmp/.X11-unix /tmp/.X11-unix --bind
packages_before=$(chroot "$root" dpkg-query -W -f='${Package}\n' | wc -l)

echo "== apt-get install ./$(basename "$package")"
cp "$package" "$root/tmp/"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get update -q >"$work/apt.log" 2>&1 ||
    { tail -n 20 "$work/apt.log" >&2; exit 1; }
chroot "$root" sh -c "cd /tmp && env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends ./$(basename "$package")" >>"$work/apt.log" 2>&1 ||
    { tail -n 30 "$work/apt.log" >&2; exit 1; }
packages_after=$(chroot "$root" dpkg-query -W -f='${Package}\n' | wc -l)
echo "installed: $(chroot "$root" dpkg-query -W -f='${Package} ${Version}' corrivane)," \
    "$((packages_after - packages_before)) packages with its dependencies"

# The X server is this machine's, reached through its socket, so the root
# holds nothing but the package and what it depends on.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
waited=0
until [ -s "$work/display" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    [ $waited -lt $((start_seconds * 10)) ] || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
    waited=$((waited + 1))
done
display=:$(head -n 1 "$work/display")

echo "== /usr/games/corrivane --windowed --local on $display"
: >"$work/game.log"
chroot "$root" env -i HOME=/root PATH=/usr/games:/usr/bin:/bin DISPLAY="$display" \
    CORRIVANE_TRACE=1 /usr/games/corrivane --windowed --local >>"$work/game.log" 2>&1 &
game_pid=$!

# Waits for a line of the game's output that starts with $1.
wait_for_line() {
    waited=0
    until grep -q "^$1" "$work/game.log"; do
        kill -0 "$game_pid" 2>/dev/null || return 1
        [ $waited -lt $((start_seconds * 10)) ] || return 1
        sleep 0.1
        waited=$((waited + 1))
    done
}
if ! wait_for_line "TRACE: first frame drawn"; then
    echo "the installed game drew no frame; its output:" >&2
    cat "$work/game.log" >&2
    exit 1
fi
# The first bull, five seconds of play after the first frame, so the
# screenshot shows the arena with its helicopters and a bull.
wait_for_line "TRACE: bull " || true
grep "^TRACE: \(data from\|local game\|first frame\|bull \)" "$work/game.log" | head -n 4
if command -v xwd >/dev/null && [ -x /usr/bin/convert ]; then
    DISPLAY=$display xwd -root -silent | /usr/bin/convert xwd:- "$shot" && echo "screenshot: $shot"
fi

kill "$game_pid"
if wait "$game_pid"; then code=0; else code=$?; fi
game_pid=""
echo "the game ended with status $code on SIGTERM"
[ "$code" = 0 ]
