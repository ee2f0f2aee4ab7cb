#!/usr/bin/python3
"""Render the application icon from the product mark's paths.

Developer-run (Debian python3-cairo); the PNGs are committed under app/ui/assets/icons/ and serve
the window, the tray, the clips window and the desktop launcher. The layers below are the ones
app/ui/widgets/AppMark.qml draws, so the icon and the mark stay one picture.
"""

import argparse
import pathlib
import re

import cairo

SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]

# path data on the grid (1, 1, 30, 30); how; colour (r, g, b, a); stroke width as a fraction of size
LAYERS = [
    ("M 0 13.4 C 5 11.8 9 14.6 16 13.4 C 23 12.2 27 12 32 13.4 L 32 32 L 0 32 Z",
     "fill", (0x1d, 0x32, 0x35, 255), 0),
    ("M 0 23.2 C 6 21.8 10 24.2 16 23.2 C 22 22.2 26 22 32 23.2 L 32 32 L 0 32 Z",
     "fill", (0x12, 0x22, 0x24, 255), 0),
    ("M 16 7 L 16 11.6 M 12.9 7.2 L 19.1 7.2 M 13.6 7.2 C 13.6 4.6 14.6 3.2 16 3.2 "
     "C 17.4 3.2 18.4 4.6 18.4 7.2", "stroke", (0xf4, 0xc1, 0x52, 255), 0.06),
    ("M 10.2 11.4 L 18.6 11.4 L 21.8 14.6 L 21.8 19.6 C 21.8 23.4 19.1 26.2 16 27.5 "
     "C 12.9 26.2 10.2 23.4 10.2 19.6 Z", "blade", None, 0),
    ("M 18.6 11.4 L 18.6 14.6 L 21.8 14.6 Z", "fill", (0x9f, 0xb6, 0xb1, 255), 0),
    ("M 12.8 16.1 L 17.2 16.1 M 12.8 22.5 L 16.4 22.5", "stroke", (0x9d, 0xb1, 0xad, 255), 0.045),
    ("M 12.8 19.3 L 19.2 19.3", "stroke", (0xf4, 0xc1, 0x52, 89), 0.14),
    ("M 12.8 19.3 L 19.2 19.3", "stroke", (0xf4, 0xc1, 0x52, 255), 0.075),
]
TILE = (0x2b, 0x44, 0x47, 255)


def trace(ctx: cairo.Context, data: str) -> None:
    """Absolute M, L, C and Z only: all the mark uses."""
    tokens = re.findall(r"[MLCZ]|-?[0-9.]+", data)
    i = 0
    command = None
    while i < len(tokens):
        if tokens[i] in "MLCZ":
            command = tokens[i]
            i += 1
            if command == "Z":
                ctx.close_path()
                continue
        count = {"M": 2, "L": 2, "C": 6}[command]
        values = [float(t) for t in tokens[i:i + count]]
        i += count
        if command == "M":
            ctx.move_to(*values)
            command = "L"
        elif command == "L":
            ctx.line_to(*values)
        else:
            ctx.curve_to(*values)


def source(ctx: cairo.Context, rgba) -> None:
    r, g, b, a = rgba
    ctx.set_source_rgba(r / 255, g / 255, b / 255, a / 255)


def rounded_rect(ctx: cairo.Context, size: float, radius: float) -> None:
    ctx.new_sub_path()
    ctx.arc(size - radius, radius, radius, -1.5708, 0)
    ctx.arc(size - radius, size - radius, radius, 0, 1.5708)
    ctx.arc(radius, size - radius, radius, 1.5708, 3.14159)
    ctx.arc(radius, radius, radius, 3.14159, 4.71239)
    ctx.close_path()


def render(size: int) -> cairo.ImageSurface:
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surface)
    rounded_rect(ctx, size, size * 0.29)
    source(ctx, TILE)
    ctx.fill_preserve()
    ctx.clip()
    unit = size / 30
    ctx.scale(unit, unit)
    ctx.translate(-1, -1)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_miter_limit(4)
    for data, how, colour, width in LAYERS:
        ctx.new_path()
        trace(ctx, data)
        if how == "blade":
            gradient = cairo.LinearGradient(0, 11.4, 0, 27.5)
            gradient.add_color_stop_rgb(0, 1, 1, 1)
            gradient.add_color_stop_rgb(1, 0xd6 / 255, 0xe2 / 255, 0xdf / 255)
            ctx.set_source(gradient)
            ctx.fill()
        elif how == "fill":
            source(ctx, colour)
            ctx.fill()
        else:
            source(ctx, colour)
            ctx.set_line_width(width * 30)
            ctx.stroke()
    surface.flush()
    return surface


def main() -> None:
    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=str(root / "app/ui/assets/icons"))
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    for size in SIZES:
        render(size).write_to_png(str(out / f"vornpdf-{size}.png"))
    print("wrote", len(SIZES), "icons to", out)


if __name__ == "__main__":
    main()
