#!/usr/bin/python3
"""Render the drop shadows as 9-patch PNGs for BorderImage.

Developer-run (Debian python3-pil); the PNGs are committed under app/ui/assets/shadows/.

The software scene graph draws no shader effects, so every shadow is a pre-blurred rounded
rectangle. The shape is blurred with sigma = blur / 2 (the CSS blur length is twice the standard
deviation) on a canvas large enough for its middle to reach full strength, then cut to a 9-patch of
side 2 * border + 1 with border = 2 * blur + inner, inner = max(radius, |offset y|, 1.2 * blur):
the borders reach deep enough into the shape for the blur to have reached full strength (within 1 %)
where they meet the single middle row and column that stretch, so no seam shows beside the card. QML places it
over the card's rectangle grown by 2 * blur and moved by the offset.

The table here and the one in app/ui/widgets/NinePatchShadow.qml must agree.
"""

import argparse
import math
import pathlib

from PIL import Image, ImageDraw, ImageFilter

# name: (radius, offset y, blur, dark colour, light colour or None when both themes share it)
SHADOWS = {
    "modal": (18, 24, 60, "#000000b3", "#0e1e1d66"),
    "drop": (18, 16, 48, "#000000b3", "#0e1e1d66"),
    "toast": (12, 8, 24, "#000000b3", "#0e1e1d66"),
    "toolbar": (14, 12, 30, "#00000080", None),
    "selection": (12, 8, 24, "#00000080", None),
    "stepper": (14, 8, 22, "#00000047", None),
    "indexpanel": (0, -10, 30, "#00000080", "#0e1e1d1f"),
    "knob": (9, 1, 3, "#0000004d", None),
    "page": (0, 4, 16, "#00000059", None),
}


def rgba(hex_colour: str):
    h = hex_colour.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4, 6))


def border_of(radius: int, offset: int, blur: int) -> int:
    return 2 * blur + max(radius, abs(offset), math.ceil(1.2 * blur))


def nine_patch_mask(radius: int, offset: int, blur: int) -> Image.Image:
    pad = 2 * blur
    border = border_of(radius, offset, blur)
    # The middle must be deeper inside the shape than the blur reaches.
    big = 2 * (border + 2 * blur) + 1
    mask = Image.new("L", (big, big), 0)
    draw = ImageDraw.Draw(mask)
    box = (pad, pad, big - 1 - pad, big - 1 - pad)
    if radius > 0:
        draw.rounded_rectangle(box, radius=radius, fill=255)
    else:
        draw.rectangle(box, fill=255)
    if blur > 0:
        mask = mask.filter(ImageFilter.GaussianBlur(blur / 2))
    side = 2 * border + 1
    centre = big // 2
    cuts = [(0, border, 0), (centre, centre + 1, border), (big - border, big, border + 1)]
    out = Image.new("L", (side, side), 0)
    for x0, x1, dx in cuts:
        for y0, y1, dy in cuts:
            out.paste(mask.crop((x0, y0, x1, y1)), (dx, dy))
    return out


def render(radius: int, offset: int, blur: int, colour: str) -> Image.Image:
    # Blur only the coverage and paint the colour under it: blurring non-premultiplied RGBA would
    # drag the transparent black into a coloured shadow's edge.
    mask = nine_patch_mask(radius, offset, blur)
    side = mask.size[0]
    r, g, b, a = rgba(colour)
    alpha = mask.point(lambda v: round(v * a / 255))
    image = Image.new("RGBA", (side, side), (r, g, b, 0))
    image.putalpha(alpha)
    return image


def main() -> None:
    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=str(root / "app/ui/assets/shadows"))
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    for name, (radius, offset, blur, dark, light) in SHADOWS.items():
        if light is None:
            render(radius, offset, blur, dark).save(out / f"shadow-{name}.png", optimize=True)
        else:
            render(radius, offset, blur, dark).save(out / f"shadow-{name}-dark.png", optimize=True)
            render(radius, offset, blur, light).save(out / f"shadow-{name}-light.png", optimize=True)
        print(f"{name}: border {border_of(radius, offset, blur)}")
    print("wrote", len(list(out.glob("shadow-*.png"))), "shadow images to", out)


if __name__ == "__main__":
    main()
