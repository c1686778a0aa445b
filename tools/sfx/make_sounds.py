#!/usr/bin/env python3
"""Synthesises every sound of the game and writes them as 16-bit mono WAV files.

Standard library only, fully deterministic (fixed seeds), so running it again gives
byte-identical WAV files (an Ogg file differs only in the random serial number of its stream). Everything is 44.1 kHz. The two music loops loop sample-exactly (note
tails that run past the end are wrapped onto the start) and run through several variations of
their tunes, so a long session does not hear the same eight bars over and over; they are
encoded as Ogg Vorbis with sox when it is installed (WAV otherwise).

The mix is levelled here: every effect has the same short-term loudness (the loudest 400 ms),
the pray taps sit below the music, and the peaks leave headroom for an effect over the music
(tools/sfx/measure.sh checks it with sox).

    python3 tools/sfx/make_sounds.py                 # everything, into assets/Audio
    python3 tools/sfx/make_sounds.py --only coin pray_tap
    python3 tools/sfx/make_sounds.py --list
"""
import argparse
import math
import os
import random
import shutil
import subprocess
import struct
import sys
import wave

SFX_RATE = 44100
MUSIC_RATE = 44100

# Levels in dBFS. Effects share one short-term loudness; the taps sit below the music.
SFX_LOUDNESS = -20.0
TAP_LOUDNESS = -27.0
SFX_PEAK = -8.5
TAP_PEAK = -15.0
MUSIC_RMS = -21.0
MUSIC_PEAK = -9.5
TAU = 2.0 * math.pi


# ------------------------------------------------------------------ basics

def midi_hz(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


def zeros(n):
    return [0.0] * n


def add(dst, src, at=0, gain=1.0, wrap=False):
    """Mixes src into dst at sample offset `at`; with wrap, overflow continues at the start."""
    n = len(dst)
    for i, v in enumerate(src):
        j = at + i
        if j >= n:
            if not wrap:
                break
            j %= n
        dst[j] += v * gain
    return dst


def normalise(sig, peak):
    m = max(1e-9, max(abs(v) for v in sig))
    k = peak / m
    return [v * k for v in sig]


def db(x):
    return 10.0 ** (x / 20.0)


def short_term_rms(sig, rate, window=0.4):
    """RMS of the loudest window of the signal: how loud a short effect sounds."""
    n = max(1, min(len(sig), int(window * rate)))
    acc = sum(v * v for v in sig[:n])
    best = acc
    for i in range(n, len(sig)):
        acc += sig[i] * sig[i] - sig[i - n] * sig[i - n]
        best = max(best, acc)
    return math.sqrt(max(best, 1e-12) / n)


def level(sig, rate, loudness_db, peak_db, rounds=3):
    """Scales to the loudness; a peak above peak_db is softly limited instead of turning it all down. The
    limiting takes some loudness away, so the scaling is repeated on the limited signal."""
    out = sig
    for _ in range(rounds):
        k = db(loudness_db) / short_term_rms(out, rate)
        out = limit([v * k for v in out], peak_db)
    return out


def limit(out, peak_db):
    ceiling = db(peak_db)
    knee = ceiling * 0.7
    def soft(v):
        a = abs(v)
        if a <= knee:
            return v
        # smooth approach towards the ceiling
        over = (a - knee) / (ceiling - knee)
        a = knee + (ceiling - knee) * math.tanh(over)
        return math.copysign(a, v)
    return [soft(v) for v in out]


def fade(sig, rate, fade_in=0.002, fade_out=0.01):
    n = len(sig)
    a, b = int(fade_in * rate), int(fade_out * rate)
    for i in range(min(a, n)):
        sig[i] *= i / a
    for i in range(min(b, n)):
        sig[n - 1 - i] *= i / b
    return sig


def write_wav(path, sig, rate):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = bytearray()
    for v in sig:
        v = max(-1.0, min(1.0, v))
        frames += struct.pack('<h', int(round(v * 32767)))
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def lowpass(sig, rate, cutoff):
    a = 1.0 - math.exp(-TAU * cutoff / rate)
    y, out = 0.0, []
    for v in sig:
        y += a * (v - y)
        out.append(y)
    return out


def highpass(sig, rate, cutoff):
    lp = lowpass(sig, rate, cutoff)
    return [a - b for a, b in zip(sig, lp)]


def bandpass(sig, rate, centre, q=4.0):
    """Chamberlin state-variable filter, band output."""
    fq = 2.0 * math.sin(math.pi * min(centre, rate / 6.0) / rate)
    damp = 1.0 / q
    low = band = 0.0
    out = []
    for v in sig:
        low += fq * band
        high = v - low - damp * band
        band += fq * high
        out.append(band)
    return out


def noise(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def envelope(n, rate, attack, decay_tau):
    """Linear attack, then exponential decay with time constant decay_tau (seconds)."""
    a = max(1, int(attack * rate))
    out = []
    for i in range(n):
        if i < a:
            out.append(i / a)
        else:
            out.append(math.exp(-(i - a) / (decay_tau * rate)))
    return out


# ------------------------------------------------------------------ instruments

BELL_PARTIALS = ((1.0, 1.0, 1.0), (2.0, 0.55, 0.7), (2.76, 0.45, 0.55), (4.07, 0.25, 0.4), (5.43, 0.18, 0.3), (8.93, 0.08, 0.2))


def bell(freq, dur, rate, decay=0.6, partials=BELL_PARTIALS, detune=1.0015):
    n = int(dur * rate)
    out = zeros(n)
    for ratio, amp, dk in partials:
        for det in (1.0, detune):
            w = TAU * freq * ratio * det / rate
            tau = decay * dk * rate
            a = amp * 0.5
            for i in range(n):
                out[i] += a * math.sin(w * i) * math.exp(-i / tau)
    att = int(0.002 * rate)
    for i in range(min(att, n)):
        out[i] *= i / att
    return out


def pluck(freq, dur, rate, bright=1.0, decay=0.9):
    """Plucked zither-like string: decaying harmonics, the higher ones fading faster."""
    n = int(dur * rate)
    out = zeros(n)
    top = max(1, min(8, int(rate / 2.5 / freq)))
    for k in range(1, top + 1):
        amp = (1.0 / k) * (bright ** (k - 1))
        w = TAU * freq * k * (1.0 + 0.0004 * k * k) / rate
        tau = decay * rate / (1.0 + 0.7 * (k - 1))
        for i in range(n):
            out[i] += amp * math.sin(w * i) * math.exp(-i / tau)
    att = max(1, int(0.003 * rate))
    for i in range(min(att, n)):
        out[i] *= i / att
    return out


def soft_tone(freq, dur, rate, attack=0.08, release=0.25, harmonics=((1, 1.0), (2, 0.3), (3, 0.12)), vibrato=0.0):
    n = int(dur * rate)
    out = zeros(n)
    a, r = max(1, int(attack * rate)), max(1, int(release * rate))
    for k, amp in harmonics:
        ph = 0.0
        for i in range(n):
            f = freq * k * (1.0 + vibrato * math.sin(TAU * 5.0 * i / rate))
            ph += TAU * f / rate
            out[i] += amp * math.sin(ph)
    for i in range(n):
        e = 1.0
        if i < a:
            e = i / a
        if i > n - r:
            e *= max(0.0, (n - i) / r)
        out[i] *= e
    return out


def drum(rate, f_start=160.0, f_end=55.0, dur=0.35, rng=None, snap=0.15):
    n = int(dur * rate)
    out, ph = [], 0.0
    rng = rng or random.Random(1)
    for i in range(n):
        t = i / rate
        f = f_end + (f_start - f_end) * math.exp(-t / 0.04)
        ph += TAU * f / rate
        e = math.exp(-t / (dur * 0.3))
        out.append(math.sin(ph) * e + snap * rng.uniform(-1, 1) * math.exp(-t / 0.01))
    return out


def woodblock(rate, freq=1200.0, dur=0.08):
    n = int(dur * rate)
    return [(math.sin(TAU * freq * i / rate) + 0.5 * math.sin(TAU * freq * 2.3 * i / rate)) * math.exp(-i / (0.012 * rate)) for i in range(n)]


def hat(rate, rng, dur=0.05, level=1.0):
    n = int(dur * rate)
    hp = highpass(noise(n, rng), rate, 6000)
    return [v * level * math.exp(-i / (0.012 * rate)) for i, v in enumerate(hp)]


def gong(rate, freq=110.0, dur=2.0):
    partials = ((1.0, 1.0, 1.0), (1.48, 0.6, 0.8), (2.03, 0.45, 0.6), (2.74, 0.35, 0.5), (3.6, 0.2, 0.35), (4.9, 0.12, 0.25))
    out = bell(freq, dur, rate, decay=dur * 0.5, partials=partials, detune=1.004)
    # slow swell of the upper partials, as a struck gong blooms
    return [v * (0.7 + 0.3 * math.sin(min(1.0, i / (0.3 * rate)) * math.pi / 2)) for i, v in enumerate(out)]


def swish(rate, rng, dur, f0, f1, level=1.0):
    """Filtered noise sweeping from f0 to f1 with a rise-and-fall envelope."""
    n = int(dur * rate)
    src = noise(n, rng)
    out = []
    low = band = 0.0
    for i, v in enumerate(src):
        t = i / n
        fc = f0 * (f1 / f0) ** t
        fq = 2.0 * math.sin(math.pi * min(fc, rate / 6.0) / rate)
        low += fq * band
        high = v - low - 0.35 * band
        band += fq * high
        out.append(band * level * math.sin(math.pi * t) ** 1.5)
    return out


# ------------------------------------------------------------------ cat voice

def cat_voice(rate, dur, f0_points, formant_points, amp_points, breath=0.05, seed=1, trill=0.0):
    """A cat call made additively: harmonics of a moving pitch, each weighted by moving formants.

    f0_points: [(t 0..1, Hz)]; formant_points: [(t, (F1, F2, F3))]; amp_points: [(t, amp)].
    """
    rng = random.Random(seed)
    n = int(dur * rate)

    def interp(points, t):
        for (t0, v0), (t1, v1) in zip(points, points[1:]):
            if t <= t1:
                k = 0.0 if t1 == t0 else (t - t0) / (t1 - t0)
                k = 0.5 - 0.5 * math.cos(math.pi * k)
                if isinstance(v0, tuple):
                    return tuple(a + (b - a) * k for a, b in zip(v0, v1))
                return v0 + (v1 - v0) * k
        return points[-1][1]

    def formant_gain(freq, forms):
        g = 0.0
        for idx, fc in enumerate(forms):
            bw = 90.0 + 60.0 * idx
            g += (1.0 / (1 + idx)) / (1.0 + ((freq - fc) / bw) ** 2)
        return g

    out = zeros(n)
    max_h = 14
    phases = [0.0] * (max_h + 1)
    block = 64
    gains = [0.0] * (max_h + 1)
    f0 = f0_points[0][1]
    amp = 0.0
    for i in range(n):
        if i % block == 0:
            t = i / n
            f0 = interp(f0_points, t)
            forms = interp(formant_points, t)
            amp = interp(amp_points, t)
            for k in range(1, max_h + 1):
                fk = f0 * k
                gains[k] = formant_gain(fk, forms) / (k ** 0.6) if fk < rate / 2.2 else 0.0
        jitter = 1.0 + 0.006 * math.sin(TAU * 6.5 * i / rate) + (trill * math.sin(TAU * 28.0 * i / rate))
        s = 0.0
        for k in range(1, max_h + 1):
            if gains[k] == 0.0:
                continue
            phases[k] += TAU * f0 * k * jitter / rate
            s += gains[k] * math.sin(phases[k])
        out[i] = s * amp
    if breath > 0:
        hiss = bandpass(noise(n, rng), rate, 3500, q=1.5)
        env = [interp(amp_points, i / n) for i in range(n)]
        for i in range(n):
            out[i] += breath * hiss[i] * env[i]
    return out


# ------------------------------------------------------------------ sound effects

def pray_tap(rate, note, fifth=7):
    s = bell(midi_hz(note), 0.55, rate, decay=0.35)
    add(s, bell(midi_hz(note + fifth), 0.4, rate, decay=0.2), int(0.012 * rate), 0.35)
    add(s, woodblock(rate, 2600, 0.02), 0, 0.25)
    return s


def sfx_pray_tap_1(rate):
    return pray_tap(rate, 88)


def sfx_pray_tap_2(rate):
    return pray_tap(rate, 86, 5)


def sfx_pray_tap_3(rate):
    return pray_tap(rate, 91, 4)


def sfx_level_up(rate):
    s = zeros(int(1.0 * rate))
    for k, m in enumerate((72, 76, 79, 84, 88)):
        add(s, pluck(midi_hz(m), 0.6, rate, bright=0.7, decay=0.35), int(k * 0.07 * rate), 0.6)
    add(s, bell(midi_hz(96), 0.6, rate, decay=0.3), int(0.35 * rate), 0.35)
    return s


def sfx_redbag_pop(rate):
    n = int(0.45 * rate)
    s, ph = zeros(n), 0.0
    for i in range(int(0.12 * rate)):
        t = i / rate
        ph += TAU * (220 + 900 * (t / 0.12)) / rate
        s[i] += math.sin(ph) * math.exp(-t / 0.03)
    add(s, bell(midi_hz(91), 0.35, rate, decay=0.2), int(0.04 * rate), 0.5)
    return s


def coin_clink(rate, rng, base=3200.0, dur=0.35):
    parts = ((1.0, 1.0, 1.0), (1.34, 0.7, 0.8), (2.03, 0.4, 0.5), (2.87, 0.3, 0.35))
    return bell(base * rng.uniform(0.97, 1.03), dur, rate, decay=0.12, partials=parts, detune=1.003)


def sfx_coin(rate):
    rng = random.Random(3)
    s = zeros(int(0.5 * rate))
    add(s, coin_clink(rate, rng, 3000), 0, 0.7)
    add(s, coin_clink(rate, rng, 3900), int(0.06 * rate), 0.5)
    return s


def sfx_redbag_open(rate):
    rng = random.Random(4)
    s = zeros(int(1.1 * rate))
    add(s, swish(rate, rng, 0.25, 1500, 5000, 0.8), 0, 1.0)
    for k in range(6):
        add(s, coin_clink(rate, rng, rng.uniform(2800, 4200)), int((0.15 + k * 0.05 + rng.uniform(0, 0.02)) * rate), 0.35)
    for k, m in enumerate((79, 84, 88)):
        add(s, bell(midi_hz(m), 0.7, rate, decay=0.35), int((0.2 + k * 0.08) * rate), 0.45)
    return s


def sfx_title_lit(rate):
    s = zeros(int(1.0 * rate))
    add(s, bell(midi_hz(84), 0.9, rate, decay=0.5), 0, 0.6)
    add(s, bell(midi_hz(91), 0.8, rate, decay=0.45), int(0.11 * rate), 0.55)
    rng = random.Random(5)
    for k in range(5):
        add(s, bell(midi_hz(rng.choice((96, 98, 100, 103))), 0.3, rate, decay=0.12), int((0.18 + k * 0.05) * rate), 0.15)
    return s


def brass(freq, dur, rate):
    harm = tuple((k, 1.0 / k) for k in range(1, 7))
    s = soft_tone(freq, dur, rate, attack=0.03, release=0.12, harmonics=harm, vibrato=0.004)
    return lowpass(s, rate, 3200)


def sfx_all_titles(rate):
    s = zeros(int(2.6 * rate))
    notes = ((67, 0.0, 0.16), (72, 0.16, 0.16), (76, 0.32, 0.16), (79, 0.48, 0.5), (76, 1.0, 0.14), (79, 1.14, 0.14), (84, 1.28, 1.0))
    for m, t, d in notes:
        add(s, brass(midi_hz(m), d + 0.1, rate), int(t * rate), 0.35)
        add(s, brass(midi_hz(m - 12), d + 0.1, rate), int(t * rate), 0.18)
    add(s, gong(rate, 98.0, 2.2), int(1.28 * rate), 0.45)
    rng = random.Random(6)
    for k in range(10):
        add(s, bell(midi_hz(rng.choice((91, 96, 98, 100, 103))), 0.4, rate, decay=0.15), int((1.3 + k * 0.07) * rate), 0.18)
    add(s, drum(rate, 140, 50, 0.4, rng), int(1.28 * rate), 0.5)
    return s


def sfx_click(rate):
    s = woodblock(rate, 1500, 0.06)
    add(s, woodblock(rate, 3000, 0.03), 0, 0.3)
    return s


def sfx_popup(rate):
    rng = random.Random(7)
    s = swish(rate, rng, 0.22, 600, 3000, 0.7)
    s += zeros(int(0.25 * rate))
    add(s, pluck(midi_hz(84), 0.35, rate, bright=0.6, decay=0.15), int(0.12 * rate), 0.35)
    return s


def sfx_page(rate):
    rng = random.Random(8)
    return swish(rate, rng, 0.2, 2500, 900, 0.6)


def sfx_wish(rate):
    s = zeros(int(2.0 * rate))
    scale = (60, 62, 64, 67, 69, 72, 74, 76, 79, 81, 84, 86, 88)
    for k, m in enumerate(scale):
        add(s, pluck(midi_hz(m), 0.9, rate, bright=0.55, decay=0.5), int(k * 0.045 * rate), 0.4)
    add(s, bell(midi_hz(88), 1.3, rate, decay=0.6), int(0.62 * rate), 0.4)
    add(s, bell(midi_hz(95), 1.0, rate, decay=0.5), int(0.7 * rate), 0.25)
    return s


def sfx_rain_catch(rate):
    rng = random.Random(9)
    s = sfx_redbag_pop(rate)
    add(s, coin_clink(rate, rng, 4200, 0.25), int(0.03 * rate), 0.4)
    return s


def sfx_rain_start(rate):
    rng = random.Random(10)
    s = zeros(int(1.6 * rate))
    for k in range(12):
        add(s, drum(rate, 200, 80, 0.18, rng, 0.3), int(k * 0.05 * rate), 0.15 + 0.04 * k)
    add(s, swish(rate, rng, 0.6, 400, 6000, 0.5), 0, 1.0)
    add(s, gong(rate, 110.0, 1.0), int(0.6 * rate), 0.6)
    for k, m in enumerate((72, 76, 79, 84)):
        add(s, brass(midi_hz(m), 0.25, rate), int((0.6 + k * 0.08) * rate), 0.25)
    return s


def sfx_rain_end(rate):
    rng = random.Random(11)
    s = zeros(int(1.6 * rate))
    for k, m in enumerate((88, 84, 81, 79, 76, 72)):
        add(s, bell(midi_hz(m), 0.7, rate, decay=0.3), int(k * 0.08 * rate), 0.4)
    add(s, gong(rate, 87.0, 1.2), int(0.5 * rate), 0.6)
    add(s, drum(rate, 120, 45, 0.5, rng), int(0.5 * rate), 0.5)
    return s


def sfx_tick(rate):
    return woodblock(rate, 2000, 0.07)


def sfx_award_normal(rate):
    s = zeros(int(1.0 * rate))
    for k, m in enumerate((76, 79, 84)):
        add(s, pluck(midi_hz(m), 0.8, rate, bright=0.6, decay=0.45), int(k * 0.09 * rate), 0.5)
    add(s, bell(midi_hz(91), 0.6, rate, decay=0.3), int(0.27 * rate), 0.3)
    return s


def sfx_award_special(rate):
    s = zeros(int(1.8 * rate))
    for k, m in enumerate((72, 76, 79, 84)):
        add(s, brass(midi_hz(m), 0.2 if k < 3 else 0.8, rate), int(k * 0.12 * rate), 0.3)
    add(s, gong(rate, 131.0, 1.4), int(0.36 * rate), 0.35)
    rng = random.Random(13)
    for k in range(8):
        add(s, bell(midi_hz(rng.choice((91, 96, 98, 100))), 0.35, rate, decay=0.15), int((0.4 + k * 0.06) * rate), 0.2)
    return s


# the four cat calls: one per cat, different pitch and contour
def sfx_cat1(rate):   # orange tabby: an ordinary friendly "meow"
    return cat_voice(rate, 0.7, [(0, 480), (0.35, 720), (0.7, 640), (1, 430)],
                     [(0, (350, 1700, 3000)), (0.3, (900, 1600, 3100)), (0.75, (700, 1100, 2900)), (1, (450, 850, 2800))],
                     [(0, 0), (0.08, 0.35), (0.3, 1.0), (0.8, 0.7), (1, 0)], seed=21)


def sfx_cat2(rate):   # white cat: a high, sweet, short "mew"
    return cat_voice(rate, 0.45, [(0, 820), (0.4, 1050), (1, 760)],
                     [(0, (500, 2300, 3400)), (0.4, (1000, 2000, 3500)), (1, (700, 1500, 3200))],
                     [(0, 0), (0.1, 0.6), (0.4, 1.0), (1, 0)], breath=0.03, seed=22)


def sfx_cat3(rate):   # black cat: a low, long, trilled "mrrrow"
    return cat_voice(rate, 1.0, [(0, 300), (0.2, 340), (0.5, 520), (0.8, 420), (1, 300)],
                     [(0, (300, 900, 2600)), (0.25, (450, 1200, 2700)), (0.55, (800, 1300, 2800)), (1, (420, 760, 2500))],
                     [(0, 0), (0.1, 0.6), (0.25, 0.55), (0.5, 1.0), (0.85, 0.6), (1, 0)], breath=0.06, seed=23, trill=0.018)


def sfx_cat4(rate):   # calico: a chirpy two-step "mew-mew"
    one = cat_voice(rate, 0.26, [(0, 650), (0.5, 900), (1, 700)],
                    [(0, (450, 2000, 3200)), (0.5, (950, 1800, 3300)), (1, (650, 1300, 3000))],
                    [(0, 0), (0.15, 0.8), (0.5, 1.0), (1, 0)], breath=0.03, seed=24)
    two = cat_voice(rate, 0.36, [(0, 700), (0.4, 980), (1, 620)],
                    [(0, (450, 2000, 3200)), (0.45, (1000, 1750, 3300)), (1, (600, 1100, 2900))],
                    [(0, 0), (0.15, 0.8), (0.45, 1.0), (1, 0)], breath=0.03, seed=25)
    s = zeros(int(0.75 * rate))
    add(s, one, 0, 0.9)
    add(s, two, int(0.32 * rate), 1.0)
    return s


def sfx_cat_purr(rate):   # shared purr, for stroking / idle
    rng = random.Random(26)
    n = int(1.8 * rate)
    rumble = lowpass(noise(n, rng), rate, 300)
    rumble = lowpass(rumble, rate, 300)
    out = []
    for i in range(n):
        t = i / rate
        pulse = max(0.0, math.sin(TAU * 26.0 * t)) ** 3
        breath = 0.55 + 0.45 * math.sin(TAU * t / 0.9 - math.pi / 2)   # in and out
        tone = 0.4 * math.sin(TAU * 52.0 * t) + 0.2 * math.sin(TAU * 104.0 * t)
        out.append((rumble[i] * 6.0 + tone) * pulse * breath)
    return out


SFX = {
    'pray_tap_1': (sfx_pray_tap_1, 'Pray button tap: a small bright bell (one of three, chosen at random).'),
    'pray_tap_2': (sfx_pray_tap_2, 'Pray button tap, a step lower.'),
    'pray_tap_3': (sfx_pray_tap_3, 'Pray button tap, a step higher.'),
    'level_up': (sfx_level_up, 'Level gained: rising plucked arpeggio with a bell (getRedBagAudio).'),
    'redbag_open': (sfx_redbag_open, 'Opening a red bag: paper swish, coins and chimes.'),
    'title_lit': (sfx_title_lit, 'A title of the row lights up (the award closed).'),
    'first_tap_titles': (sfx_award_normal, 'First tap after a fresh title row: the row is revealed (finishTitleAudio).'),
    'all_titles_fanfare': (sfx_all_titles, 'Every title of the row lit: fanfare with gong (allTitleGotAudio).'),
    'award_normal': (sfx_award_normal, 'Title award, ordinary title (GetBlessNamePanel audioes[0]).'),
    'award_special': (sfx_award_special, 'Title award, title of the current row (GetBlessNamePanel audioes[1]).'),
    'button_click': (sfx_click, 'Any button press.'),
    'popup': (sfx_popup, 'A panel or a notice opens: a soft pop.'),
    'page_turn': (sfx_page, 'Page left / right.'),
    'wish_made': (sfx_wish, 'A wish is made: harp glissando and bells.'),
    'coin': (sfx_coin, 'Points in one lump (shared joy, cat gift, reset bonus, treasure exchange).'),
    'cat_meow_1': (sfx_cat1, 'Cat 1 (orange tabby): friendly meow.'),
    'cat_meow_2': (sfx_cat2, 'Cat 2 (white): high sweet mew.'),
    'cat_meow_3': (sfx_cat3, 'Cat 3 (black): low trilled mrrow.'),
    'cat_meow_4': (sfx_cat4, 'Cat 4 (calico): chirpy mew-mew.'),
    'cat_purr': (sfx_cat_purr, 'Purr shared by all cats (extra entry for catAudioes).'),
    'rain_catch': (sfx_rain_catch, 'Red-bag rain: a red bag caught.'),
    'rain_start': (sfx_rain_start, 'Red-bag rain: its banner comes up, drum roll and gong.'),
    'rain_end': (sfx_rain_end, 'Red-bag rain ends: falling bells and gong.'),
    'countdown_tick': (sfx_tick, 'Red-bag rain: a tick in each of its last three seconds.'),
}
TAPS = {'pray_tap_1', 'pray_tap_2', 'pray_tap_3'}


# ------------------------------------------------------------------ music

def render_loop(rate, beats, bpm, events):
    """events: (beat, duration in beats, signal maker(rate, seconds), gain). Tails wrap to the start."""
    beat_len = rate * 60 // bpm
    assert rate * 60 % bpm == 0, 'tempo must give a whole number of samples per beat'
    n = beats * beat_len
    buf = zeros(n)
    for beat, dur, make, gain in events:
        sig = make(rate, dur * beat_len / rate)
        add(buf, sig, int(round(beat * beat_len)), gain, wrap=True)
    return buf


def chord_events(chords, beats_per_chord, pad_gain, bass_gain, arp=None, arp_gain=0.0):
    ev = []
    for idx, (root, tones) in enumerate(chords):
        b = idx * beats_per_chord
        ev.append((b, beats_per_chord, lambda r, s, m=root: soft_tone(midi_hz(m), s + 0.15, r, 0.02, 0.2, ((1, 1.0), (2, 0.35))), bass_gain))
        for m in tones:
            ev.append((b, beats_per_chord, lambda r, s, m=m: soft_tone(midi_hz(m), s + 0.3, r, 0.25, 0.4, ((1, 1.0), (2, 0.15)), 0.003), pad_gain))
        if arp:
            for k, off in enumerate(arp):
                m = tones[k % len(tones)] + 12
                ev.append((b + off, 1.0, lambda r, s, m=m: pluck(midi_hz(m), s * 1.5, r, 0.5, 0.3), arp_gain))
    return ev


def melody_events(notes, gain, start=0.0, bright=0.65, decay=0.7):
    ev, t = [], start
    for m, d in notes:
        if m:
            ev.append((t, max(d, 1.0) * 1.4, lambda r, s, m=m: pluck(midi_hz(m), s, r, bright, decay), gain))
        t += d
    return ev, t


def soft_lead(freq, dur, rate):
    """A breathy flute-like lead for the quieter variations."""
    return soft_tone(freq, dur, rate, attack=0.06, release=0.2, harmonics=((1, 1.0), (2, 0.2), (3, 0.06)), vibrato=0.004)


def lead_events(notes, gain, start, voice='pluck', shift=0, bright=0.65, decay=0.7):
    ev, t = [], start
    for m, d in notes:
        if m:
            m2 = m + shift
            if voice == 'pluck':
                ev.append((t, max(d, 1.0) * 1.4, lambda r, s, m=m2: pluck(midi_hz(m), s, r, bright, decay), gain))
            else:
                ev.append((t, d * 0.95, lambda r, s, m=m2: soft_lead(midi_hz(m), s, r), gain))
        t += d
    return ev, t


def percussion_main(ev, bar0, bars, rng, full=True):
    for bar in range(bar0, bar0 + bars):
        ev.append((bar * 4, 1, lambda r, s: drum(r, 130, 55, 0.4, rng, 0.05), 0.3))
        if full:
            ev.append((bar * 4 + 2.5, 1, lambda r, s: drum(r, 150, 70, 0.25, rng, 0.05), 0.15))
            for k in (1, 3):
                ev.append((bar * 4 + k, 0.2, lambda r, s: woodblock(r, 1100, 0.06), 0.1))


MAIN_A = [(76, 1), (79, 1), (81, 1.5), (79, 0.5),
          (76, 1), (74, 1), (72, 2),
          (74, 1), (76, 1), (79, 1), (76, 0.5), (74, 0.5),
          (72, 1), (69, 1), (67, 2),
          (72, 1), (74, 1), (76, 1), (79, 1),
          (81, 1.5), (84, 0.5), (81, 1), (79, 1),
          (76, 1), (79, 0.5), (76, 0.5), (74, 1), (76, 1),
          (72, 3), (0, 1)]
MAIN_B = [(81, 1), (84, 1), (81, 1), (79, 1),
          (76, 1.5), (79, 0.5), (76, 2),
          (74, 1), (72, 1), (74, 1), (76, 1),
          (79, 3), (0, 1),
          (84, 1), (81, 1), (79, 1), (76, 1),
          (74, 1), (76, 1), (79, 2),
          (81, 1), (79, 0.5), (76, 0.5), (74, 1), (72, 1),
          (74, 3), (0, 1)]
MAIN_CHORDS_A = [(48, (60, 64, 67)), (45, (57, 64, 69)), (50, (57, 62, 69)), (43, (55, 62, 67)),
                 (48, (60, 64, 67)), (45, (57, 64, 69)), (50, (57, 62, 67)), (48, (55, 60, 64))]
MAIN_CHORDS_B = [(45, (57, 60, 64)), (41, (57, 60, 65)), (43, (55, 59, 62)), (48, (55, 60, 64)),
                 (45, (57, 60, 64)), (41, (53, 57, 60)), (43, (55, 62, 67)), (43, (55, 59, 62))]


def shifted(events, beats):
    return [(b + beats, d, make, g) for b, d, make, g in events]


def music_main(rate=MUSIC_RATE):
    # 90 bpm, C major pentatonic. Five sections of 8 bars (A, A an octave up over a busier harp,
    # B, A on a soft lead with sparse drums, B with A as a low counter-line): 160 beats, 107 s.
    rng = random.Random(31)
    ev = []
    plan = (
        (MAIN_A, MAIN_CHORDS_A, 'pluck', 0, 0.12, True),
        (MAIN_A, MAIN_CHORDS_A, 'pluck', 12, 0.18, True),
        (MAIN_B, MAIN_CHORDS_B, 'pluck', 0, 0.12, True),
        (MAIN_A, MAIN_CHORDS_A, 'soft', 0, 0.08, False),
        (MAIN_B, MAIN_CHORDS_B, 'pluck', 0, 0.14, True),
    )
    for k, (mel, chords, voice, shift, arp_gain, full) in enumerate(plan):
        start = k * 32
        gain = 0.5 if voice == 'pluck' and shift == 0 else 0.32 if voice == 'pluck' else 0.3
        e, total = lead_events(mel, gain, start, voice, shift)
        assert total - start == 32
        ev += e
        ev += shifted(chord_events(chords, 4, 0.07, 0.3, arp=(0.5, 1.5, 2.5, 3.5), arp_gain=arp_gain), start)
        percussion_main(ev, start // 4, 8, rng, full)
        if k == 4:
            counter, _ = lead_events(MAIN_A, 0.16, start, 'soft', -12)
            ev += counter
        ev.append((start, 8, lambda r, s: gong(r, 98.0, 3.0), 0.12))
    sig = render_loop(rate, 160, 90, ev)
    return sig


def music_rain(rate=MUSIC_RATE):
    # 140 bpm, G major pentatonic, eighth-note drive: the 16 bars twice, the second time with the tune
    # an octave up over doubled hats (128 beats, 55 s).
    a = [(79, 0.5), (81, 0.5), (83, 0.5), (86, 0.5), (88, 1), (86, 1),
         (83, 0.5), (81, 0.5), (79, 0.5), (81, 0.5), (83, 2),
         (86, 0.5), (88, 0.5), (86, 0.5), (83, 0.5), (81, 1), (79, 1),
         (76, 0.5), (79, 0.5), (81, 0.5), (83, 0.5), (79, 2)]
    b = [(88, 1), (91, 0.5), (88, 0.5), (86, 1), (83, 1),
         (86, 0.5), (88, 0.5), (86, 0.5), (83, 0.5), (81, 2),
         (83, 1), (86, 0.5), (83, 0.5), (81, 1), (79, 1),
         (76, 0.5), (79, 0.5), (81, 0.5), (76, 0.5), (74, 1), (79, 1)]
    c = [(79, 0.5), (81, 0.5), (83, 0.5), (86, 0.5), (88, 1), (91, 1),
         (88, 0.5), (86, 0.5), (83, 0.5), (86, 0.5), (88, 2),
         (91, 0.5), (88, 0.5), (86, 0.5), (83, 0.5), (81, 0.5), (83, 0.5), (86, 1),
         (79, 3), (0, 1)]
    tune = a + b + a[:16] + [(79, 1), (81, 0.5), (83, 0.5), (81, 0.5), (78, 0.5), (79, 2)] + c
    prog = [(43, (55, 59, 62)), (40, (52, 59, 64)), (45, (57, 62, 64)), (38, (50, 57, 62))]
    rng = random.Random(32)
    ev = []
    for k in range(2):
        start = k * 64
        e, total = lead_events(tune, 0.45 if k == 0 else 0.3, start, 'pluck', 12 * k, bright=0.75, decay=0.4)
        assert total - start == 64, total
        ev += e
        ev += shifted(chord_events(prog * 4, 4, 0.05, 0.32, arp=(0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5), arp_gain=0.07), start)
        for bar in range(start // 4, start // 4 + 16):
            for q in (0, 2):
                ev.append((bar * 4 + q, 1, lambda r, s: drum(r, 170, 60, 0.3, rng, 0.1), 0.35))
            ev.append((bar * 4 + 3.5, 1, lambda r, s: drum(r, 200, 90, 0.2, rng, 0.1), 0.2))
            for q in (1, 3):
                ev.append((bar * 4 + q, 0.3, lambda r, s: hat(r, rng, 0.12, 1.0), 0.25))
                ev.append((bar * 4 + q, 0.2, lambda r, s: woodblock(r, 900, 0.07), 0.12))
            steps = 16 if k else 8
            for q in range(steps):
                ev.append((bar * 4 + q * 4 / steps, 0.1, lambda r, s: hat(r, rng, 0.04, 1.0), 0.08 if q % 2 else 0.12))
            if bar % 8 == 0:
                ev.append((bar * 4, 6, lambda r, s: gong(r, 110.0, 2.0), 0.1))
    return render_loop(rate, 128, 140, ev)


MUSIC = {
    'main_theme': (music_main, 'Main screen music: gentle plucked pentatonic melody over bass, pad and light percussion, in five variations; loops seamlessly (90 bpm, 40 bars, 107 s).'),
    'rain_theme': (music_rain, 'Red-bag rain music: faster, livelier drums and arpeggios, twice with a variation; loops seamlessly (140 bpm, 32 bars, 55 s).'),
}


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, '..', '..', 'assets', 'Audio'))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--out', default=default_out, help='output folder (default: assets/Audio)')
    ap.add_argument('--only', nargs='*', help='names of the sounds to make')
    ap.add_argument('--list', action='store_true', help='list the sounds and exit')
    args = ap.parse_args(argv)
    if args.list:
        for name, (_, what) in list(SFX.items()) + list(MUSIC.items()):
            print('%-20s %s' % (name, what))
        return 0
    wanted = set(args.only) if args.only else None
    unknown = (wanted or set()) - set(SFX) - set(MUSIC)
    if unknown:
        print('unknown sound(s): %s' % ', '.join(sorted(unknown)), file=sys.stderr)
        return 2
    for name, (make, _) in SFX.items():
        if wanted is None or name in wanted:
            tap = name in TAPS
            sig = fade(level(make(SFX_RATE), SFX_RATE, TAP_LOUDNESS if tap else SFX_LOUDNESS,
                             TAP_PEAK if tap else SFX_PEAK), SFX_RATE)
            write_wav(os.path.join(args.out, 'Sfx', name + '.wav'), sig, SFX_RATE)
            print('Sfx/%s.wav  %.2f s' % (name, len(sig) / SFX_RATE))
    sox = shutil.which('sox')
    for name, (make, _) in MUSIC.items():
        if wanted is None or name in wanted:
            sig = make(MUSIC_RATE)
            rms = math.sqrt(sum(v * v for v in sig) / len(sig))
            sig = limit([v * db(MUSIC_RMS) / rms for v in sig], MUSIC_PEAK)
            wav = os.path.join(args.out, 'Music', name + '.wav')
            write_wav(wav, sig, MUSIC_RATE)
            if sox:
                ogg = wav[:-4] + '.ogg'
                subprocess.run([sox, wav, '-C', '6', ogg], check=True)
                os.remove(wav)
                print('Music/%s.ogg  %.2f s' % (name, len(sig) / MUSIC_RATE))
            else:
                print('Music/%s.wav  %.2f s (sox not installed: left as WAV)' % (name, len(sig) / MUSIC_RATE))
    return 0


if __name__ == '__main__':
    sys.exit(main())
