#!/usr/bin/env bash
# Measures the game's sounds with sox: each effect's peak and short-term loudness (the loudest 400 ms), the
# music's loudness, length and rate, and the peak of every effect (and a pray tap on top) mixed over the
# music at full volume, as the mixer sums them. Installs sox when it is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v sox >/dev/null || WITH_SOX=1 scripts/install-deps.sh
audio=${1:-assets/Audio}
stat() { sox "$@" -n stats 2>&1; }
field() { awk -v f="$1" 'index($0, f) == 1 { print $NF; exit }'; }
# Short-term loudness: the RMS of the loudest 400 ms, in steps of 50 ms.
loud() {
  local best=-200 r
  for t in $(seq 0 0.05 "$(soxi -D "$1")"); do
    r=$(sox "$1" -n trim "$t" 0.4 stats 2>&1 | field 'RMS lev dB')
    case "$r" in '' | *inf*) continue ;; esac
    best=$(awk -v a="$r" -v b="$best" 'BEGIN { print (a + 0 > b + 0) ? a : b }')
  done
  echo "$best"
}

printf '%-22s %9s %9s %7s\n' effect 'peak dBFS' 'loud dBFS' seconds
for f in "$audio"/Sfx/*.wav; do
  s=$(stat "$f")
  printf '%-22s %9s %9s %7s\n' "$(basename "$f" .wav)" "$(field 'Pk lev dB' <<<"$s")" "$(loud "$f")" \
    "$(field 'Length s' <<<"$s")"
done
echo
for f in "$audio"/Music/*; do
  s=$(stat "$f")
  printf '%-22s peak %s dBFS, RMS %s dBFS, %s s at %s Hz\n' "$(basename "$f")" "$(field 'Pk lev dB' <<<"$s")" \
    "$(field 'RMS lev dB' <<<"$s")" "$(field 'Length s' <<<"$s")" "$(soxi -r "$f")"
done
echo
tap="$audio/Sfx/pray_tap_1.wav"
worst=-100
worst_name=
for music in "$audio"/Music/*; do
  for f in "$audio"/Sfx/*.wav; do
    # The effect at every quarter second of the music's first eight seconds, a tap on top of it.
    for at in $(seq 0 0.25 8); do
      p=$(sox -m -v 1 "$music" -v 1 "|sox $f -p pad $at" -v 1 "|sox $tap -p pad $at" -n trim 0 $((${at%.*} + 3)) \
        stats 2>&1 | field 'Pk lev dB')
      if awk -v a="$p" -v b="$worst" 'BEGIN { exit !(a > b) }'; then worst=$p; worst_name="$(basename "$f") at ${at}s over $(basename "$music")"; fi
    done
  done
done
echo "loudest sum (music + effect + pray tap): $worst dBFS ($worst_name)"
