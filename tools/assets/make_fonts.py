#!/usr/bin/python3
"""Cut the embedded UI fonts.

Developer-run; the outputs are committed under app/ui/assets/fonts/ so a build needs no font tools.

Needs: npm (to fetch the source package), Debian python3-fonttools and python3-brotli, and the
DejaVu Sans file of fonts-dejavu-core.

Six static cuts are instanced from the variable OFL font in the npm package
@fontsource-variable/mona-sans 5.3.0 (latin and latin-ext subsets merged) and renamed: the licence
reserves the upstream family name, so every cut carries a "Vorn Sans" family name. A small DejaVu
Sans subset ("Vorn Symbols") covers arrows, maths signs and Greek letters the latin subsets lack.

Usage: tools/assets/make_fonts.py [--out DIR]
"""

import argparse
import base64
import hashlib
import io
import os
import pathlib
import shutil
import subprocess
import sys
import tarfile
import tempfile

from fontTools import merge, subset
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

PACKAGE = "@fontsource-variable/mona-sans@5.3.0"
INTEGRITY = ("sha512-PkxRB3KI4z9Gjpk7vVqgO3GMSyQuOIIj4TaRDbvbcDj8SzWwI38jvLTQxJM/"
             "cTRorhcT7h8qjcllR+qjRtM/Fg==")
SOURCES = ["package/files/mona-sans-latin-wdth-normal.woff2",
           "package/files/mona-sans-latin-ext-wdth-normal.woff2"]
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SYMBOL_UNICODES = "U+2190-21FF,U+2200-22FF,U+0370-03FF,U+2070-209F,U+27E8-27E9,U+2713,U+2715"

VENDOR = "Vorn"
VERSION = "Version 1.000"

# file, typographic family, style, wdth, wght, OS/2 width class
CUTS = [
    ("VornSans-Bold.ttf", "Vorn Sans", "Bold", 100, 700, 5),
    ("VornSans-Medium.ttf", "Vorn Sans", "Medium", 100, 500, 5),
    ("VornSans-Regular.ttf", "Vorn Sans", "Regular", 100, 400, 5),
    ("VornSans-SemiBold.ttf", "Vorn Sans", "SemiBold", 100, 600, 5),
    ("VornSansExpanded-Bold.ttf", "Vorn Sans Expanded", "Bold", 125, 700, 7),
    ("VornSansSemiExpanded-SemiBold.ttf", "Vorn Sans SemiExpanded", "SemiBold", 112.5, 600, 6),
]

VARIATION_TABLES = ("STAT", "MVAR", "HVAR", "VVAR", "fvar", "gvar", "avar", "cvar")


def fetch_package(scratch: pathlib.Path) -> pathlib.Path:
    subprocess.run(["npm", "pack", PACKAGE, "--silent"], cwd=scratch, check=True,
                   stdout=subprocess.DEVNULL)
    tgz = next(scratch.glob("*.tgz"))
    digest = base64.b64encode(hashlib.sha512(tgz.read_bytes()).digest()).decode()
    if "sha512-" + digest != INTEGRITY:
        sys.exit(f"{tgz.name}: integrity mismatch, refusing to use it")
    with tarfile.open(tgz) as tar:
        for name in SOURCES + ["package/LICENSE"]:
            tar.extract(name, scratch)
    return tgz


def instance(src: pathlib.Path, wdth: float, wght: int) -> TTFont:
    font = TTFont(str(src))
    font = instancer.instantiateVariableFont(font, {"wdth": wdth, "wght": wght})
    for tag in VARIATION_TABLES:
        if tag in font:
            del font[tag]
    font.flavor = None
    # Merger works on files; a round trip through memory also drops stale offsets.
    buf = io.BytesIO()
    font.save(buf)
    buf.seek(0)
    return TTFont(buf)


def set_names(font: TTFont, family: str, style: str) -> None:
    name = font["name"]
    ribbi = style in ("Regular", "Bold")
    legacy_family = family if ribbi else f"{family} {style}"
    legacy_style = style if ribbi else "Regular"
    full = f"{family} {style}"
    postscript = f"{family.replace(' ', '')}-{style}"
    keep = {0, 13, 14}
    name.names = [n for n in name.names if n.nameID in keep]
    values = {
        1: legacy_family,
        2: legacy_style,
        3: f"{VENDOR};{postscript}",
        4: full,
        5: VERSION,
        6: postscript,
        16: family,
        17: style,
    }
    for name_id, text in values.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)


def set_style_bits(font: TTFont, style: str, wght: int, width_class: int) -> None:
    os2 = font["OS/2"]
    os2.usWeightClass = wght
    os2.usWidthClass = width_class
    bold = style == "Bold"
    regular = style == "Regular"
    selection = os2.fsSelection & ~((1 << 0) | (1 << 5) | (1 << 6))
    if bold:
        selection |= 1 << 5
    if regular:
        selection |= 1 << 6
    # USE_TYPO_METRICS keeps line heights identical across the cuts.
    if os2.version >= 4:
        selection |= 1 << 7
    os2.fsSelection = selection
    font["head"].macStyle = 1 if bold else 0
    font["post"].italicAngle = 0


def make_cut(sources, out_dir: pathlib.Path, cut) -> None:
    file_name, family, style, wdth, wght, width_class = cut
    with tempfile.TemporaryDirectory() as tmp:
        parts = []
        for i, src in enumerate(sources):
            path = pathlib.Path(tmp) / f"part{i}.ttf"
            instance(src, wdth, wght).save(str(path))
            parts.append(str(path))
        font = merge.Merger().merge(parts)
    set_names(font, family, style)
    set_style_bits(font, style, wght, width_class)
    font.save(str(out_dir / file_name))


def make_symbols(out_dir: pathlib.Path) -> None:
    options = subset.Options()
    options.name_IDs = [0, 13, 14]
    options.name_legacy = True
    options.notdef_outline = True
    options.layout_features = ["*"]
    font = subset.load_font(DEJAVU, options)
    unicodes = []
    for part in SYMBOL_UNICODES.split(","):
        lo, _, hi = part[2:].partition("-")
        unicodes.extend(range(int(lo, 16), int(hi or lo, 16) + 1))
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    set_names(font, "Vorn Symbols", "Regular")
    set_style_bits(font, "Regular", 400, 5)
    font.save(str(out_dir / "VornSymbols.ttf"))


def write_fontlog(out_dir: pathlib.Path, tgz: pathlib.Path, scratch: pathlib.Path) -> None:
    lines = [
        "# FONTLOG for the embedded UI fonts",
        "",
        "## Sources",
        "",
        f"- npm package `{PACKAGE}` (SIL Open Font License 1.1), tarball `{tgz.name}`,",
        f"  integrity `{INTEGRITY}`.",
    ]
    for src in SOURCES:
        digest = hashlib.sha256((scratch / src).read_bytes()).hexdigest()
        lines.append(f"  - `{src.removeprefix('package/')}` sha256 `{digest}`")
    dejavu = hashlib.sha256(pathlib.Path(DEJAVU).read_bytes()).hexdigest()
    lines += [
        f"- DejaVu Sans from Debian fonts-dejavu-core, `{DEJAVU}` sha256 `{dejavu}`",
        "  (Bitstream Vera licence; DejaVu changes are public domain).",
        "",
        "## What was changed",
        "",
        "`tools/assets/make_fonts.py` (Debian python3-fonttools) made every file here:",
        "",
        "| File | Family | Style | wdth | wght | OS/2 width class |",
        "|---|---|---|---|---|---|",
    ]
    for file_name, family, style, wdth, wght, width_class in CUTS:
        lines.append(f"| {file_name} | {family} | {style} | {wdth} | {wght} | {width_class} |")
    lines += [
        "| VornSymbols.ttf | Vorn Symbols | Regular | – | 400 | 5 |",
        "",
        "- Each cut: the latin and latin-ext variable subsets instanced at the axis values above",
        "  (`instancer.instantiateVariableFont`), variation tables dropped, the two instances merged",
        "  (`merge.Merger`), the name table rewritten (IDs 1–6, 16, 17) and OS/2 weight, width and",
        "  style bits set. The copyright and licence records (IDs 0, 13, 14) are kept unchanged.",
        "- These are Modified Versions under OFL section 3: the Reserved Font Name of the original",
        "  is not used for any family, file or record written here.",
        f"- Vorn Symbols: DejaVu Sans subset to `{SYMBOL_UNICODES}`, renamed (the Bitstream Vera",
        "  licence forbids its reserved words in the names of modified fonts).",
        "",
        "## Licences",
        "",
        "- `OFL.txt`: the licence of the Vorn Sans cuts, with the original copyright line.",
        "- `DejaVu-LICENSE.txt`: the licence of Vorn Symbols.",
        "",
    ]
    (out_dir / "FONTLOG.md").write_text("\n".join(lines))


def write_licences(out_dir: pathlib.Path, scratch: pathlib.Path) -> None:
    shutil.copyfile(scratch / "package/LICENSE", out_dir / "OFL.txt")
    copyright_file = pathlib.Path("/usr/share/doc/fonts-dejavu-core/copyright").read_text()
    block = copyright_file.split("Files: *", 1)[1].split("Files: debian", 1)[0]
    text = []
    for line in block.splitlines():
        if line.startswith("Copyright: "):
            text.append(line.removeprefix("Copyright: ").rstrip())
        elif line.startswith("License: "):
            text.append("")
        elif line.startswith(" "):
            text.append("" if line.strip() == "." else line[1:].rstrip())
    (out_dir / "DejaVu-LICENSE.txt").write_text("\n".join(text).strip() + "\n")


def main() -> None:
    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=str(root / "app/ui/assets/fonts"))
    args = parser.parse_args()
    out_dir = pathlib.Path(args.out)
    out_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        scratch = pathlib.Path(tmp)
        tgz = fetch_package(scratch)
        sources = [scratch / s for s in SOURCES]
        for cut in CUTS:
            make_cut(sources, out_dir, cut)
            print("wrote", cut[0])
        make_symbols(out_dir)
        print("wrote VornSymbols.ttf")
        write_licences(out_dir, scratch)
        write_fontlog(out_dir, tgz, scratch)


if __name__ == "__main__":
    main()
