#!/bin/sh
# One command from a fresh Debian 12 machine to a running game or a green test run:
#   tools/setup.sh play   installs what is missing, builds, starts the game
#   tools/setup.sh test   installs what is missing, builds, runs every test
# Runs as root or through sudo.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-play}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)

# Build tools, the libraries the game links, and what the build uses to make
# its pictures, sounds and music from their text sources.
packages="g++ make cmake pkg-config git ca-certificates
  libsdl1.2-dev libsdl1.2debian libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev
  libenet-dev libgl-dev libgl1-mesa-dri
  fonts-liberation librsvg2-bin sox libsox-fmt-base vorbis-tools"
# What the tests use on top: the test framework, a private X server, keys,
# screenshots, the sanitizers' runtime, the fuzzer's compiler, what builds
# and checks the Debian package (dpkg-shlibdeps, lintian), and iproute2, which
# builds the small networks of namespaces that LAN tests broadcast in.
test_packages="libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps x11-utils imagemagick
  clang libclang-rt-14-dev clang-format dpkg-dev lintian iproute2"

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    missing=""
    for p in $*; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

build() { # build-dir, extra cmake arguments...
    dir=$1
    shift
    cmake -S "$here" -B "$here/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$here/$dir" -j "$jobs"
}

case "$mode" in
play)
    install_missing $packages
    build build -DCORRIVANE_TESTS=OFF
    exec "$here/build/corrivane" "$@"
    ;;
test)
    install_missing $packages $test_packages
    build build
    build build-sanitize -DCORRIVANE_SANITIZE=ON
    # The fuzzers need clang's libFuzzer: a third folder, built by clang, with
    # only the fuzz targets in it.
    env CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORRIVANE_SANITIZE=ON -DCORRIVANE_FUZZ=ON
    cmake --build "$here/build-fuzz" -j "$jobs" --target routing_fuzz
    status=0
    # A failing test runs once more before it counts: now and then GCC 12's
    # leak checker crashes in its own thread tracer at a program's exit
    # ("Tracer caught signal 11"), which says nothing about the program.
    ctest --test-dir "$here/build-sanitize" --output-on-failure -j "$jobs" --timeout 600 \
        --repeat until-pass:2 || status=1
    ctest --test-dir "$here/build-fuzz" -R '^routing_fuzz$' --output-on-failure || status=1
    exit $status
    ;;
*)
    echo "usage: tools/setup.sh play|test" >&2
    exit 2
    ;;
esac
