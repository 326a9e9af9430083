#!/bin/sh
# One command from a fresh Debian 12 machine to a running game or a green test run:
#   tools/setup.sh play   installs what is missing, builds, starts the game
#   tools/setup.sh test   installs what is missing, builds, runs every test
# Runs as root or through sudo.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-play}
shift || true
# CORRIVANE_JOBS caps the parallel build and test jobs on a shared machine.
jobs=${CORRIVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Build tools, the libraries the game links, and what the build uses to make
# its pictures, sounds and music from their text sources.
packages="g++ make cmake pkg-config git ca-certificates
  libsdl1.2-dev libsdl1.2debian libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev
  libenet-dev libminiupnpc-dev libnatpmp-dev libgl-dev libgl1-mesa-dri libx11-dev zlib1g-dev
  fonts-liberation librsvg2-bin sox libsox-fmt-base vorbis-tools"
# What the tests use on top: the test framework, a private X server, keys,
# screenshots, the sanitizers' runtime, the fuzzer's compiler, what builds
# and checks the Debian packages (dpkg-shlibdeps, debhelper, lintian), iproute2,
# which builds the small networks of namespaces that LAN tests broadcast in,
# with nftables for the router between a LAN and a "WAN" of them (and
# Debian's UPnP and NAT-PMP daemon), the validators of the desktop entry and
# the AppStream metadata, and xdg-utils, which opens invite links by the
# handlers desktop entries declare (desktop-file-utils builds their cache),
# xclip, a chat's clipboard for a pasted link, x11-xserver-utils for
# xrandr, which shows a scaled display switched no mode, build-essential,
# which dpkg-buildpackage asks of every build root, and procps for sysctl,
# which lets the test router forward.
test_packages="libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps x11-utils x11-xserver-utils
  imagemagick
  clang libclang-rt-14-dev clang-format dpkg-dev lintian iproute2 libfaketime
  appstream desktop-file-utils debhelper nftables miniupnpd-nftables xdg-utils xclip
  build-essential procps"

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

# Every C++ file of ours as the repository's .clang-format has it, checked
# before anything is built, so a badly formatted change fails at once.
check_format() {
    find "$here" \( -path "$here/build*" -o -path "$here/.git" \) -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -print |
        xargs clang-format --dry-run -Werror || {
        echo "clang-format: the files above are not formatted (clang-format -i FILE)" >&2
        return 1
    }
}

# The tests of one build folder, each run once: a failing test fails the run.
# One kind of failure alone runs once more: now and then GCC 12's leak checker
# crashes in its own thread tracer at a program's exit ("Tracer caught signal
# 11"), after the test itself has passed, which says nothing about the
# program. Each such retry is printed. A test that did not run (skipped,
# disabled, not built) fails the run too.
run_tests() { # build-dir
    dir=$1
    out="$dir/Testing/ctest-output.txt"
    mkdir -p "$dir/Testing"
    { ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 --no-tests=error
      echo $? >"$out.status"; } | tee "$out"
    code=$(cat "$out.status")
    if grep -q "The following tests did not run" "$out"; then
        echo "FAILED: some tests did not run (listed above); no test of the game may skip" >&2
        return 1
    fi
    [ "$code" = 0 ] && return 0
    # Each test's output is kept whole in LastTest.log: sort the failures.
    awk '
        /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
                                   tracer = 0; failed = 0; next }
        /Tracer caught signal 11/ { tracer = 1 }
        /^\[  FAILED  \]/ { failed = 1 }
        /^Test Failed\.$/ || /^Test Not Run\.$/ {
            print ((tracer && !failed) ? "tracer" : "failed") "\t" name }
    ' "$dir/Testing/Temporary/LastTest.log" >"$out.failures"
    # Retried only when every failure CTest counted is of that kind.
    failures=$(sed -n '/^The following tests FAILED:/,$p' "$out" | grep -c ' - ' || true)
    tracers=$(grep -c "^tracer" "$out.failures" || true)
    if grep -q "^failed" "$out.failures" || [ "$tracers" = 0 ] || [ "$tracers" != "$failures" ]; then
        return 1
    fi
    status=0
    while IFS="$(printf '\t')" read -r kind name; do
        echo "RETRY: $name passed, then the leak checker's tracer crashed at exit; once more:"
        pattern=$(printf '%s' "$name" | sed 's/[][\\.*^$+?()|]/\\&/g')
        ctest --test-dir "$dir" --output-on-failure --timeout 600 -R "^$pattern\$" || status=1
    done <"$out.failures"
    return $status
}

case "$mode" in
play)
    install_missing $packages
    build build -DCORRIVANE_TESTS=OFF
    exec "$here/build/corrivane" "$@"
    ;;
test)
    install_missing $packages $test_packages
    check_format
    build build
    build build-sanitize -DCORRIVANE_SANITIZE=ON
    # The fuzzers need clang's libFuzzer: a third folder, built by clang, with
    # only the fuzz targets in it.
    env CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORRIVANE_SANITIZE=ON -DCORRIVANE_FUZZ=ON
    cmake --build "$here/build-fuzz" -j "$jobs" --target routing_fuzz replay_fuzz
    status=0
    run_tests "$here/build-sanitize" || status=1
    ctest --test-dir "$here/build-fuzz" -R '^(routing|replay)_fuzz$' -j 2 --output-on-failure \
        --no-tests=error ||
        status=1
    exit $status
    ;;
*)
    echo "usage: tools/setup.sh play|test" >&2
    exit 2
    ;;
esac
