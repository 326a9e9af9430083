#!/bin/sh
# Every benchmark, the way the README's performance table is filled: the
# Google Benchmark programs as medians of five runs, on all cores and on two
# (taskset -c 0,1), then the network traffic, the floods, arena loading and
# the hour-long soak. The start-up and memory figures come beside the floor's
# (bench/floor.cpp), the two programs run in turn; the machine's load is
# printed before each part.
#   sh bench/run_all.sh [build folder, default build] [soak game minutes, default 60]
set -eu

build=${1:-build}
soak_minutes=${2:-60}
bench="$build/bench"
medians="--benchmark_repetitions=5 --benchmark_report_aggregates_only=true"

echo "machine: $(nproc) cores,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

load
echo "== update cost (one core is all a pass uses)"
"$bench/update_bench" $medians

for cores in all 0,1; do
    load
    echo "== drawing, start-up beside the floor, idle processor time, cores: $cores"
    if [ "$cores" = all ]; then
        "$bench/draw_bench" $medians
        "$bench/startup_bench" $medians
    else
        taskset -c "$cores" "$bench/draw_bench" $medians
        taskset -c "$cores" "$bench/startup_bench" $medians
    fi
done

for cores in all 0,1; do
    load
    echo "== a scaled display at 1920 x 1080 beside 1024 x 768, 100 bulls, cores: $cores"
    if [ "$cores" = all ]; then
        "$bench/scaled_draw_bench"
    else
        taskset -c "$cores" "$bench/scaled_draw_bench"
    fi
done

load
echo "== network traffic: joined in the lobby, then joined during a round of 100 bulls"
"$bench/net_traffic" 10 0 10 30 100
"$bench/net_traffic" --late 10 100

load
echo "== floods against the real program, 20 s each; loading an arena"
"$bench/flood" 20
"$bench/arena_load"

load
echo "== soak: $soak_minutes minutes of game time on the arena where the herd piles up"
"$bench/soak" "$soak_minutes" 0
