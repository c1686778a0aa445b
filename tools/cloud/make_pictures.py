#!/usr/bin/env python3
"""Draws the cloud service's avatar and share pictures as SVG and converts them once to the PNG files
committed under cloud/pictures (needs rsvg-convert from librsvg2-bin and the Noto CJK fonts)."""
import pathlib
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "cloud" / "pictures"
FONT = "Noto Serif CJK SC"

AVATARS = [  # character, inner colour, outer colour
    ("福", "#e8383d", "#a3121b"), ("喜", "#f06d2f", "#b2380c"), ("吉", "#d63c6b", "#8e1640"),
    ("乐", "#3c9a5f", "#1c5e36"), ("安", "#2f7fc1", "#134a7c"), ("财", "#c9962b", "#7d5a0c"),
    ("春", "#8a4fc2", "#52237e"), ("寿", "#cf4b2c", "#7f2210"),
]

SHARES = [  # file, headline, subline
    ("share1", "点亮祝福", "满满福气 一起来接"),
    ("share2", "新年许愿", "福气满满 心想事成"),
    ("share3", "点一点 福就到", "专属祝福语等你领"),
    ("share4", "家乡冲榜", "好运接力 为家乡祈福"),
]


def avatar_svg(ch, inner, outer):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <defs><radialGradient id="g" cx="50%" cy="40%" r="60%">
    <stop offset="0" stop-color="{inner}"/><stop offset="1" stop-color="{outer}"/></radialGradient></defs>
  <circle cx="64" cy="64" r="62" fill="#f7d774"/>
  <circle cx="64" cy="64" r="56" fill="url(#g)"/>
  <circle cx="64" cy="64" r="50" fill="none" stroke="#f7d774" stroke-width="2" stroke-dasharray="4 5"/>
  <text x="64" y="86" font-family="{FONT}" font-weight="bold" font-size="62" fill="#fff4cf"
        text-anchor="middle">{ch}</text>
</svg>"""


def lantern(x, y, s):
    return f"""<g transform="translate({x},{y}) scale({s})">
    <line x1="0" y1="-60" x2="0" y2="-38" stroke="#f7d774" stroke-width="3"/>
    <rect x="-14" y="-40" width="28" height="8" rx="2" fill="#f7d774"/>
    <ellipse cx="0" cy="0" rx="38" ry="34" fill="#e8383d" stroke="#f7d774" stroke-width="3"/>
    <path d="M0,-34 C-20,-20 -20,20 0,34 M0,-34 C20,-20 20,20 0,34" fill="none" stroke="#b3121b" stroke-width="2"/>
    <rect x="-14" y="32" width="28" height="8" rx="2" fill="#f7d774"/>
    <line x1="0" y1="40" x2="0" y2="66" stroke="#f7d774" stroke-width="3"/>
  </g>"""


def share_svg(head, sub):
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="500" height="400" viewBox="0 0 500 400">
  <defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#c8161d"/><stop offset="1" stop-color="#8c0b10"/></linearGradient></defs>
  <rect width="500" height="400" fill="url(#bg)"/>
  <rect x="12" y="12" width="476" height="376" rx="18" fill="none" stroke="#f7d774" stroke-width="4"/>
  <rect x="22" y="22" width="456" height="356" rx="12" fill="none" stroke="#f7d774" stroke-width="1.5"
        stroke-dasharray="6 6"/>
  {lantern(70, 95, 0.9)}
  {lantern(430, 95, 0.9)}
  <g transform="translate(250,150) rotate(45)">
    <rect x="-70" y="-70" width="140" height="140" rx="10" fill="#f7d774"/>
    <rect x="-62" y="-62" width="124" height="124" rx="8" fill="#e8383d"/>
  </g>
  <text x="250" y="183" font-family="{FONT}" font-weight="bold" font-size="96" fill="#f7d774"
        text-anchor="middle" transform="rotate(180 250 150)">福</text>
  <text x="250" y="300" font-family="{FONT}" font-weight="bold" font-size="44" fill="#fff4cf"
        text-anchor="middle">{head}</text>
  <text x="250" y="345" font-family="{FONT}" font-size="24" fill="#f7d774" text-anchor="middle">{sub}</text>
</svg>"""


def convert(svg, png):
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False, encoding="utf-8") as f:
        f.write(svg)
    png.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["rsvg-convert", "-o", str(png), f.name], check=True)
    pathlib.Path(f.name).unlink()


def main():
    for i, (ch, inner, outer) in enumerate(AVATARS, start=1):
        convert(avatar_svg(ch, inner, outer), OUT / "avatars" / f"{i}.png")
    for name, head, sub in SHARES:
        convert(share_svg(head, sub), OUT / "share" / f"{name}.png")


if __name__ == "__main__":
    main()
