#!/usr/bin/python3
"""Draw the mascot sprite sheets: Vorn the mole, as pixel art.

Developer-run (Debian python3-pil); writes app/ui/assets/mascot/mole-dark.png and mole-light.png.
Each sheet is 16 rows of 34 x 25 cells (2448 x 400): row r holds FRAMES[r] frames from the left and
stays fully transparent beyond. The mole is a few parts (mound, body, belly, snout, eyes, paws and
props) placed by one small function per row, frame -> parameters; every pixel is either fully
opaque or fully transparent, and both sheets draw the same shapes with their own palette, so their
alpha masks are identical and a theme switch never makes the figure jump.

Usage: tools/assets/make_mascot.py [--out DIR] [--preview DIR]
"""

import argparse
import math
import pathlib

from PIL import Image, ImageDraw

CELL_W, CELL_H = 34, 25
# Frames per row, in row order; the window's frame choice uses the same table.
FRAMES = [48, 8, 8, 20, 20, 2, 2, 14, 30, 72, 12, 5, 14, 16, 20, 16]
SHEET_W = CELL_W * max(FRAMES)
SHEET_H = CELL_H * len(FRAMES)

PALETTES = {
    # Opaque outlines on both sheets: a translucent outline would make the alpha masks differ.
    "dark": {
        "outline": "#b9c6c3", "fur": "#6f5a4e", "belly": "#8c7466", "snout": "#f2a7a0",
        "eye": "#0e1618", "claw": "#f4c152", "mound": "#5c4a3d", "mound_top": "#75604f",
        "page": "#ffffff", "line": "#9db1ad", "scan": "#c9d2d0", "scan_line": "#7f918e",
        "rim": "#8fe3d1", "glint": "#ffffff", "z": "#e6eeec", "sparkle": "#f4c152",
        "back": "#121c1f",
    },
    "light": {
        "outline": "#0e1e1d", "fur": "#6f5a4e", "belly": "#8c7466", "snout": "#e38a82",
        "eye": "#0e1618", "claw": "#d39410", "mound": "#8a6a50", "mound_top": "#a3836a",
        "page": "#ffffff", "line": "#9db1ad", "scan": "#c9d2d0", "scan_line": "#7f918e",
        "rim": "#0d7566", "glint": "#ffffff", "z": "#0e1e1d", "sparkle": "#d39410",
        "back": "#f4f7f6",
    },
}


def pose(**changes):
    """Resting mole; a row's frame function changes what moves."""
    p = {
        "dx": 0, "dy": 0, "body": True, "eyes": "open", "look": 0, "snout_dy": 0,
        "facing": 0, "paws": "rest", "prop": None, "lens_x": 0, "glint": False,
        "zs": [], "specks": [], "sparkle": None, "mound_grow": 0, "mound_dy": 0,
    }
    p.update(changes)
    return p


def breathe(f, period):
    return 1 if (f % period) >= period // 2 else 0


def row_idle(f):
    eyes = "closed" if f in (10, 11, 34, 35) else "open"
    return pose(dy=breathe(f, 12), eyes=eyes, snout_dy=-1 if f in (22, 23) else 0)


def row_typing(f):
    return pose(paws="tap_l" if f % 4 < 2 else "tap_r", snout_dy=-1 if f % 2 == 0 else 0)


def flying_dirt(t, side, count=3):
    specks = []
    for k in range(count):
        u = (t + k * 0.33) % 1.0
        x0 = 11 if side < 0 else 22
        x = x0 + side * (3 + 9 * u)
        y = 18 - 12 * u + 14 * u * u
        specks.append((round(x), round(y), 1 + (k % 2)))
    return specks


def row_search(f):
    return pose(paws="dig_down" if f % 2 == 0 else "dig_up", dy=f % 2,
                specks=flying_dirt(f / 8, -1 if f % 4 < 2 else 1))


def row_found(f):
    rise = [4, 2, 0, -1, 0, 0, -2, -3, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    sparkle = (26, 4, (f - 9) % 3) if 9 <= f <= 16 else None
    return pose(dy=rise[f], prop="page_up", paws="hold_up", sparkle=sparkle,
                eyes="happy" if f >= 9 else "open")


def row_nothing(f):
    look = -1 if f < 6 else 1 if f < 12 else 0
    paws = "shrug" if 12 <= f <= 16 else "rest"
    return pose(look=look, paws=paws, dy=-1 if 13 <= f <= 15 else 0)


def row_dig(side):
    def frame(f):
        return pose(paws="dig_down" if f == 0 else "dig_up", dy=1 - f,
                    specks=flying_dirt(0.25 + 0.5 * f, side, 2))
    return frame


def row_reading(f):
    look = [-1, -1, 0, 0, 1, 1, -1, -1, 0, 0, 0, 0, 1, 1][f]
    return pose(prop="page_turn" if f in (10, 11) else "page", paws="hold", look=look,
                eyes="down", dy=breathe(f, 14))


def row_ocr(f):
    sweep = f % 10
    return pose(prop="scan", paws="hold", lens_x=-3 + round(sweep * 0.7), glint=sweep == 4,
                eyes="down", look=(-1 if sweep < 4 else 1 if sweep > 6 else 0))


def row_asleep(f):
    zs = []
    for i in range(3):
        u = ((f - 24 * i) % 72) / 36
        if u < 1:
            zs.append((24 + round(5 * u), 10 - round(10 * u)))
    return pose(eyes="closed", dy=breathe(f, 24), zs=zs)


def row_greet(f):
    paws = "wave_a" if 3 <= f <= 9 and f % 2 == 1 else "wave_b" if 3 <= f <= 9 else "rest"
    return pose(eyes="up" if f <= 10 else "open", paws=paws)


def row_nod(f):
    return pose(dy=[0, 1, 2, 1, 0][f], paws="up" if 1 <= f <= 3 else "rest",
                eyes="happy" if 1 <= f <= 3 else "open")


def row_clicked(f):
    hop = [0, -2, -4, -5, -4, -3, -2, -1, 0, 1, 0, 0, 0, 0]
    return pose(dy=hop[f], eyes="wide" if 1 <= f <= 8 else "happy" if f <= 11 else "open",
                paws="up" if 1 <= f <= 8 else "rest")


def row_leaving(f):
    if f < 12:
        return pose(dy=round(f * 14 / 11), paws="up", eyes="closed" if f > 3 else "open",
                    specks=flying_dirt(f / 12, 1 if f % 2 else -1, 2) if f > 2 else [])
    return pose(body=False, mound_dy=[1, 0, 1, 0][f - 12])


def row_arriving(f):
    if f < 6:
        return pose(body=False, mound_grow=f - 5, mound_dy=f % 2)
    if f < 13:
        dy = [14, 10, 6, 3, 0, -2, 0][f - 6]
        return pose(dy=dy, paws="up", eyes="closed" if f < 10 else "open",
                    specks=flying_dirt((f - 6) / 7, -1 if f % 2 else 1, 3))
    if f < 18:
        return pose(dx=1 if f % 2 else -1, eyes="closed",
                    specks=[(6 + (f % 3), 15 - (f - 13), 1), (27 - (f % 2), 14 - (f - 13), 1)])
    return row_idle(0)


def row_watching(f):
    return pose(facing=1, dx=1, eyes="closed" if f in (8, 9) else "open", look=1,
                dy=breathe(f, 16))


ROWS = [row_idle, row_typing, row_search, row_found, row_nothing, row_dig(-1), row_dig(1),
        row_reading, row_ocr, row_asleep, row_greet, row_nod, row_clicked, row_leaving,
        row_arriving, row_watching]


def ellipse(d, box, fill, outline=None):
    x0, y0, x1, y1 = box
    if outline is not None:
        d.ellipse((x0 - 1, y0 - 1, x1 + 1, y1 + 1), fill=outline)
    d.ellipse(box, fill=fill)


def rect(d, box, fill, outline=None):
    x0, y0, x1, y1 = box
    if outline is not None:
        d.rectangle((x0 - 1, y0 - 1, x1 + 1, y1 + 1), fill=outline)
    d.rectangle(box, fill=fill)


def paw(d, x, y, c, claws_down=True):
    rect(d, (x, y, x + 2, y + 1), c["snout"], c["outline"])
    cy = y + 2 if claws_down else y - 1
    for k in (0, 2):
        d.point((x + k, cy), fill=c["claw"])


PAWS = {
    # name: ((left x, y, claws down), (right x, y, claws down))
    "rest": ((11, 16, True), (20, 16, True)),
    "tap_l": ((11, 18, True), (20, 15, True)),
    "tap_r": ((11, 15, True), (20, 18, True)),
    "dig_down": ((9, 18, True), (22, 18, True)),
    "dig_up": ((8, 13, False), (23, 13, False)),
    "up": ((7, 10, False), (24, 10, False)),
    "shrug": ((6, 12, False), (25, 12, False)),
    "hold": ((12, 16, True), (19, 16, True)),
    "hold_up": ((12, 11, True), (19, 11, True)),
    "wave_a": ((11, 16, True), (25, 5, False)),
    "wave_b": ((11, 16, True), (26, 7, False)),
}


def draw_z(d, x, y, colour):
    for px, py in ((0, 0), (1, 0), (2, 0), (1, 1), (0, 2), (1, 2), (2, 2)):
        d.point((x + px, y + py), fill=colour)


def draw_page(d, p, c, grey=False, turning=False):
    dy = p["dy"]
    top = 6 + dy if p["prop"] == "page_up" else 10 + dy
    x0, x1 = (14, 20) if not turning else (16, 19)
    rect(d, (x0, top, x1, top + 8), c["scan"] if grey else c["page"], c["outline"])
    line = c["scan_line"] if grey else c["line"]
    for k in range(3):
        y = top + 2 + 2 * k
        d.line((x0 + 1, y, x1 - 1 - (k % 2), y), fill=line)


def draw_cell(p, c):
    cell = Image.new("RGBA", (CELL_W, CELL_H), (0, 0, 0, 0))
    d = ImageDraw.Draw(cell)
    dx, dy = p["dx"], p["dy"]
    if p["body"]:
        ellipse(d, (9 + dx, 6 + dy, 25 + dx, 22 + dy), c["fur"], c["outline"])
        ellipse(d, (12 + dx, 13 + dy, 22 + dx, 22 + dy), c["belly"])
        face = 2 * p["facing"]
        ex = p["look"] + face
        eye_y = 10 + dy
        for x, inner in ((13 + dx + ex, 1), (20 + dx + ex, 0)):
            kind = p["eyes"]
            if kind == "closed":
                d.line((x, eye_y + 1, x + 1, eye_y + 1), fill=c["eye"])
            elif kind == "happy":
                d.point((x, eye_y + 1), fill=c["eye"])
                d.point((x + 1, eye_y), fill=c["eye"])
            elif kind == "wide":
                rect(d, (x, eye_y - 1, x + 1, eye_y + 1), c["eye"])
            else:
                shift = {"up": -1, "down": 1}.get(kind, 0)
                rect(d, (x + inner, eye_y - 1 + shift, x + inner, eye_y + shift), c["eye"])
        sy = 12 + dy + p["snout_dy"]
        ellipse(d, (15 + dx + face, sy, 19 + dx + face, sy + 3), c["snout"])
        d.point((16 + dx + face + (1 if p["facing"] else 0), sy + 1), fill=c["eye"])
        if p["prop"] in ("page", "page_up", "page_turn"):
            draw_page(d, p, c, turning=p["prop"] == "page_turn")
        elif p["prop"] == "scan":
            draw_page(d, p, c, grey=True)
        left, right = PAWS[p["paws"]]
        for x, y, down in (left, right):
            paw(d, x + dx, y + dy, c, down)
        if p["prop"] == "scan":
            lx, ly = 15 + p["lens_x"] + dx, 10 + dy
            d.ellipse((lx, ly, lx + 5, ly + 5), outline=c["rim"])
            d.line((lx + 5, ly + 5, lx + 6, ly + 6), fill=c["rim"])
            if p["glint"]:
                d.point((lx + 1, ly + 1), fill=c["glint"])
    grow = p["mound_grow"]
    mdy = p["mound_dy"]
    mound = (3 - grow, 19 - grow // 2 + mdy, 30 + grow, 30)
    ellipse(d, mound, c["mound"], c["outline"])
    d.line((mound[0] + 6, mound[1] + 1, mound[2] - 6, mound[1] + 1), fill=c["mound_top"])
    for x, y, s in p["specks"]:
        rect(d, (x, y, x + s - 1, y + s - 1), c["mound"])
    for x, y in p["zs"]:
        draw_z(d, x, y, c["z"])
    if p["sparkle"] is not None:
        x, y, phase = p["sparkle"]
        arm = 1 + phase % 2
        d.line((x - arm, y, x + arm, y), fill=c["sparkle"])
        d.line((x, y - arm, x, y + arm), fill=c["sparkle"])
    return cell


def make_sheet(palette):
    sheet = Image.new("RGBA", (SHEET_W, SHEET_H), (0, 0, 0, 0))
    for row, (frame_fn, count) in enumerate(zip(ROWS, FRAMES)):
        for f in range(count):
            sheet.paste(draw_cell(frame_fn(f), palette), (f * CELL_W, row * CELL_H))
    return sheet


def make_preview(sheet, back):
    preview = Image.new("RGBA", (SHEET_W * 2, SHEET_H * 2), back)
    big = sheet.resize((SHEET_W * 2, SHEET_H * 2), Image.NEAREST)
    preview.alpha_composite(big)
    return preview


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=str(root / "app/ui/assets/mascot"))
    parser.add_argument("--preview", help="also write 2x previews on the dock colour here")
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    sheets = {}
    for name, palette in PALETTES.items():
        sheets[name] = make_sheet(palette)
        sheets[name].save(out / f"mole-{name}.png", optimize=True)
        if args.preview:
            make_preview(sheets[name], palette["back"]).save(
                pathlib.Path(args.preview) / f"mole-preview-{name}.png")
    if sheets["dark"].getchannel("A").tobytes() != sheets["light"].getchannel("A").tobytes():
        raise SystemExit("the two sheets must have the same alpha mask")
    print("wrote mole-dark.png and mole-light.png to", out)


if __name__ == "__main__":
    main()
