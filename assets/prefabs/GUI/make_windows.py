#!/usr/bin/env python3
"""Writes the prefabs of the three game windows and their pictures:

  GUI/Build_Window, GUI/Craft_Window, GUI/Inventory_Window,
  GUI/Inventory_Cell, GUI/Inventory_item, GUI/Use_Indicator,
  GUI/Items/<res_name> (one picture per item type).

The windows are authored in their own units: the game puts them under the
HUD at scale 80, so 1 unit is 80 canvas pixels. Every picture is drawn once
as a list of shapes in a unit box and scaled here to the size each place
needs, so a cell icon, a tab icon and a large picture agree.

Run from anywhere: python3 assets/prefabs/GUI/make_windows.py [OUT_DIR]
(OUT_DIR, default this folder, is where the prefabs go).
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "..", "..", "..", "src")

# ------------------------------------------------- classes and grid cells
# The game's own tables (src/economy/windows/window_grids.h), with the type
# names of src/core/constants.h, so the prefabs and the C++ windows cannot
# disagree on a class or a cell.


def read_source(relative):
    with open(os.path.join(SRC, relative), encoding="utf-8") as f:
        return f.read()


def type_ids():
    return {n: int(v) for n, v in re.findall(r"\b(\w+) = (\d+)\b", read_source("core/constants.h"))}


def catalogue_names():
    """Type id -> the catalogue's name (src/core/catalogue.cpp), which is
    also the name of the item's picture."""
    ids = type_ids()
    return {ids[n] + int(plus or 0): name for n, plus, name in re.findall(
        r'\{(\w+)(?: \+ (\d+))?, "(\w+)",', read_source("core/catalogue.cpp")) if n in ids}


def window_tables():
    names = type_ids()
    grids_h = read_source("economy/windows/window_grids.h")
    classes = {"build": [], "craft": []}
    for window, name in re.findall(r'\{Grid_Window_Kind::(\w+), "(\w+)"\}', grids_h):
        classes[window].append(name)
    grids = {}
    for name, x, y, type_name, plus in re.findall(
            r'\{"(\w+)", (\d+), (\d+), (\w+)(?: \+ (\d+))?\}', grids_h):
        grids.setdefault(name, {})[(int(x), int(y))] = names[type_name] + int(plus or 0)
    if not classes["build"] or not classes["craft"] or not grids:
        raise SystemExit("make_windows.py: no window tables in window_grids.h")
    return classes, grids


def tab_rows(class_names):
    """Each class's tab height, 1.6 apart and centred on the panel."""
    top = (len(class_names) - 1) * 0.8
    return [(name, round(top - 1.6 * i, 6)) for i, name in enumerate(class_names)]

# ------------------------------------------------------------------ shapes


def S(type_, **a):
    a["type"] = type_
    return a


NUM_KEYS = ("x", "y", "w", "h", "r", "corner", "thickness", "outline_width")


def scaled(shape, k, dx=0.0, dy=0.0):
    out = dict(shape)
    for key in NUM_KEYS:
        if key in out:
            out[key] = out[key] * k
    if "x" in out or dx:
        out["x"] = out.get("x", 0.0) + dx
    if "y" in out or dy:
        out["y"] = out.get("y", 0.0) + dy
    if "points" in out:
        out["points"] = [(px * k, py * k) for px, py in out["points"]]
    if "shadow" in out and out["shadow"] not in ("true", "false"):
        sx, sy, blur, alpha = out["shadow"]
        out["shadow"] = (sx * k, sy * k, blur * k, alpha)
    return out


def fmt(v):
    s = "%.4f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def shape_xml(s, indent):
    parts = ['<shape type="%s"' % s["type"]]
    for key in ("x", "y", "w", "h", "r", "corner", "thickness", "rot"):
        if key in s:
            parts.append('%s="%s"' % (key, fmt(s[key])))
    if "points" in s:
        parts.append('points="%s"' % " ".join("%s,%s" % (fmt(x), fmt(y)) for x, y in s["points"]))
    for key in ("fill", "fill2", "outline"):
        if key in s:
            parts.append('%s="%s"' % (key, s[key]))
    if "outline_width" in s:
        parts.append('outline_width="%s"' % fmt(s["outline_width"]))
    if "shadow" in s:
        sh = s["shadow"]
        parts.append('shadow="%s"' % (sh if isinstance(sh, str) else " ".join(fmt(v) for v in sh)))
    if "soft" in s:
        parts.append('soft="%s"' % fmt(s["soft"]))
    if "alpha" in s:
        parts.append('alpha="%s"' % fmt(s["alpha"]))
    return " " * indent + " ".join(parts) + "/>"


def sprite_xml(shapes, indent, order, w=1, h=1, k=1.0, extra=""):
    lines = [" " * indent + '<sprite w="%s" h="%s" order="%d"%s>' % (fmt(w), fmt(h), order, extra)]
    for s in shapes:
        lines.append(shape_xml(scaled(s, k), indent + 2))
    lines.append(" " * indent + "</sprite>")
    return "\n".join(lines)


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")


def text_xml(indent, size, color="#f4efe4", align="center", box=None, bold=False, order=46,
             shadow=False, value=""):
    a = ['value="%s"' % esc(value), 'size="%s"' % fmt(size), 'color="%s"' % color]
    if align != "center":
        a.append('align="%s"' % align)
    if box:
        a.append('box="%s %s"' % (fmt(box[0]), fmt(box[1])))
    if bold:
        a.append('bold="true"')
    if shadow:
        a.append('shadow="true"')
    a.append('order="%d"' % order)
    return " " * indent + "<text %s/>" % " ".join(a)


OUT = "#14181d"  # the outline of every picture

# ---------------------------------------------------------------- pictures
# Each picture fits a box of about 1 x 1 centred on the origin.

TIERS = ["#8c9a5e", "#9aa6b2", "#5a93c8", "#b0503c", "#e0c46a"]
TIERS2 = ["#4e5a30", "#56616c", "#2c5680", "#6a2418", "#9a7a24"]


def wall(fill, fill2, stripes=None, rivets=False):
    s = [S("round_rect", w=0.92, h=0.62, y=-0.08, corner=0.06, fill=fill, fill2=fill2, outline=OUT,
           outline_width=0.035, shadow=(0.02, -0.04, 0.06, 0.4)),
         S("rect", y=-0.02, w=0.84, h=0.03, fill="#000000", alpha=0.25),
         S("rect", x=-0.16, y=0.1, w=0.03, h=0.2, fill="#000000", alpha=0.25),
         S("rect", x=0.22, y=-0.2, w=0.03, h=0.3, fill="#000000", alpha=0.25),
         S("round_rect", y=0.18, w=0.86, h=0.08, corner=0.03, fill="#ffffff", alpha=0.18)]
    if stripes:
        for i in range(4):
            x = -0.33 + i * 0.22
            s.append(S("polygon", points=[(x - 0.06, -0.36), (x + 0.04, -0.36), (x + 0.1, -0.22),
                                          (x, -0.22)], fill=stripes))
    if rivets:
        for x in (-0.36, -0.12, 0.12, 0.36):
            s.append(S("circle", x=x, y=0.1, r=0.03, fill="#dfe6ec", outline=OUT,
                       outline_width=0.015))
    return s


def floor():
    s = [S("round_rect", w=0.9, h=0.9, corner=0.08, fill="#5d6b62", fill2="#3b4640", outline=OUT,
           outline_width=0.035, shadow=(0.02, -0.04, 0.06, 0.4))]
    for p in (-0.15, 0.15):
        s.append(S("rect", x=p, w=0.025, h=0.82, fill="#000000", alpha=0.3))
        s.append(S("rect", y=p, w=0.82, h=0.025, fill="#000000", alpha=0.3))
    s.append(S("round_rect", y=0.3, w=0.8, h=0.12, corner=0.05, fill="#ffffff", alpha=0.12))
    return s


def turret(base, barrel_len, barrel_w, flame=False, twin=False):
    s = [S("circle", y=-0.12, r=0.36, fill="#6d7884", fill2="#3c444e", outline=OUT,
           outline_width=0.035, shadow=(0.02, -0.04, 0.06, 0.4)),
         S("circle", y=-0.12, r=0.22, fill=base, fill2="#2a3038", outline=OUT, outline_width=0.03)]
    ys = (-0.06, 0.06) if twin else (0.0,)
    for dy in ys:
        s.append(S("round_rect", x=0.1 + barrel_len / 2, y=-0.12 + dy, w=barrel_len, h=barrel_w,
                   corner=barrel_w * 0.3, fill="#c9d2da", fill2="#6d7884", outline=OUT,
                   outline_width=0.025))
    if flame:
        s.append(S("polygon", points=[(0.44, -0.12), (0.5, 0.02), (0.56, -0.06), (0.6, 0.1),
                                      (0.66, -0.12), (0.56, -0.22)], fill="#ffb347", fill2="#e5533d"))
    s.append(S("circle", x=-0.05, y=-0.03, r=0.05, fill="#ffffff", alpha=0.35))
    return s


def shaft():
    return [S("polygon", points=[(-0.42, -0.42), (-0.3, -0.2), (-0.12, -0.42)], fill="#a9d4f5",
              fill2="#3f74a6", outline=OUT, outline_width=0.025),
            S("polygon", points=[(0.14, -0.42), (0.32, -0.14), (0.44, -0.42)], fill="#d6efff",
              fill2="#4f86b8", outline=OUT, outline_width=0.025),
            S("polygon", points=[(-0.26, -0.4), (-0.06, 0.42), (0.06, 0.42), (0.26, -0.4)],
              fill="none", outline="#c07a16", outline_width=0.05),
            S("line", points=[(-0.2, -0.15), (0.15, 0.12)], thickness=0.035, fill="#c07a16"),
            S("line", points=[(0.2, -0.15), (-0.15, 0.12)], thickness=0.035, fill="#c07a16"),
            S("round_rect", y=0.4, w=0.3, h=0.12, corner=0.03, fill="#f2b134", fill2="#c07a16",
              outline=OUT, outline_width=0.025),
            S("polygon", points=[(-0.05, -0.1), (0.05, -0.1), (0, -0.42)], fill="#dfe6ec",
              outline=OUT, outline_width=0.02)]


def repair_tower():
    return [S("round_rect", y=-0.3, w=0.6, h=0.2, corner=0.05, fill="#6d7884", fill2="#3c444e",
              outline=OUT, outline_width=0.03, shadow=(0.02, -0.04, 0.06, 0.4)),
            S("rect", y=0.0, w=0.16, h=0.5, fill="#9aa6b2", fill2="#56616c", outline=OUT,
              outline_width=0.025),
            S("line", points=[(0.0, 0.22), (0.32, 0.36), (0.4, 0.18)], thickness=0.05,
              fill="#c9d2da"),
            S("circle", y=0.26, r=0.14, fill="#3c444e", outline=OUT, outline_width=0.025),
            S("rect", y=0.26, w=0.16, h=0.05, fill="#6fd36a"),
            S("rect", y=0.26, w=0.05, h=0.16, fill="#6fd36a"),
            S("circle", x=0.4, y=0.16, r=0.05, fill="#9fe0ff", alpha=0.9)]


def synthesizer():
    return [S("round_rect", y=-0.12, w=0.8, h=0.56, corner=0.08, fill="#8a6a4a", fill2="#4c3622",
              outline=OUT, outline_width=0.035, shadow=(0.02, -0.04, 0.06, 0.4)),
            S("ellipse", y=0.16, w=0.56, h=0.18, fill="#5b6470", fill2="#2e343c", outline=OUT,
              outline_width=0.03),
            S("round_rect", x=-0.18, y=-0.2, w=0.2, h=0.14, corner=0.03, fill="#ffb347",
              fill2="#e5533d"),
            S("circle", x=0.2, y=-0.2, r=0.07, fill="#6fd36a", outline=OUT, outline_width=0.02),
            S("line", points=[(-0.1, 0.28), (-0.06, 0.44)], thickness=0.04, fill="#e8edf2"),
            S("line", points=[(0.08, 0.28), (0.12, 0.44)], thickness=0.04, fill="#e8edf2")]


def constructor():
    s = [S("round_rect", y=-0.2, w=0.86, h=0.36, corner=0.06, fill="#5a6f8a", fill2="#2f3e52",
           outline=OUT, outline_width=0.035, shadow=(0.02, -0.04, 0.06, 0.4)),
         S("ring", y=0.16, r=0.24, thickness=0.09, fill="#f2b134")]
    for dx, dy in ((0, 0.27), (0, -0.27), (0.27, 0), (-0.27, 0)):
        s.append(S("rect", x=dx, y=0.16 + dy, w=0.09, h=0.09, fill="#f2b134"))
    s.append(S("circle", y=0.16, r=0.07, fill="#3c444e"))
    s.append(S("rect", x=-0.25, y=-0.2, w=0.18, h=0.06, fill="#9fe0ff", alpha=0.8))
    return s


def gun(length, body, grip_x, barrel, extra=(), mag=None, stock=False, accent="#f2b134"):
    half = length / 2
    s = [S("round_rect", x=0, y=0.06, w=length, h=body, corner=body * 0.25, fill="#8f9aa6",
           fill2="#3c444e", outline=OUT, outline_width=0.03, shadow=(0.02, -0.04, 0.05, 0.4)),
         S("round_rect", x=half + barrel / 2 - 0.02, y=0.09, w=barrel, h=body * 0.35,
           corner=0.02, fill="#c9d2da", fill2="#6d7884", outline=OUT, outline_width=0.02),
         S("polygon", points=[(grip_x - 0.07, 0.06 - body / 2), (grip_x + 0.06, 0.06 - body / 2),
                              (grip_x + 0.01, -0.3), (grip_x - 0.13, -0.3)],
           fill="#6a4a32", fill2="#3a2616", outline=OUT, outline_width=0.025),
         S("rect", x=0, y=0.06 + body * 0.28, w=length * 0.8, h=0.025, fill="#ffffff", alpha=0.3),
         S("rect", x=-half * 0.2, y=0.06, w=length * 0.18, h=body * 0.25, fill=accent)]
    if mag:
        s.append(S("round_rect", x=mag[0], y=0.06 - body / 2 - mag[1] / 2, w=0.09, h=mag[1],
                   corner=0.02, fill="#4c5560", outline=OUT, outline_width=0.02))
    if stock:
        s.append(S("polygon", points=[(-half, 0.06 + body / 2), (-half - 0.18, 0.02),
                                      (-half - 0.18, -0.14), (-half, 0.06 - body / 2)],
                   fill="#6a4a32", fill2="#3a2616", outline=OUT, outline_width=0.025))
    s.extend(extra)
    return s


def weapon(name):
    if name == "pistol":
        return gun(0.42, 0.16, -0.1, 0.12)
    if name == "automatic_pistol":
        return gun(0.46, 0.17, -0.1, 0.14, mag=(-0.1, 0.3), accent="#6fd36a")
    if name == "short_shotgun":
        return gun(0.5, 0.16, -0.12, 0.18, accent="#e5533d", stock=True)
    if name == "shotgun":
        return gun(0.58, 0.15, -0.14, 0.28, accent="#e5533d", stock=True)
    if name == "submachine_gun":
        return gun(0.5, 0.18, -0.08, 0.14, mag=(0.06, 0.22), accent="#9fe0ff")
    if name == "automatic_shotgun":
        return gun(0.6, 0.18, -0.14, 0.24, mag=(0.06, 0.16), accent="#e5533d", stock=True)
    if name == "assault_rifle":
        return gun(0.6, 0.16, -0.14, 0.3, mag=(0.06, 0.22), accent="#9fe0ff", stock=True)
    if name == "grenade_launcher":
        return gun(0.5, 0.24, -0.1, 0.2, accent="#8c9a5e", stock=True,
                   extra=[S("circle", x=-0.02, y=0.06, r=0.1, fill="#5b6470", outline=OUT,
                            outline_width=0.02)])
    if name == "flamethrower":
        return gun(0.56, 0.16, -0.1, 0.2, accent="#ffb347",
                   extra=[S("round_rect", x=-0.1, y=0.26, w=0.36, h=0.14, corner=0.06,
                            fill="#e5533d", fill2="#8a2418", outline=OUT, outline_width=0.025)])
    if name == "rocket_launcher":
        return [S("round_rect", x=0.02, y=0.08, w=0.86, h=0.2, corner=0.08, fill="#6b7a4a",
                  fill2="#3c4628", outline=OUT, outline_width=0.03,
                  shadow=(0.02, -0.04, 0.05, 0.4)),
                S("polygon", points=[(0.45, 0.18), (0.56, 0.08), (0.45, -0.02)], fill="#e5533d",
                  outline=OUT, outline_width=0.02),
                S("polygon", points=[(-0.04, -0.02), (0.06, -0.02), (0.02, -0.26), (-0.1, -0.26)],
                  fill="#6a4a32", outline=OUT, outline_width=0.025),
                S("rect", y=0.15, w=0.7, h=0.025, fill="#ffffff", alpha=0.3)]
    raise KeyError(name)


def helmet(tier):
    f, f2 = TIERS[tier], TIERS2[tier]
    s = [S("polygon", points=[(-0.36, -0.2), (-0.36, 0.05), (-0.24, 0.28), (0, 0.36), (0.24, 0.28),
                              (0.36, 0.05), (0.36, -0.2), (0.2, -0.3), (-0.2, -0.3)],
           fill=f, fill2=f2, outline=OUT, outline_width=0.035, shadow=(0.02, -0.04, 0.05, 0.4)),
         S("round_rect", y=-0.06, w=0.5 if tier < 3 else 0.56, h=0.14, corner=0.05,
           fill="#9fe0ff" if tier < 4 else "#ffd94a", fill2="#2c5680", outline=OUT,
           outline_width=0.025),
         S("ellipse", x=-0.12, y=0.2, w=0.2, h=0.08, fill="#ffffff", alpha=0.3)]
    if tier >= 2:
        s.append(S("rect", y=0.26, w=0.06, h=0.18, fill=f2))
    if tier >= 4:
        s.append(S("polygon", points=[(-0.08, 0.34), (0, 0.46), (0.08, 0.34)], fill="#ffd94a",
                   outline=OUT, outline_width=0.02))
    return s


def body_armor(tier):
    f, f2 = TIERS[tier], TIERS2[tier]
    s = [S("polygon", points=[(-0.22, 0.38), (-0.08, 0.3), (0.08, 0.3), (0.22, 0.38), (0.4, 0.24),
                              (0.32, 0.04), (0.28, -0.38), (-0.28, -0.38), (-0.32, 0.04),
                              (-0.4, 0.24)],
           fill=f, fill2=f2, outline=OUT, outline_width=0.035, shadow=(0.02, -0.04, 0.05, 0.4)),
         S("polygon", points=[(-0.08, 0.3), (0, 0.18), (0.08, 0.3)], fill="#1b2631"),
         S("rect", y=-0.08, w=0.5, h=0.03, fill="#000000", alpha=0.3)]
    for i in range(tier + 1):
        s.append(S("round_rect", x=-0.16 + (i % 3) * 0.16, y=0.06 - (i // 3) * 0.22, w=0.12,
                   h=0.16, corner=0.03, fill="#ffffff", alpha=0.2))
    return s


def legs_armor(tier):
    f, f2 = TIERS[tier], TIERS2[tier]
    s = [S("polygon", points=[(-0.26, 0.36), (0.26, 0.36), (0.3, -0.38), (0.06, -0.38), (0, 0.04),
                              (-0.06, -0.38), (-0.3, -0.38)],
           fill=f, fill2=f2, outline=OUT, outline_width=0.035, shadow=(0.02, -0.04, 0.05, 0.4)),
         S("rect", y=0.3, w=0.52, h=0.06, fill="#1b2631")]
    for i in range(min(tier + 1, 4)):
        y = 0.1 - i * 0.12
        s.append(S("rect", x=-0.17, y=y, w=0.14, h=0.04, fill="#ffffff", alpha=0.22))
        s.append(S("rect", x=0.17, y=y, w=0.14, h=0.04, fill="#ffffff", alpha=0.22))
    return s


def meat():
    return [S("ellipse", w=0.78, h=0.56, fill="#e0707a", fill2="#9a2f3a", outline=OUT,
              outline_width=0.035, shadow=(0.02, -0.04, 0.05, 0.4)),
            S("ellipse", x=0.08, y=0.02, w=0.34, h=0.2, fill="#f7c4c0", alpha=0.8),
            S("circle", x=-0.22, y=-0.02, r=0.07, fill="#f4efe4", outline=OUT, outline_width=0.02)]


def iron():
    return [S("polygon", points=[(-0.2, -0.36), (-0.3, 0.1), (-0.08, 0.42), (0.04, -0.38)],
              fill="#d6efff", fill2="#4f86b8", outline=OUT, outline_width=0.035,
              shadow=(0.02, -0.04, 0.05, 0.4)),
            S("polygon", points=[(0.04, -0.38), (-0.08, 0.42), (0.22, 0.3), (0.32, -0.28)],
              fill="#a9d4f5", fill2="#3f74a6", outline=OUT, outline_width=0.035)]


ITEMS = {"meat": meat(), "iron": iron()}
for n in ("pistol", "automatic_pistol", "short_shotgun", "shotgun", "submachine_gun",
          "automatic_shotgun", "assault_rifle", "grenade_launcher", "flamethrower",
          "rocket_launcher"):
    ITEMS[n] = weapon(n)
for t in range(5):
    ITEMS["helmet_%d" % (t + 1)] = helmet(t)
    ITEMS["body_armor_%d" % (t + 1)] = body_armor(t)
    ITEMS["legs_armor_%d" % (t + 1)] = legs_armor(t)


def craft_item_types():
    """The craft window's items (type id -> picture name), from its grid."""
    classes, grids = window_tables()
    names = catalogue_names()
    return {t: names[t] for c in classes["craft"] for t in grids[c].values()}


BUILDINGS = {
    201: wall("#a08462", "#5e4a34"),
    202: wall("#8f9aa6", "#4c5560", rivets=True),
    203: wall("#4c5560", "#262c33", stripes="#f2b134", rivets=True),
    240: floor(),
    221: turret("#9aa6b2", 0.26, 0.09),
    222: turret("#5a93c8", 0.34, 0.08, twin=True),
    223: turret("#b0503c", 0.26, 0.14, flame=True),
    230: shaft(),
    250: repair_tower(),
    251: synthesizer(),
    252: constructor(),
}

# ------------------------------------------------------------ the windows

PANEL_W, PANEL_H = 11.0, 7.8
TAB_X = -4.78
# The grid: five columns one unit apart, eight rows 0.92 apart, the last
# row clear of the panel's bottom edge.
TL = (-3.1, 3.22)
TR = (0.9, 3.22)
BR = (0.9, -3.22)
PITCH_X = (TR[0] - TL[0]) * 0.25
PITCH_Y = (TR[1] - BR[1]) / 7.0
INFO_X = 3.35          # centre of the right-hand column
INFO_W = 3.9


def cell_pos(x, y):
    return TL[0] + PITCH_X * x, TL[1] - PITCH_Y * y


def panel_sprite(accent):
    return [S("round_rect", w=PANEL_W, h=PANEL_H, corner=0.45, fill="#1c2634", fill2="#111821",
              outline=accent, outline_width=0.06, shadow=(0, -0.2, 0.5, 0.6)),
            S("round_rect", x=-4.78, w=1.4, h=PANEL_H - 0.5, corner=0.3, fill="#0d1218",
              alpha=0.8),
            S("round_rect", x=-1.1, y=-0.12, w=5.0, h=7.5, corner=0.3, fill="#0d1218",
              alpha=0.55),
            S("round_rect", x=INFO_X, y=2.45, w=INFO_W, h=2.4, corner=0.3, fill="#243246",
              fill2="#1b2636")]


def grid_slots():
    shapes = []
    for x in range(5):
        for y in range(8):
            cx, cy = cell_pos(x, y)
            shapes.append(S("round_rect", x=cx, y=cy, w=0.86, h=0.82, corner=0.12,
                            fill="#263244", alpha=0.55))
    return shapes


def cell_sprite():
    return [S("round_rect", w=0.88, h=0.84, corner=0.12, fill="#2f4058", fill2="#1e2a3a",
              outline="#4a6688", outline_width=0.03)]


def tab_xml(name, y, icon_shapes, icon_size, indent=2):
    i = " " * indent
    out = [i + '<node name="%s_Tab" x="%s" y="%s">' % (name, fmt(TAB_X), fmt(y)),
           i + '  <collider type="box" w="1.3" h="1.3"/>',
           sprite_xml([S("round_rect", w=1.3, h=1.3, corner=0.22, fill="#223044", fill2="#141c28")],
                      indent + 2, 41, 1.3, 1.3),
           i + '  <node name="Shadow">',
           sprite_xml([S("round_rect", w=1.5, h=1.5, corner=0.3, fill="#ffffff", soft=0.25,
                         alpha=0.35)], indent + 4, 40, 1.5, 1.5),
           i + "  </node>",
           i + '  <node name="Frame">',
           sprite_xml([S("round_rect", w=1.3, h=1.3, corner=0.22, fill="none", outline="#ffffff",
                         outline_width=0.07)], indent + 4, 43, 1.3, 1.3),
           i + "  </node>",
           i + '  <node name="Icon">',
           # Authored at twice the tab so that the game's icon scales (0.45
           # to 0.75) fit it.
           sprite_xml(icon_shapes, indent + 4, 42, 2, 2, k=icon_size),
           i + "  </node>",
           i + "</node>"]
    return "\n".join(out)


def cap_xml(name, y, color, indent=2):
    i = " " * indent
    return "\n".join([
        i + '<node name="%s_Cap" x="-3.95" y="%s">' % (name, fmt(y)),
        sprite_xml([S("polygon", points=[(0, 0.22), (0.2, 0), (0, -0.22)], fill=color)],
                   indent + 2, 44, 0.3, 0.5),
        i + "</node>"])


def class_panel_xml(name, grid, pictures, indent=2):
    """grid: {(x, y): shapes}"""
    i = " " * indent
    out = [i + '<node name="%s_Panel">' % name]
    for (x, y), shapes in sorted(grid.items()):
        cx, cy = cell_pos(x, y)
        out.append(i + '  <node name="Cell_%d_%d" x="%s" y="%s">' % (x, y, fmt(cx), fmt(cy)))
        out.append(i + '    <collider type="box" w="0.9" h="0.86"/>')
        out.append(sprite_xml(cell_sprite(), indent + 4, 42, 0.88, 0.84))
        out.append(i + '    <node name="Icon">')
        out.append(sprite_xml(shapes, indent + 6, 43, 0.8, 0.8, k=0.72))
        out.append(i + "    </node>")
        out.append(i + "  </node>")
    out.append(i + "</node>")
    return "\n".join(out)


def pictures_xml(pictures, indent=2):
    i = " " * indent
    out = []
    for type_id, shapes in pictures:
        out.append(i + '<node name="Picture_%d" x="%s" y="2.45" active="false">' % (type_id, fmt(INFO_X)))
        out.append(sprite_xml(shapes, indent + 2, 44, 2, 2, k=1.9))
        out.append(i + "</node>")
    return "\n".join(out)


def frame_and_corners(color, indent=2):
    i = " " * indent
    cx, cy = cell_pos(0, 0)
    return "\n".join([
        i + '<node name="Selection_Frame" x="%s" y="%s">' % (fmt(cx), fmt(cy)),
        sprite_xml([S("round_rect", w=0.98, h=0.94, corner=0.14, fill="none", outline=color,
                      outline_width=0.07),
                    S("round_rect", w=1.1, h=1.06, corner=0.2, fill=color, soft=0.12, alpha=0.25)],
                   indent + 2, 45, 1, 1),
        i + "</node>",
        i + '<node name="Corner_Top_Left" x="%s" y="%s"/>' % (fmt(TL[0]), fmt(TL[1])),
        i + '<node name="Corner_Top_Right" x="%s" y="%s"/>' % (fmt(TR[0]), fmt(TR[1])),
        i + '<node name="Corner_Bottom_Right" x="%s" y="%s"/>' % (fmt(BR[0]), fmt(BR[1]))])


def info_texts(name_node, desc_node, props_node, indent=2):
    i = " " * indent
    return "\n".join([
        i + '<node name="%s" x="%s" y="1.0">' % (name_node, fmt(INFO_X)),
        text_xml(indent + 2, 0.34, bold=True, box=(INFO_W, 0.5), shadow=True),
        i + "</node>",
        i + '<node name="%s" x="%s" y="0.15">' % (desc_node, fmt(INFO_X)),
        text_xml(indent + 2, 0.25, color="#c9d3dd", align="left", box=(INFO_W - 0.1, 1.2)),
        i + "</node>",
        i + '<node name="%s" x="%s" y="-1.55">' % (props_node, fmt(INFO_X)),
        text_xml(indent + 2, 0.26, color="#e8edf2", align="left", box=(INFO_W - 0.1, 2.2)),
        i + "</node>"])


def confirm_button(node, color, color2, indent=2):
    i = " " * indent
    return "\n".join([
        i + '<node name="%s" x="%s" y="-3.35">' % (node, fmt(INFO_X)),
        i + '  <collider type="box" w="3.4" h="0.8"/>',
        sprite_xml([S("round_rect", w=3.4, h=0.8, corner=0.24, fill=color, fill2=color2,
                      outline="#3b2606", outline_width=0.04, shadow=(0, -0.08, 0.18, 0.45)),
                    S("round_rect", y=0.18, w=3.1, h=0.22, corner=0.1, fill="#ffffff",
                      alpha=0.18)], indent + 2, 44, 3.4, 0.8),
        i + '  <node name="Caption">',
        text_xml(indent + 4, 0.36, color="#2a1b05", bold=True, box=(3.2, 0.6), order=47),
        i + "  </node>",
        i + "</node>"])


# The tab icon of each class and its scale.
BUILD_TAB_ICONS = {"Wall_Class": (201, 1.0), "Turret_Class": (222, 1.2),
                   "Gather_Class": (230, 0.85), "Repair_Class": (250, 0.85),
                   "Craft_Class": (252, 0.85)}
CRAFT_TAB_ICONS = {"Weapon_Class": ("assault_rifle", 1.9), "Helmet_Class": ("helmet_3", 2.4),
                   "Body_Armor_Class": ("body_armor_3", 1.9),
                   "Legs_Armor_Class": ("legs_armor_3", 1.9)}


def grid_window(header, panel_colour, tabs, cap_colour, pictures, texts, button):
    """A build or craft window: the panel, a tab, cap and grid per class
    ((name, y, icon shapes, icon scale, {cell: shapes})), the pictures, the
    frame, the three texts and the confirm button."""
    out = header + [
        "<prefab>",
        '  <collider type="box" w="%s" h="%s"/>' % (fmt(PANEL_W), fmt(PANEL_H)),
        sprite_xml(panel_sprite(panel_colour), 2, 40, PANEL_W, PANEL_H),
        '  <node name="Grid_Slots">',
        sprite_xml(grid_slots(), 4, 41, 5, 8),
        "  </node>"]
    for name, y, icon, k, cells in tabs:
        out.append(tab_xml(name, y, icon, k))
        out.append(cap_xml(name, y, cap_colour))
        out.append(class_panel_xml(name, cells, None))
    out.append(pictures_xml(pictures))
    out.append(frame_and_corners(cap_colour))
    out.append(info_texts(*texts))
    out.append(confirm_button(*button))
    out.append("</prefab>")
    return "\n".join(out) + "\n"


def build_window():
    class_names, grids = window_tables()
    tabs = [(name, y, BUILDINGS[BUILD_TAB_ICONS[name][0]], BUILD_TAB_ICONS[name][1] * 2,
             {p: BUILDINGS[t] for p, t in grids[name].items()})
            for name, y in tab_rows(class_names["build"])]
    return grid_window(
        ["<!-- The build window (generated by make_windows.py): five class tabs, a",
         "     5 x 8 grid per class, the chosen building's picture and texts, and the",
         "     place button. Window units: the game scales it by 80 under the HUD. -->"],
        "#3a8fa0", tabs, "#49edff", sorted(BUILDINGS.items()),
        ("Building_Name", "Building_Description", "Building_Properties"),
        ("Place_Building_Button", "#49edff", "#1f8fa6"))


def craft_window():
    class_names, grids = window_tables()
    item_types = craft_item_types()
    tabs = [(name, y, ITEMS[CRAFT_TAB_ICONS[name][0]], CRAFT_TAB_ICONS[name][1],
             {p: [scaled(s, 1.15) for s in ITEMS[item_types[t]]] for p, t in grids[name].items()})
            for name, y in tab_rows(class_names["craft"])]
    return grid_window(
        ["<!-- The craft window (generated by make_windows.py): weapon and armour",
         "     tabs, a 5 x 8 grid per class, the chosen item's picture and stats, and",
         "     the craft button. Window units: the game scales it by 80 under the HUD. -->"],
        "#c9b46a", tabs, "#fffdc4", [(t, ITEMS[n]) for t, n in sorted(item_types.items())],
        ("Item_Name", "Item_Description", "Item_Properties"),
        ("Craft_Item_Button", "#f2b134", "#c9811c"))


# The inventory window: the worn slots on the left, the 6 x 3 grid at the
# top right, the description below it.
SLOTS = [("Weapon_Slot_Left", -4.55, 1.55, "weapon"), ("Weapon_Slot_Right", -1.95, 1.55, "weapon"),
         ("Helmet_Slot", -3.25, 2.95, "helmet"), ("Body_Armor_Slot", -3.25, 1.55, "body"),
         ("Legs_Armor_Slot", -3.25, 0.15, "legs"), ("Gloves_Slot", -4.55, 0.15, "gloves"),
         ("Boots_Slot", -3.25, -1.25, "boots")]
GRID_TL = (-0.85, 3.65)
GRID_TR = (5.15, 3.65)


def slot_hint(kind):
    """A faint outline of what goes in a slot."""
    c = "#ffffff"
    if kind == "weapon":
        return [scaled(s, 0.8) for s in weapon("pistol")[:1]]
    if kind == "helmet":
        return [scaled(helmet(0)[0], 0.7)]
    if kind == "body":
        return [scaled(body_armor(0)[0], 0.7)]
    if kind == "legs":
        return [scaled(legs_armor(0)[0], 0.7)]
    if kind == "gloves":
        return [S("round_rect", x=-0.06, w=0.22, h=0.3, corner=0.08, fill=c),
                S("round_rect", x=0.1, y=-0.04, w=0.1, h=0.18, corner=0.05, fill=c)]
    return [S("polygon", points=[(-0.16, 0.2), (0, 0.2), (0, -0.06), (0.2, -0.12), (0.2, -0.2),
                                 (-0.16, -0.2)], fill=c)]


def inventory_window():
    out = ["<!-- The inventory window (generated by make_windows.py): the seven slots",
           "     of what the hero wields and wears, the 6 x 3 grid of what he carries",
           "     (cells made at run time from GUI/Inventory_Cell), the chosen item's",
           "     description, and the take-off and recycle buttons. -->",
           "<prefab>",
           '  <collider type="box" w="%s" h="%s"/>' % (fmt(PANEL_W), fmt(PANEL_H)),
           sprite_xml([S("round_rect", w=PANEL_W, h=PANEL_H, corner=0.45, fill="#1c2634",
                         fill2="#111821", outline="#6f8fb0", outline_width=0.06,
                         shadow=(0, -0.2, 0.5, 0.6)),
                       S("round_rect", x=-3.25, y=-0.2, w=4.1, h=7.5, corner=0.3,
                         fill="#0d1218", alpha=0.7),
                       S("ellipse", x=-3.25, y=0.8, w=2.2, h=5.2, fill="#2a3a50", alpha=0.35)],
                      2, 40, PANEL_W, PANEL_H)]
    for name, x, y, kind in SLOTS:
        out.append('  <node name="%s" x="%s" y="%s" scale="1.5">' % (name, fmt(x), fmt(y)))
        out.append('    <collider type="box" w="0.76" h="0.76"/>')
        out.append(sprite_xml([S("round_rect", w=0.76, h=0.76, corner=0.12, fill="#2f4058",
                                 fill2="#1e2a3a", outline="#4a6688", outline_width=0.025)],
                              4, 41, 0.76, 0.76))
        out.append('    <node name="Hint">')
        hint = []
        for s in slot_hint(kind):
            s = {k: v for k, v in s.items() if k not in ("shadow", "fill2", "outline",
                                                          "outline_width")}
            hint.append(dict(s, fill="#ffffff", alpha=0.12))
        out.append(sprite_xml(hint, 6, 42, 0.7, 0.7))
        out.append("    </node>")
        out.append("  </node>")
    out += ['  <node name="Grid">',
            '    <node name="Grid_Top_Left" x="%s" y="%s"/>' % (fmt(GRID_TL[0]), fmt(GRID_TL[1])),
            '    <node name="Grid_Top_Right" x="%s" y="%s"/>' % (fmt(GRID_TR[0]), fmt(GRID_TR[1])),
            "  </node>",
            '  <node name="Item_Description_Window" x="2.15" y="-1.75">',
            '    <collider type="box" w="6.3" h="4.1"/>',
            sprite_xml([S("round_rect", w=6.3, h=4.1, corner=0.3, fill="#243246",
                          fill2="#1b2636", outline="#38506e", outline_width=0.04)],
                       4, 41, 6.3, 4.1),
            "  </node>",
            '  <node name="Image_Pos" x="0.1" y="-1.1" scale="0.3"/>',
            '  <node name="Item_Name" x="2.95" y="-0.1">',
            text_xml(4, 0.36, bold=True, box=(4.3, 0.5), shadow=True),
            "  </node>",
            '  <node name="Item_Description" x="2.95" y="-2.05">',
            text_xml(4, 0.3, color="#d9e2ea", align="left", box=(4.3, 3.4)),
            "  </node>",
            '  <node name="Item_Properties" x="2.95" y="-3.5">',
            text_xml(4, 0.3, color="#e8edf2", align="left", box=(4.3, 0.4)),
            "  </node>",
            '  <node name="Selection_Frame" active="false">',
            sprite_xml([S("round_rect", w=1.02, h=1.02, corner=0.16, fill="none",
                          outline="#49edff", outline_width=0.07),
                        S("round_rect", w=1.16, h=1.16, corner=0.22, fill="#49edff", soft=0.12,
                          alpha=0.25)], 4, 48, 1, 1),
            "  </node>"]
    for name, y, color, color2, caption_color in (("Take_off_Button", -2.6, "#9fb0c2", "#56616c",
                                                   "#101820"),
                                                  ("Recycle_Button", -3.45, "#6fd36a", "#2f8a34",
                                                   "#0c2410")):
        out += ['  <node name="%s" x="-3.25" y="%s" active="false">' % (name, fmt(y)),
                '    <collider type="box" w="3.2" h="0.72"/>',
                sprite_xml([S("round_rect", w=3.2, h=0.72, corner=0.22, fill=color, fill2=color2,
                              outline=OUT, outline_width=0.04, shadow=(0, -0.06, 0.14, 0.45)),
                            S("round_rect", y=0.16, w=2.9, h=0.2, corner=0.09, fill="#ffffff",
                              alpha=0.18)], 4, 44, 3.2, 0.72),
                '    <node name="Caption">',
                text_xml(6, 0.32, color=caption_color, bold=True, box=(3.0, 0.5), order=47),
                "    </node>",
                "  </node>"]
    out.append("</prefab>")
    return "\n".join(out) + "\n"


def inventory_cell():
    return "\n".join([
        "<!-- One cell of the inventory grid (window units, scaled 0.63 in the grid). -->",
        "<prefab>",
        '  <collider type="box" w="1.5" h="1.5"/>',
        sprite_xml([S("round_rect", w=1.44, h=1.44, corner=0.22, fill="#2f4058", fill2="#1e2a3a",
                      outline="#4a6688", outline_width=0.04)], 2, 41, 1.5, 1.5),
        "</prefab>"]) + "\n"


def inventory_item():
    return "\n".join([
        "<!-- An item shown in the inventory window: its picture goes under \"Icon\",",
        "     a stack's amount in \"Amount\". -->",
        "<prefab>",
        '  <collider type="box" w="0.76" h="0.76"/>',
        '  <node name="Icon"/>',
        '  <node name="Amount" x="0.36" y="-0.3">',
        text_xml(4, 0.22, bold=True, align="right", shadow=True, order=47),
        "  </node>",
        "</prefab>"]) + "\n"


def use_indicator():
    return "\n".join([
        "<!-- The offer to use or wear the chosen item, laid over a slot: the whole",
        "     slot answers the tap; \"Txt\" is the caption. -->",
        "<prefab>",
        '  <collider type="box" w="0.8" h="0.8"/>',
        sprite_xml([S("round_rect", w=0.8, h=0.8, corner=0.14, fill="none", outline="#6fd36a",
                      outline_width=0.05),
                    S("round_rect", w=0.86, h=0.86, corner=0.18, fill="#6fd36a", soft=0.1,
                      alpha=0.3),
                    # The caption's plate is wider than the slot, so that a
                    # caption large enough to read fits in either language.
                    S("round_rect", y=0.4, w=1.12, h=0.32, corner=0.12, fill="#6fd36a",
                      fill2="#2f8a34", outline=OUT, outline_width=0.02)], 2, 49, 0.8, 0.8),
        '  <node name="Txt" y="0.4">',
        text_xml(4, 0.22, color="#0c2410", bold=True, order=50),
        "  </node>",
        "</prefab>"]) + "\n"


def item_picture(name):
    return "\n".join([
        "<!-- Picture of %s in the windows (generated by make_windows.py). -->" % name,
        "<prefab>",
        sprite_xml(ITEMS[name], 2, 46, 0.76, 0.76, k=0.76),
        "</prefab>"]) + "\n"


def write(rel, text, out_dir=HERE):
    path = os.path.join(out_dir, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(out_dir=HERE):
    write("Build_Window.xml", build_window(), out_dir)
    write("Craft_Window.xml", craft_window(), out_dir)
    write("Inventory_Window.xml", inventory_window(), out_dir)
    write("Inventory_Cell.xml", inventory_cell(), out_dir)
    write("Inventory_item.xml", inventory_item(), out_dir)
    write("Use_Indicator.xml", use_indicator(), out_dir)
    for name in ITEMS:
        write("Items/%s.xml" % name, item_picture(name), out_dir)


if __name__ == "__main__":
    main(*sys.argv[1:2])
