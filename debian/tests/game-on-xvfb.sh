# Shared by the tests: a private X server, the installed game started on it
# with its trace on, and waits for the game's own lines. Sourced; the caller
# has `set -eu`.

# CORRIVANE_GAME names another build of the game to try the tests on.
game=${CORRIVANE_GAME:-/usr/games/corrivane}
work=${AUTOPKGTEST_TMP:-$(mktemp -d)}
start_seconds=120
pids=""

# Every process a test started is ended when the test ends, however it ends.
stop_all() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_all EXIT

# Xvfb picks a free display itself (-displayfd), so the test never takes one
# another server holds.
start_display() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    pids="$pids $!"
    xvfb=$!
    exec 3>&-
    waited=0
    until [ -s "$work/display" ]; do
        kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
        [ $waited -lt $((start_seconds * 10)) ] || { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
        waited=$((waited + 1))
    done
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
}

# start_game LOG ARGUMENTS...: the game in the background, its pid in $game_pid.
# Its settings and state go to folders of the test's own; sound goes nowhere.
start_game() {
    log=$1
    shift
    : >"$log"
    env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
        SDL_AUDIODRIVER=dummy CORRIVANE_TRACE=1 CORRIVANE_LAN_SEARCH=off \
        "$game" "$@" >"$log" 2>&1 &
    game_pid=$!
    pids="$pids $game_pid"
}

# wait_for LOG PID PATTERN: until a line of LOG matches the grep pattern; fails
# when the game ends first or takes longer than anyone would wait.
wait_for() {
    waited=0
    until grep -q -- "$3" "$1"; do
        if ! kill -0 "$2" 2>/dev/null; then
            echo "the game ended before '$3'; its output:" >&2
            cat "$1" >&2
            exit 1
        fi
        if [ $waited -ge $((start_seconds * 10)) ]; then
            echo "no '$3' in $start_seconds s; the game's output:" >&2
            cat "$1" >&2
            exit 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
}

# stop_game LOG PID: a window-close request (SDL turns SIGTERM into one); the
# game has to end by itself with status 0.
stop_game() {
    kill "$2"
    if wait "$2"; then code=0; else code=$?; fi
    if [ "$code" != 0 ]; then
        echo "the game ended with status $code; its output:" >&2
        cat "$1" >&2
        exit 1
    fi
}
