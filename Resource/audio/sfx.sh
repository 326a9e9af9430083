#!/bin/sh
# The game's sound effects, synthesised with sox from nothing but tones and
# noise. Each recipe builds its layers as separate files, mixes them at their
# volumes and offsets, shapes the mix, and normalises it so that its peak
# stays 3 dB below full scale.
#   sfx.sh <sox> <charge|explosion|menu-move> <output.wav> <scratch folder>
set -eu

sox_bin=$1
sound=$2
output=$3
scratch=$4
mkdir -p "$scratch"

# -R keeps the noise and the dither the same from build to build. Every layer
# drops 12 dB straight after its synth (which makes full scale), so the
# filters that ring above their input never clip.
make_layer() { # name, then the synth effect chain
    name=$1
    shift
    "$sox_bin" -R -n -r 44100 -b 16 -c 1 "$scratch/$name.wav" "$@"
}

# Mixes name:volume:delay-in-seconds layers into the scratch mix.
mix_layers() {
    inputs=""
    for layer in "$@"; do
        name=${layer%%:*}
        rest=${layer#*:}
        volume=${rest%%:*}
        delay=${rest#*:}
        placed="$scratch/$name-at-$delay.wav"
        "$sox_bin" -R "$scratch/$name.wav" "$placed" pad "$delay"
        inputs="$inputs -v $volume $placed"
    done
    # shellcheck disable=SC2086
    "$sox_bin" -R -m $inputs "$scratch/mix.wav"
}

# Shapes the mix with the given effects and writes the normalised output.
finish() {
    "$sox_bin" -R "$scratch/mix.wav" -r 44100 -b 16 -c 1 "$output" "$@" highpass 20 gain -n -3
}

# A woodblock tick: two bright partials that die within a few hundredths of a
# second over a short click of noise.
menu_move() {
    make_layer low synth 0.07 sine 1480 gain -12 fade l 0 0.07 0.069
    make_layer high synth 0.03 sine 3340 gain -12 fade l 0 0.03 0.029
    make_layer click synth 0.004 whitenoise gain -12 highpass 2500 fade l 0 0.004 0.004
    mix_layers low:1.0:0 high:0.5:0 click:0.35:0
    finish
}

# A burst: a falling boom for the punch, a rumble of low noise for the body, a
# crack of bright noise on top and a spray of debris, roughened a little and
# given a short room to ring in.
explosion() {
    make_layer boom synth 0.85 sine 120/34 gain -12 fade l 0.002 0.85 0.83
    make_layer rumble synth 0.95 brownnoise gain -12 lowpass 900 fade l 0.003 0.95 0.9
    make_layer crack synth 0.16 whitenoise gain -12 highpass 1400 fade l 0 0.16 0.16
    make_layer debris synth 0.5 pinknoise gain -12 bandpass 3200 1.5o tremolo 23 80 fade l 0.02 0.5 0.45
    mix_layers boom:1.0:0 rumble:0.9:0 crack:0.55:0 debris:0.25:0.04
    finish overdrive 10 20 lowpass 7000 pad 0 0.2 reverb 25 40 60 fade t 0 1.15 0.15
}

# A bull getting ready: two snorts through the nose (noise shaped by two
# resonances over a low throat tone), then four stamps of a hoof.
charge() {
    make_layer snort1-air synth 0.3 pinknoise gain -12 bandpass 720 1.2o bandpass 720 2o fade h 0.06 0.3 0.2
    make_layer snort1-nose synth 0.3 pinknoise gain -12 bandpass 1850 0.8o fade h 0.05 0.3 0.2
    make_layer snort1-throat synth 0.3 sawtooth 86/74 gain -12 lowpass 380 fade h 0.05 0.3 0.22
    make_layer snort2-air synth 0.2 pinknoise gain -12 bandpass 900 1.2o bandpass 900 2o fade h 0.03 0.2 0.15
    make_layer snort2-nose synth 0.2 pinknoise gain -12 bandpass 2100 0.8o fade h 0.03 0.2 0.15
    make_layer stamp-thud synth 0.12 sine 95/42 gain -12 fade l 0.001 0.12 0.11
    make_layer stamp-dirt synth 0.06 brownnoise gain -12 lowpass 1200 fade l 0 0.06 0.06
    mix_layers snort1-air:1.0:0 snort1-nose:0.45:0 snort1-throat:0.35:0 \
        snort2-air:0.9:0.33 snort2-nose:0.4:0.33 \
        stamp-thud:1.0:0.58 stamp-dirt:0.6:0.58 stamp-thud:0.9:0.71 stamp-dirt:0.55:0.71 \
        stamp-thud:1.0:0.86 stamp-dirt:0.6:0.86 stamp-thud:0.95:0.99 stamp-dirt:0.6:0.99
    finish
}

case "$sound" in
menu-move) menu_move ;;
explosion) explosion ;;
charge) charge ;;
*)
    echo "sfx.sh: no recipe for '$sound'" >&2
    exit 2
    ;;
esac
