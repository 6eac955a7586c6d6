#!/usr/bin/env python3
"""Writes the prefabs of the aliens (but the slugs), the corpses, the human
buildings with their alien and gray re-tints, the effects, the items and the
tap-move markers.

Everything is drawn top-down facing +x from vector shapes, with shading by
two-colour gradients, dark outlines and soft shadows. Colours live in the
shape fills (alpha included), never in a sprite's tint, because the game
tints whole views (night, burning, fading corpses, ghosts) and a tint
replaces the sprite colour.

Run from anywhere: python3 assets/prefabs/make_art.py
"""
import colorsys
import math
import os
import re

ROOT = os.path.dirname(os.path.abspath(__file__))


def fmt(v):
    s = f"{v:.4f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join(f"{fmt(x)},{fmt(y)}" for x, y in points)


# Round shapes are written as polygons: the software renderer pays per
# triangle, and a 10-gon reads as round at the size views are seen.
ROUND_SIDES = 10


def shape(kind, **a):
    if kind in ("circle", "ellipse") and not a.get("soft"):
        w = a.pop("w", None)
        h = a.pop("h", None)
        r = a.pop("r", None)
        if r is not None:
            w = h = 2 * r
        rot = math.radians(a.pop("rot", None) or 0)
        cx, cy = a.pop("x", 0) or 0, a.pop("y", 0) or 0
        corners = []
        for i in range(ROUND_SIDES):
            t = 2 * math.pi * i / ROUND_SIDES
            px, py = math.cos(t) * w / 2, math.sin(t) * h / 2
            corners.append((cx + px * math.cos(rot) - py * math.sin(rot),
                            cy + px * math.sin(rot) + py * math.cos(rot)))
        return shape("polygon", points=corners, **a)
    if kind == "round_rect":
        # a chamfered box: the corners cut at 45 degrees
        w, h = a.pop("w", 1), a.pop("h", 1)
        c = min(a.pop("corner", None) or min(w, h) * 0.2, w / 2, h / 2)
        cx, cy = a.pop("x", 0) or 0, a.pop("y", 0) or 0
        hw, hh = w / 2, h / 2
        corners = [(hw - c, hh), (hw, hh - c), (hw, -hh + c), (hw - c, -hh), (-hw + c, -hh),
                   (-hw, -hh + c), (-hw, hh - c), (-hw + c, hh)]
        return shape("polygon", points=[(cx + x, cy + y) for x, y in corners], **a)
    if kind == "line":
        # a line becomes one quad per segment (square ends)
        points = a.pop("points")
        width = a.pop("thickness", 0.02)
        fill = a.pop("fill", "#000000")
        quads = []
        for (x1, y1), (x2, y2) in zip(points, points[1:]):
            dx, dy = x2 - x1, y2 - y1
            n = math.hypot(dx, dy) or 1
            ox, oy = -dy / n * width / 2, dx / n * width / 2
            quads.append(shape("polygon", points=[(x1 + ox, y1 + oy), (x2 + ox, y2 + oy),
                                                  (x2 - ox, y2 - oy), (x1 - ox, y1 - oy)], fill=fill))
        return "".join(quads)
    attrs = [f'type="{kind}"']
    for k, v in a.items():
        if v is None:
            continue
        if k == "points":
            attrs.append(f'points="{pts(v)}"')
        elif isinstance(v, bool):
            attrs.append(f'{k}="{"true" if v else "false"}"')
        elif isinstance(v, (int, float)):
            attrs.append(f'{k}="{fmt(v)}"')
        else:
            attrs.append(f'{k}="{v}"')
    return "<shape " + " ".join(attrs) + "/>"


# Busy sprites are drawn once into a texture and then as one picture: the
# software renderer pays per triangle, and a view here has dozens of shapes.
BAKE_FROM_SHAPES = 1


def sprite(shapes, w=1, h=1, order=0, pivot=None, enabled=True):
    head = f'<sprite w="{fmt(w)}" h="{fmt(h)}" order="{order}"'
    if "".join(shapes).count("<shape") >= BAKE_FROM_SHAPES:
        head += ' bake="true"'
    if pivot:
        head += f' pivot="{fmt(pivot[0])} {fmt(pivot[1])}"'
    if not enabled:
        head += ' enabled="false"'
    return head + ">" + "".join(shapes) + "</sprite>"


def node(name, body="", x=0, y=0, rot=0, sx=None, sy=None, active=True):
    a = f'<node name="{name}"'
    if x:
        a += f' x="{fmt(x)}"'
    if y:
        a += f' y="{fmt(y)}"'
    if rot:
        a += f' rot="{fmt(rot)}"'
    if sx is not None:
        a += f' sx="{fmt(sx)}"'
    if sy is not None:
        a += f' sy="{fmt(sy)}"'
    if not active:
        a += ' active="false"'
    return a + ">" + body + "</node>"


def instance(asset, name, x=0, y=0, scale=None):
    a = f'<instance asset="{asset}" name="{name}"'
    if x:
        a += f' x="{fmt(x)}"'
    if y:
        a += f' y="{fmt(y)}"'
    if scale is not None:
        a += f' scale="{fmt(scale)}"'
    return a + "/>"


def track(target, prop, keys):
    ks = "".join(f'<key t="{fmt(t)}" v="{" ".join(fmt(x) for x in v)}"/>' for t, v in keys)
    return f'<track target="{target}" property="{prop}">{ks}</track>'


def state(name, length, tracks, loop=False, next_state=None, on_end=None):
    a = f'<state name="{name}" length="{fmt(length)}"'
    if loop:
        a += ' loop="true"'
    if next_state:
        a += f' next="{next_state}"'
    if on_end:
        a += f' on_end="{on_end}"'
    return a + ">" + "".join(tracks) + "</state>"


def animator(default, states):
    return f'<animator default="{default}">' + "".join(states) + "</animator>"


def write(path, comment, body):
    full = os.path.join(ROOT, path + ".xml")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    text = f"<!-- {comment} -->\n<prefab>\n"
    # one element per line keeps the files diffable
    for line in body:
        text += "  " + line + "\n"
    text += "</prefab>\n"
    with open(full, "w") as f:
        f.write(text)


def shadow(w, h, x=0.02, y=-0.04, order=-5):
    # two hard-edged layers read as a soft shadow at a fraction of the cost
    return node("shadow", sprite([shape("ellipse", w=w, h=h, fill="#00000030"),
                                  shape("ellipse", w=w * 0.8, h=h * 0.8, fill="#00000030")],
                                 w=w, h=h, order=order), x=x, y=y)


def ellipse(w, h, top, bottom, line, x=0, y=0, lw=0.02, sh=False, rot=None):
    return shape("ellipse", x=x, y=y, w=w, h=h, fill=top, fill2=bottom, outline=line,
                 outline_width=lw, rot=rot, shadow="0.015 -0.02 0.04 0.3" if sh else None)


def shine(w, h, x=0, y=0):
    return shape("ellipse", x=x, y=y, w=w, h=h, fill="#ffffff55")


# ----------------------------------------------------------------- aliens --

def unit_states(parts_idle, parts_run, attack, die_tint="0.45 0.42 0.4 1"):
    dt = [float(x) for x in die_tint.split()]
    return animator("Idle", [
        state("Idle", 1.2, parts_idle, loop=True),
        state("Run", 0.4, parts_run, loop=True),
        state("Attack", 0.3, attack, next_state="Idle"),
        state("Die", 0.8, [track("", "scale", [(0, (1, 1)), (0.2, (1.12, 1.2)), (0.8, (1.15, 0.6))]),
                           track("", "color", [(0, (1, 1, 1, 1)), (0.8, dt)])]),
        state("Respawn", 0.5, [track("", "scale", [(0, (0.3, 0.3)), (0.3, (1.1, 1.1)), (0.5, (1, 1))]),
                               track("", "alpha", [(0, (0,)), (0.25, (1,))])], next_state="Idle"),
    ])


RAPTORS = {
    # name: (scale, top, bottom, line, belly, spikes)
    "Alien_02_1": (1.0, "#e0a24a", "#9a5f1e", "#3b230a", "#f3d08c", 0),
    "Alien_02_2": (1.05, "#d2533a", "#8a2417", "#3a0d07", "#f2a186", 3),
    "Alien_02_3": (1.12, "#8e5bd1", "#4c2a86", "#1e0f38", "#c8a8f0", 5),
    "Alien_02_4": (1.2, "#3a3f4a", "#16181d", "#050608", "#d8334a", 7),
}


def raptor(name, scale, top, bottom, line, belly, spikes):
    s = scale
    body = []
    body.append(shadow(0.62 * s, 0.36 * s))
    # tail sweeps behind, legs under the body
    tail = [(-0.1 * s, 0.06 * s), (-0.42 * s, 0.015 * s), (-0.46 * s, 0), (-0.42 * s, -0.015 * s),
            (-0.1 * s, -0.06 * s)]
    body.append(node("Tail", sprite([shape("polygon", points=tail, fill=top, fill2=bottom,
                                           outline=line, outline_width=0.018)], order=1)))
    for side, y in (("L", 0.11), ("R", -0.11)):
        leg = [shape("round_rect", x=0, y=0, w=0.16 * s, h=0.06 * s, corner=0.025 * s, fill=bottom,
                     outline=line, outline_width=0.015),
               shape("polygon", points=[(0.08 * s, 0.03 * s), (0.13 * s, 0.015 * s), (0.08 * s, 0)],
                     fill="#f4ecd8", outline=line, outline_width=0.008),
               shape("polygon", points=[(0.08 * s, 0), (0.13 * s, -0.015 * s), (0.08 * s, -0.03 * s)],
                     fill="#f4ecd8", outline=line, outline_width=0.008)]
        body.append(node("Leg_" + side, sprite(leg, order=2), x=0.02 * s, y=y * s))
    torso = [ellipse(0.36 * s, 0.22 * s, top, bottom, line),
             shape("ellipse", x=-0.02 * s, w=0.22 * s, h=0.09 * s, fill=belly + "88")]
    for i in range(spikes):
        x = (-0.12 + i * 0.045) * s
        torso.append(shape("polygon", points=[(x - 0.02 * s, 0), (x, 0.07 * s), (x + 0.02 * s, 0)],
                           fill="#1b1b1f", outline=line, outline_width=0.006))
    torso.append(shine(0.14 * s, 0.05 * s, -0.03 * s, 0.05 * s))
    body.append(node("Torso", sprite(torso, order=3)))
    for side, y, r in (("L", 0.09, 25), ("R", -0.09, -25)):
        arm = [shape("round_rect", w=0.12 * s, h=0.04 * s, corner=0.018 * s, fill=top, outline=line,
                     outline_width=0.012),
               shape("polygon", points=[(0.06 * s, 0.02 * s), (0.11 * s, 0.0), (0.06 * s, -0.02 * s)],
                     fill="#f4ecd8", outline=line, outline_width=0.008)]
        body.append(node("Claw_" + side, sprite(arm, order=4), x=0.14 * s, y=y * s, rot=r))
    head = [ellipse(0.2 * s, 0.14 * s, top, bottom, line),
            shape("polygon", points=[(0.05 * s, 0.045 * s), (0.15 * s, 0.02 * s), (0.15 * s, -0.02 * s),
                                     (0.05 * s, -0.045 * s)], fill=bottom, outline=line,
                  outline_width=0.014),
            shape("circle", x=0.02 * s, y=0.04 * s, r=0.022 * s, fill="#fff45c", outline=line,
                  outline_width=0.006),
            shape("circle", x=0.02 * s, y=-0.04 * s, r=0.022 * s, fill="#fff45c", outline=line,
                  outline_width=0.006),
            shape("circle", x=0.028 * s, y=0.04 * s, r=0.009 * s, fill="#120a00"),
            shape("circle", x=0.028 * s, y=-0.04 * s, r=0.009 * s, fill="#120a00"),
            shine(0.08 * s, 0.035 * s, -0.02 * s, 0.03 * s)]
    body.append(node("Head", sprite(head, order=5), x=0.2 * s))
    idle = [track("Torso", "scale", [(0, (1, 1)), (0.6, (1.03, 1.05)), (1.2, (1, 1))]),
            track("Tail", "rotation", [(0, (-6,)), (0.6, (6,)), (1.2, (-6,))]),
            track("Head", "offset", [(0, (0, 0)), (0.6, (0.008, 0)), (1.2, (0, 0))])]
    run = [track("Leg_L", "offset", [(0, (0.07, 0)), (0.2, (-0.07, 0)), (0.4, (0.07, 0))]),
           track("Leg_R", "offset", [(0, (-0.07, 0)), (0.2, (0.07, 0)), (0.4, (-0.07, 0))]),
           track("Tail", "rotation", [(0, (-12,)), (0.2, (12,)), (0.4, (-12,))]),
           track("Torso", "rotation", [(0, (4,)), (0.2, (-4,)), (0.4, (4,))])]
    attack = [track("Claw_L", "rotation", [(0, (25,)), (0.1, (-30,)), (0.3, (25,))]),
              track("Claw_R", "rotation", [(0, (-25,)), (0.1, (30,)), (0.3, (-25,))]),
              track("Head", "offset", [(0, (0, 0)), (0.1, (0.07, 0)), (0.3, (0, 0))])]
    body.append(unit_states(idle, run, attack))
    tier = name[-1]
    write("Alien/" + name, f"Raptor, tier {tier}: a fast biped with a tail and two claws; "
          "later tiers are bigger, darker and spikier.", body)


CORROSIDS = {
    "Alien_03_1": (1.0, "#c6f24a", "#5e9a12", "#20380a", "#f6ff9c"),
    "Alien_03_2": (1.2, "#ffb53a", "#b0520c", "#3c1a04", "#fff0a0"),
}


def corrosid(name, s, top, bottom, line, glow):
    body = [shadow(0.46 * s, 0.4 * s)]
    for i, a in enumerate(range(30, 360, 60)):
        r = math.radians(a)
        leg = [shape("line", points=[(0, 0), (0.12 * s, 0.02 * s)], thickness=0.025 * s, fill=line)]
        body.append(node(f"Leg_{i}", sprite(leg, order=1), x=math.cos(r) * 0.1 * s,
                         y=math.sin(r) * 0.1 * s, rot=a))
    body.append(node("Glow", sprite([shape("circle", r=0.22 * s, fill=glow + "55", soft=0.12 * s)],
                                    order=2)))
    sac = [shape("circle", r=0.15 * s, fill=top, fill2=bottom, outline=line, outline_width=0.02,
                 shadow="0.015 -0.02 0.04 0.3"),
           shape("circle", x=-0.04 * s, y=0.03 * s, r=0.035 * s, fill=glow + "cc"),
           shape("circle", x=0.05 * s, y=-0.05 * s, r=0.025 * s, fill=glow + "aa"),
           shape("circle", x=0.03 * s, y=0.06 * s, r=0.018 * s, fill=glow + "aa"),
           shine(0.1 * s, 0.05 * s, -0.03 * s, 0.07 * s)]
    body.append(node("Sac", sprite(sac, order=3)))
    face = [shape("ellipse", w=0.09 * s, h=0.12 * s, fill=bottom, outline=line, outline_width=0.012),
            shape("circle", x=0.02 * s, y=0.03 * s, r=0.014 * s, fill="#ff3b1f"),
            shape("circle", x=0.02 * s, y=-0.03 * s, r=0.014 * s, fill="#ff3b1f")]
    body.append(node("Face", sprite(face, order=4), x=0.14 * s))
    idle = [track("Sac", "scale", [(0, (1, 1)), (0.6, (1.08, 1.08)), (1.2, (1, 1))]),
            track("Glow", "scale", [(0, (0.9, 0.9)), (0.6, (1.15, 1.15)), (1.2, (0.9, 0.9))])]
    run = [track("Sac", "offset", [(0, (0, 0.01)), (0.2, (0, -0.01)), (0.4, (0, 0.01))])] + [
        track(f"Leg_{i}", "rotation", [(0, (-15 if i % 2 else 15,)), (0.2, (15 if i % 2 else -15,)),
                                        (0.4, (-15 if i % 2 else 15,))]) for i in range(6)]
    attack = [track("Sac", "scale", [(0, (1, 1)), (0.15, (1.4, 1.4)), (0.3, (1, 1))]),
              track("Glow", "scale", [(0, (1, 1)), (0.15, (1.8, 1.8)), (0.3, (1, 1))])]
    body.append(unit_states(idle, run, attack, die_tint="0.6 0.65 0.4 1"))
    write("Alien/" + name, "Corrosid: a walking acid sac that bursts on its target; it glows "
          "and swells as it comes.", body)


ARACHNIDS = {
    "Alien_05_1": (1.0, "#5fa39a", "#245048", "#0c1f1c", "#c8fff2"),
    "Alien_05_2": (1.25, "#5a6fd6", "#26307a", "#0c1030", "#d0d8ff"),
    "Alien_05_3": (2.1, "#b8323a", "#4c0c12", "#160306", "#ffd24a"),
}


def arachnid(name, s, top, bottom, line, eye):
    body = [shadow(0.7 * s, 0.6 * s)]
    angles = [40, 70, 110, 140]
    i = 0
    for side in (1, -1):
        for a in angles:
            r = math.radians(a * side)
            knee = (math.cos(r) * 0.2 * s, math.sin(r) * 0.2 * s)
            foot = (math.cos(r) * 0.33 * s + 0.04 * s, math.sin(r) * 0.36 * s)
            leg = [shape("line", points=[(0, 0), knee, foot], thickness=0.03 * s, fill=bottom),
                   shape("circle", x=knee[0], y=knee[1], r=0.02 * s, fill=top, outline=line,
                         outline_width=0.008)]
            body.append(node(f"Leg_{i}", sprite(leg, order=1)))
            i += 1
    abdomen = [ellipse(0.3 * s, 0.26 * s, top, bottom, line),
               shape("ellipse", x=-0.03 * s, w=0.16 * s, h=0.05 * s, fill=eye + "55"),
               shape("ellipse", x=-0.06 * s, y=0.06 * s, w=0.05 * s, h=0.03 * s, fill=eye + "44"),
               shape("ellipse", x=-0.06 * s, y=-0.06 * s, w=0.05 * s, h=0.03 * s, fill=eye + "44"),
               shine(0.1 * s, 0.05 * s, -0.05 * s, 0.07 * s)]
    body.append(node("Abdomen", sprite(abdomen, order=2), x=-0.13 * s))
    thorax = [ellipse(0.2 * s, 0.18 * s, top, bottom, line)]
    for dx, dy in ((0.06, 0.035), (0.06, -0.035), (0.075, 0.012), (0.075, -0.012)):
        thorax.append(shape("circle", x=dx * s, y=dy * s, r=0.013 * s, fill=eye))
    body.append(node("Thorax", sprite(thorax, order=3), x=0.06 * s))
    for side, y in (("L", 0.04), ("R", -0.04)):
        fang = [shape("polygon", points=[(0, 0.015 * s), (0.07 * s, 0), (0, -0.015 * s)], fill="#20140a",
                      outline=line, outline_width=0.006)]
        body.append(node("Fang_" + side, sprite(fang, order=4), x=0.15 * s, y=y * s))
    idle = [track("Abdomen", "scale", [(0, (1, 1)), (0.6, (1.04, 1.06)), (1.2, (1, 1))])]
    run = [track(f"Leg_{k}", "rotation",
                 [(0, (8 if k % 2 else -8,)), (0.2, (-8 if k % 2 else 8,)), (0.4, (8 if k % 2 else -8,))])
           for k in range(8)]
    attack = [track("Thorax", "offset", [(0, (0, 0)), (0.1, (0.05 * s, 0)), (0.3, (0, 0))]),
              track("Fang_L", "rotation", [(0, (20,)), (0.1, (-25,)), (0.3, (0,))]),
              track("Fang_R", "rotation", [(0, (-20,)), (0.1, (25,)), (0.3, (0,))])]
    body.append(unit_states(idle, run, attack))
    write("Alien/" + name, "Arachnid: eight legs, a striped abdomen and a cluster of eyes; "
          "the third is a huge crimson brood mother.", body)


NYCHTERIDS = {
    "Alien_08_1": (1.0, "#6d4a8a", "#2e1a40", "#0f0716", "#ff5ad2"),
    "Alien_08_2": (1.3, "#3a4a6a", "#141c2e", "#05070c", "#5affd6"),
}


def nychterid(name, s, top, bottom, line, eye):
    body = [shadow(0.5 * s, 0.3 * s, x=0.08, y=-0.12)]
    for side in (1, -1):
        wing = [shape("polygon", points=[(0.02 * s, 0), (0.06 * s, 0.34 * side * s), (-0.04 * s, 0.3 * side * s),
                                         (-0.06 * s, 0.18 * side * s), (-0.12 * s, 0.2 * side * s),
                                         (-0.1 * s, 0.06 * side * s)],
                      fill=top + "dd", fill2=bottom + "dd", outline=line, outline_width=0.014),
                shape("line", points=[(0.01 * s, 0.02 * side * s), (0.05 * s, 0.32 * side * s)],
                      thickness=0.012 * s, fill=line)]
        body.append(node("Wing_" + ("L" if side > 0 else "R"), sprite(wing, order=1)))
    trunk = [ellipse(0.22 * s, 0.12 * s, top, bottom, line),
             shape("circle", x=0.08 * s, y=0.025 * s, r=0.014 * s, fill=eye),
             shape("circle", x=0.08 * s, y=-0.025 * s, r=0.014 * s, fill=eye),
             shape("polygon", points=[(0.06 * s, 0.05 * s), (0.09 * s, 0.09 * s), (0.1 * s, 0.04 * s)],
                   fill=bottom, outline=line, outline_width=0.008),
             shape("polygon", points=[(0.06 * s, -0.05 * s), (0.09 * s, -0.09 * s), (0.1 * s, -0.04 * s)],
                   fill=bottom, outline=line, outline_width=0.008)]
    body.append(node("Trunk", sprite(trunk, order=2)))
    flap = lambda k: [track("Wing_L", "scale", [(0, (1, 1)), (k / 2, (1, 0.45)), (k, (1, 1))]),
                      track("Wing_R", "scale", [(0, (1, 1)), (k / 2, (1, 0.45)), (k, (1, 1))])]
    idle = flap(1.2) + [track("Trunk", "offset", [(0, (0, 0)), (0.6, (0, 0.015)), (1.2, (0, 0))])]
    run = flap(0.4)
    attack = [track("Trunk", "offset", [(0, (0, 0)), (0.1, (0.06, 0)), (0.3, (0, 0))])]
    body.append(unit_states(idle, run, attack))
    write("Alien/" + name, "Nychterid: a night flyer with leathery wings and glowing eyes.", body)


# ---------------------------------------------------------------- corpses --

# Every alien type and the hero: the race folder, the blood colour, the body
# colours and the body size (half a length) of its remains.
CORPSES = {
    "Alien/Alien_01_1": ("#7ad13a", "#6aa43a", "#2b4a14", 0.17),
    "Alien/Alien_01_2": ("#7ad13a", "#a89a42", "#4a3a14", 0.2),
    "Alien/Alien_01_3": ("#7ad13a", "#a86a3a", "#4a2a14", 0.23),
    "Alien/Alien_01_4": ("#7ad13a", "#8a5aa4", "#301a44", 0.26),
    "Alien/Alien_01_5": ("#7ad13a", "#5a7ab4", "#1a2a50", 0.3),
    "Alien/Alien_02_1": ("#b02a1a", "#c08a40", "#5a3a10", 0.24),
    "Alien/Alien_02_2": ("#b02a1a", "#b04a32", "#501810", 0.25),
    "Alien/Alien_02_3": ("#b02a1a", "#7a52b0", "#361a60", 0.27),
    "Alien/Alien_02_4": ("#b02a1a", "#3a3f4a", "#101216", 0.29),
    "Alien/Alien_03_1": ("#d8ff3a", "#9ac23a", "#3a5012", 0.16),
    "Alien/Alien_03_2": ("#ffcf3a", "#d08a2a", "#5a2a08", 0.19),
    "Alien/Alien_05_1": ("#3ac2d8", "#4a8a82", "#1a3a36", 0.28),
    "Alien/Alien_05_2": ("#3a8ad8", "#4a5ab4", "#1a2050", 0.35),
    "Alien/Alien_05_3": ("#3ad8a8", "#9a2a30", "#3a0a0e", 0.6),
    "Alien/Alien_08_1": ("#c23ab0", "#5a3a72", "#20102c", 0.2),
    "Alien/Alien_08_2": ("#3ad8b0", "#34425e", "#10141e", 0.26),
    "Human/Hero": ("#a01818", "#4a6d9c", "#1e2e48", 0.22),
}


def splat(r, colour, seed, n=9):
    """A ragged pool: a centre blob and drops around it."""
    out = [shape("ellipse", w=2 * r, h=1.6 * r, fill=colour)]
    for i in range(n):
        a = (seed * 37 + i * 360 / n + (i * i * 13) % 40) % 360
        d = r * (0.7 + ((seed + i * 7) % 5) * 0.12)
        rr = r * (0.18 + ((seed * 3 + i) % 4) * 0.07)
        out.append(shape("circle", x=math.cos(math.radians(a)) * d, y=math.sin(math.radians(a)) * d * 0.85,
                         r=rr, fill=colour))
    return out


def corpses(asset, blood, top, bottom, r):
    name = asset.split("/")[-1]
    folder = asset.split("/")[0]
    # the dead view: the living view itself, collapsing (the game plays "Die")
    write(f"{folder}/{name}_Dead", f"{name} at the moment of death: its own view, which the game "
          "makes play Die; a second later the corpse stages replace it.",
          [instance("Hero" if asset == "Human/Hero" else asset, "Body")])
    seed = sum(map(ord, name))
    # stage 1: the remains in a fresh pool
    remains = splat(r * 1.1, blood + "cc", seed) + [
        shape("ellipse", x=-0.1 * r, w=1.5 * r, h=0.9 * r, fill=top, fill2=bottom, outline="#0a0a0a",
              outline_width=0.015, rot=18),
        shape("ellipse", x=0.55 * r, y=0.15 * r, w=0.6 * r, h=0.45 * r, fill=bottom, outline="#0a0a0a",
              outline_width=0.012),
        shape("line", points=[(-0.3 * r, -0.4 * r), (-0.7 * r, -0.8 * r)], thickness=0.1 * r, fill=bottom),
        shape("line", points=[(0.1 * r, 0.35 * r), (0.3 * r, 0.85 * r)], thickness=0.1 * r, fill=bottom),
        shape("ellipse", x=-0.2 * r, y=0.15 * r, w=0.5 * r, h=0.18 * r, fill="#ffffff33")]
    write(f"{folder}/{name}_Corpse_1", f"{name}'s remains in a fresh pool; fades first.",
          [sprite(remains, w=2 * r, h=2 * r, order=-40)])
    # stage 2: the stain with a few scraps
    stain = splat(r * 1.2, blood + "99", seed + 1, 11) + [
        shape("ellipse", x=0.2 * r, y=-0.1 * r, w=0.35 * r, h=0.22 * r, fill=bottom + "cc", rot=40),
        shape("ellipse", x=-0.4 * r, y=0.25 * r, w=0.25 * r, h=0.16 * r, fill=bottom + "cc", rot=-20)]
    write(f"{folder}/{name}_Corpse_2", f"The stain {name} leaves, with a few scraps.",
          [sprite(stain, w=2 * r, h=2 * r, order=-41)])
    # stage 3: a faint dried mark
    mark = splat(r * 1.3, blood + "44", seed + 2, 7)
    write(f"{folder}/{name}_Corpse_3", f"The last faint mark of {name}.",
          [sprite(mark, w=2 * r, h=2 * r, order=-42)])


# -------------------------------------------------------------- buildings --

C = 0.25  # a building's origin is the lower-left corner of its 0.5 cell


def build_frame(size, steel="#9aa3ad"):
    """The scaffold seen while a building goes up."""
    h = size / 2
    sh = []
    sh.append(shape("rect", w=size, h=size, fill="#2a2e3340", outline="#f2b134", outline_width=0.02))
    for a, b in (((-h, -h), (h, h)), ((-h, h), (h, -h))):
        sh.append(shape("line", points=[a, b], thickness=0.018, fill=steel))
    for x, y in ((-h, -h), (-h, h), (h, -h), (h, h)):
        sh.append(shape("circle", x=x, y=y, r=0.03, fill="#f2b134", outline="#3a2a00", outline_width=0.008))
    return sh


def building(path, comment, parts, size=0.46, idle_tracks=None, extra_states=None, cells=True):
    """Parts is the finished look (node strings under "Block"). The
    construction animator holds the scaffold and the block, so that its
    tracks reach both."""
    body = [node("shadow", sprite([shape("rect", w=size, h=size, fill="#00000055", soft=0.06)],
                                  w=size, h=size, order=-6), x=C + 0.03, y=C - 0.04)]
    if cells:
        body.append(node("cells", sprite([shape("rect", w=0.5, h=0.5, fill="#5aff7a33", outline="#5aff7a",
                                                 outline_width=0.012)], w=0.5, h=0.5, order=-7),
                         x=C, y=C, active=False))
    body.append(construction(node("Frame", sprite(build_frame(size), w=size, h=size, order=20), x=C, y=C),
                             node("Block", "".join(parts), x=C, y=C)))
    states = [state("Idle", 2, idle_tracks or [], loop=True)]
    if extra_states:
        states += extra_states
    body.append(animator("Idle", states))
    write(path, comment, body)


def construction(frame, block, block_scale=True):
    # Normalised time is the build progress. The state is long so that the
    # look holds still between the progress updates.
    L = 600
    tracks = [track("Frame", "alpha", [(0, (1,)), (0.9 * L, (0.7,)), (0.999 * L, (0,)), (L, (0,))]),
              track("Block", "alpha", [(0, (0.3,)), (0.5 * L, (0.65,)), (0.999 * L, (0.9,)), (L, (1,))])]
    if block_scale:
        tracks.append(track("Block", "scale", [(0, (0.55, 0.55)), (L, (1, 1))]))
    return node("build_Animator", frame + block + animator("Build", [state("Build", L, tracks)]))


def block_sprite(shapes, size=0.46, order=1):
    return sprite(shapes, w=size, h=size, order=order)


WALLS = {
    "Wall_01": ("#a9a49a", "#6e6a62", "#2a2824", None, "Concrete wall: poured blocks with seams."),
    "Wall_02": ("#8ea2b4", "#4e6072", "#1a232c", "#c8d4de", "Reinforced wall: steel plates over "
                "concrete, riveted."),
    "Wall_03": ("#5a6068", "#2a2e34", "#0c0e10", "#f2b134", "Titanium wall: dark armour with "
                "hazard stripes."),
}


def wall(name, top, bottom, line, trim, comment):
    s = 0.46
    h = s / 2
    sh = [shape("round_rect", w=s, h=s, corner=0.04, fill=top, fill2=bottom, outline=line,
                outline_width=0.025, shadow="0.03 -0.04 0.06 0.4"),
          shape("line", points=[(-h + 0.02, 0), (h - 0.02, 0)], thickness=0.012, fill=line + "88"),
          shape("line", points=[(0, 0), (0, h - 0.02)], thickness=0.012, fill=line + "88"),
          shape("line", points=[(-h / 2, 0), (-h / 2, -h + 0.02)], thickness=0.012, fill=line + "88"),
          shape("line", points=[(h / 2, 0), (h / 2, -h + 0.02)], thickness=0.012, fill=line + "88"),
          shape("rect", y=h - 0.03, w=s - 0.04, h=0.03, fill="#ffffff30")]
    if name == "Wall_02":
        for x in (-h + 0.05, h - 0.05):
            for y in (-h + 0.05, h - 0.05):
                sh.append(shape("circle", x=x, y=y, r=0.018, fill=trim, outline=line, outline_width=0.006))
    if name == "Wall_03":
        for i in range(4):
            x = -h + 0.06 + i * 0.11
            sh.append(shape("polygon", points=[(x, -h + 0.02), (x + 0.05, -h + 0.02), (x + 0.1, -h + 0.08),
                                               (x + 0.05, -h + 0.08)], fill=trim))
        sh.append(shape("round_rect", w=0.18, h=0.18, corner=0.03, fill="#3a4048", outline=line,
                        outline_width=0.012))
    damage = [node("Cracks", sprite([
        shape("line", points=[(-0.15, 0.18), (-0.05, 0.05), (-0.1, -0.08), (0.02, -0.2)],
              thickness=0.014, fill="#0a0a0aaa"),
        shape("line", points=[(0.18, 0.12), (0.07, 0.02), (0.12, -0.12)], thickness=0.012,
              fill="#0a0a0aaa"),
        shape("circle", x=0.1, y=0.16, r=0.03, fill="#00000055")], w=s, h=s, order=2), active=True)]
    building("Building/Human/" + name, comment,
             [block_sprite(sh)] + [damage_node(damage)],
             extra_states=None)


def damage_node(children):
    """Cracks and soot shown once a building is badly hurt ("Damaged"), gone
    when it is repaired ("Intact")."""
    inner = "".join(children)
    anim = animator("Intact", [
        state("Intact", 1, [track("", "alpha", [(0, (0,)), (1, (0,))])], loop=True),
        state("Damaged", 1, [track("", "alpha", [(0, (1,)), (1, (1,))])], loop=True),
    ])
    return node("damage_Animator", inner + anim)


def generic_damage(s=0.46):
    return damage_node([node("Cracks", sprite([
        shape("line", points=[(-0.15, 0.16), (-0.04, 0.04), (-0.1, -0.1)], thickness=0.014, fill="#0a0a0aaa"),
        shape("line", points=[(0.16, 0.1), (0.06, 0.0), (0.1, -0.14)], thickness=0.012, fill="#0a0a0aaa"),
        shape("circle", x=-0.08, y=-0.12, r=0.05, fill="#00000044", soft=0.03)], w=s, h=s, order=30))])


TURRETS = {
    "Turret_01": ("#7a8a5a", "#3e4a28", "#161c0c", 1, 0.16, "Light turret: one barrel on an olive "
                  "ring mount."),
    "Turret_02": ("#5a6a86", "#283246", "#0c1018", 2, 0.22, "Machine-gun turret: twin barrels on a "
                  "steel-blue mount."),
    "Turret_03": ("#b0643a", "#5a2a12", "#1c0a04", 0, 0.2, "Flame turret: a fuel tank and a wide "
                  "nozzle, scorched orange."),
}


def turret(name, top, bottom, line, barrels, length, comment):
    base = [shape("round_rect", w=0.44, h=0.44, corner=0.08, fill="#6a6e74", fill2="#3a3d42", outline="#15171a",
                  outline_width=0.02, shadow="0.03 -0.04 0.06 0.4"),
            shape("ring", r=0.16, thickness=0.03, fill="#2a2c30"),
            shape("circle", x=-0.16, y=-0.16, r=0.02, fill="#f2b134"),
            shape("circle", x=0.16, y=0.16, r=0.02, fill="#f2b134")]
    head = [shape("circle", r=0.13, fill=top, fill2=bottom, outline=line, outline_width=0.02,
                  shadow="0.02 -0.03 0.05 0.4"),
            shape("circle", x=-0.03, y=0.03, r=0.04, fill="#ffffff33")]
    barrel_nodes = []
    if barrels == 0:
        head.append(shape("round_rect", x=-0.08, w=0.1, h=0.16, corner=0.03, fill="#d8452a", outline=line,
                          outline_width=0.012))
        barrel_nodes.append(node("Barrel", sprite([
            shape("polygon", points=[(0.08, 0.03), (0.08 + length, 0.06), (0.08 + length, -0.06), (0.08, -0.03)],
                  fill="#4a4a4a", fill2="#202020", outline=line, outline_width=0.012)], order=12)))
        flash = [shape("polygon", points=[(0.08 + length, 0.05), (0.5, 0.14), (0.56, 0), (0.5, -0.14),
                                          (0.08 + length, -0.05)], fill="#ffb02acc", fill2="#ff4a10aa"),
                 shape("ellipse", x=0.42, w=0.14, h=0.1, fill="#fff2a0cc")]
    else:
        offs = [0] if barrels == 1 else [0.035, -0.035]
        bs = []
        for o in offs:
            bs.append(shape("round_rect", x=0.08 + length / 2, y=o, w=length, h=0.035, corner=0.01,
                            fill="#3a3d42", fill2="#1a1c1e", outline=line, outline_width=0.01))
            bs.append(shape("rect", x=0.08 + length - 0.01, y=o, w=0.02, h=0.045, fill="#15171a"))
        barrel_nodes.append(node("Barrel", sprite(bs, order=12)))
        tip = 0.08 + length
        flash = [shape("polygon", points=[(tip, 0.02), (tip + 0.12, 0.06), (tip + 0.16, 0), (tip + 0.12, -0.06),
                                          (tip, -0.02)], fill="#ffe07acc", fill2="#ff8a2acc")]
    top_node = node("turret_tower", sprite(head, order=13) + "".join(barrel_nodes) +
                    node("Flash", sprite(flash, order=14, enabled=True), active=True) +
                    animator("Idle", [
                        state("Idle", 1, [track("Flash", "alpha", [(0, (0,)), (1, (0,))])], loop=True),
                        state("Attack", 0.15, [
                            track("Flash", "alpha", [(0, (1,)), (0.08, (0.8,)), (0.15, (0,))]),
                            track("Barrel", "offset", [(0, (-0.03, 0)), (0.15, (0, 0))])], next_state="Idle"),
                    ]))
    building("Building/Human/" + name, comment, [block_sprite(base), top_node, generic_damage()])


def shaft():
    rig = [shape("round_rect", w=0.46, h=0.46, corner=0.06, fill="#7a6a52", fill2="#4a3e2c", outline="#1c160e",
                 outline_width=0.022, shadow="0.03 -0.04 0.06 0.4"),
           shape("rect", w=0.4, h=0.06, fill="#f2b134"),
           shape("rect", w=0.06, h=0.4, fill="#f2b134"),
           shape("circle", r=0.1, fill="#3a3d42", outline="#15171a", outline_width=0.015)]
    drill = [shape("polygon", points=[(0, 0.09), (0.03, 0.03), (0.09, 0), (0.03, -0.03), (0, -0.09),
                                      (-0.03, -0.03), (-0.09, 0), (-0.03, 0.03)],
                   fill="#c8d0d8", fill2="#6a7078", outline="#20242a", outline_width=0.01),
             shape("circle", r=0.025, fill="#20242a")]
    ore = [shape("polygon", points=[(-0.17, 0.12), (-0.13, 0.2), (-0.09, 0.12)], fill="#bfe3ff",
                 fill2="#4f86b8", outline="#1b3550", outline_width=0.008),
           shape("polygon", points=[(0.12, -0.2), (0.16, -0.12), (0.2, -0.2)], fill="#bfe3ff",
                 fill2="#4f86b8", outline="#1b3550", outline_width=0.008)]
    parts = [block_sprite(rig), node("Drill", sprite(drill, order=3)), node("1", sprite(ore, order=4)),
             generic_damage()]
    # "1" keeps its colour when the shaft runs dry; the rest rusts.
    building("Building/Human/Shaft", "Mining shaft over a metal deposit: a rig with a turning "
             "drill; it stops and rusts when the deposit runs dry.", parts,
             extra_states=[state("Drill", 0.6, [track("build_Animator/Block/Drill", "rotation",
                                                      [(0, (0,)), (0.6, (-360,))])], loop=True)])


def floor():
    s = 0.5
    tiles = [shape("rect", w=s, h=s, fill="#5a5f66", fill2="#464a50", outline="#2a2d31", outline_width=0.01),
             shape("line", points=[(-0.25, 0), (0.25, 0)], thickness=0.006, fill="#2a2d31"),
             shape("line", points=[(0, -0.25), (0, 0.25)], thickness=0.006, fill="#2a2d31"),
             shape("circle", x=-0.2, y=-0.2, r=0.01, fill="#8a9098"),
             shape("circle", x=0.2, y=0.2, r=0.01, fill="#8a9098"),
             shape("circle", x=-0.2, y=0.2, r=0.01, fill="#8a9098"),
             shape("circle", x=0.2, y=-0.2, r=0.01, fill="#8a9098")]
    body = [node("cells", sprite([shape("rect", w=0.5, h=0.5, fill="#5aff7a33", outline="#5aff7a",
                                         outline_width=0.012)], w=0.5, h=0.5, order=-7), x=C, y=C,
                 active=False),
            construction(node("Frame", sprite([shape("rect", w=s, h=s, fill="#2a2e3388", outline="#f2b134",
                                              outline_width=0.015)], w=s, h=s, order=-28), x=C, y=C),
                         node("Block", sprite(tiles, w=s, h=s, order=-30), x=C, y=C), block_scale=False)]
    body.append(animator("Idle", [state("Idle", 1, [], loop=True)]))
    write("Building/Human/Floor_01", "Floor plate: riveted steel tiles that buildings stand on.", body)


def repair_tower():
    base = [shape("circle", r=0.21, fill="#5a7a5a", fill2="#2e4a2e", outline="#0e1a0e", outline_width=0.02,
                  shadow="0.03 -0.04 0.06 0.4"),
            shape("ring", r=0.15, thickness=0.025, fill="#f2b134"),
            shape("circle", r=0.07, fill="#d8e0d8", fill2="#8a988a", outline="#0e1a0e", outline_width=0.012),
            shape("polygon", points=[(-0.025, 0.01), (-0.01, 0.01), (-0.01, 0.025), (0.01, 0.025), (0.01, 0.01),
                                     (0.025, 0.01), (0.025, -0.01), (0.01, -0.01), (0.01, -0.025),
                                     (-0.01, -0.025), (-0.01, -0.01), (-0.025, -0.01)], fill="#2aa84a")]
    body_parts = [block_sprite(base), generic_damage()]
    # hand and cord live at the tower's root: the game moves them in the world
    cord = node("cord", sprite([shape("rect", w=1, h=0.06, fill="#2a2c30", outline="#f2b134",
                                      outline_width=0.01)], w=1, h=0.06, order=25, pivot=(1, 0.5)),
                x=C, y=C, sx=0.3333, active=False)
    hand = node("hand", sprite([shape("circle", r=0.05, fill="#c8d0d8", fill2="#6a7078", outline="#20242a",
                                      outline_width=0.01),
                                shape("polygon", points=[(0.03, 0.03), (0.09, 0.04), (0.06, 0.0)], fill="#6a7078"),
                                shape("polygon", points=[(0.03, -0.03), (0.09, -0.04), (0.06, 0.0)],
                                      fill="#6a7078")], order=26) +
                node("welding_sparkles", sprite([shape("circle", x=0.09, r=0.03, fill="#fff2a0cc", soft=0.02),
                                                 shape("circle", x=0.11, y=0.03, r=0.01, fill="#ffd04a"),
                                                 shape("circle", x=0.12, y=-0.02, r=0.008, fill="#ffd04a")],
                                                order=27)) +
                animator("Weld", [state("Weld", 0.2, [track("welding_sparkles", "scale",
                                                              [(0, (0.6, 0.6)), (0.1, (1.3, 1.3)), (0.2, (0.6, 0.6))])],
                                        loop=True)]),
                x=C, y=C, active=False)
    s = 0.46
    body = [node("shadow", sprite([shape("circle", r=0.23, fill="#00000055", soft=0.06)], w=s, h=s, order=-6),
                 x=C + 0.03, y=C - 0.04),
            node("cells", sprite([shape("rect", w=0.5, h=0.5, fill="#5aff7a33", outline="#5aff7a",
                                         outline_width=0.012)], w=0.5, h=0.5, order=-7), x=C, y=C, active=False),
            construction(node("Frame", sprite(build_frame(s), w=s, h=s, order=20), x=C, y=C),
                         node("Block", "".join(body_parts), x=C, y=C)), cord, hand]
    body.append(animator("Idle", [state("Idle", 1, [], loop=True)]))
    write("Building/Human/Repair_Tower", "Repair tower: a green cross dome that sends a welding "
          "hand on a cord to the buildings it mends.", body)


def food_synth():
    sh = [shape("round_rect", w=0.46, h=0.46, corner=0.06, fill="#d8dce0", fill2="#8a9096", outline="#22262a",
                outline_width=0.022, shadow="0.03 -0.04 0.06 0.4"),
          shape("circle", x=-0.08, y=0.06, r=0.1, fill="#e86a3a", fill2="#a83a1a", outline="#22262a",
                outline_width=0.012),
          shape("circle", x=-0.11, y=0.09, r=0.03, fill="#ffffff66"),
          shape("round_rect", x=0.12, y=0.08, w=0.1, h=0.2, corner=0.02, fill="#3a3e44"),
          shape("circle", x=0.12, y=0.13, r=0.02, fill="#5aff7a"),
          shape("circle", x=0.12, y=0.06, r=0.02, fill="#ffd04a"),
          shape("rect", y=-0.15, w=0.38, h=0.06, fill="#3a3e44"),
          shape("ellipse", x=-0.06, y=-0.15, w=0.08, h=0.04, fill="#c85a3a")]
    steam = node("Steam", sprite([shape("circle", x=-0.08, y=0.22, r=0.05, fill="#ffffff55", soft=0.04),
                                  shape("circle", x=-0.03, y=0.28, r=0.04, fill="#ffffff44", soft=0.03)],
                                 order=3))
    building("Building/Human/Food_Synthesizer", "Food synthesizer: a white kitchen unit with a "
             "cooking dome and a steaming vent.", [block_sprite(sh), steam, generic_damage()],
             idle_tracks=[track("build_Animator/Block/Steam", "offset", [(0, (0, 0)), (2, (0, 0.06))]),
                          track("build_Animator/Block/Steam", "scale", [(0, (0.8, 0.8)), (2, (1.3, 1.3))])])


def constructor():
    sh = [shape("round_rect", w=0.46, h=0.46, corner=0.06, fill="#4a5a7a", fill2="#26304a", outline="#0c1020",
                outline_width=0.022, shadow="0.03 -0.04 0.06 0.4"),
          shape("rect", w=0.3, h=0.3, fill="#1a2030", outline="#5ad8ff", outline_width=0.012),
          shape("line", points=[(-0.15, 0.15), (0.15, -0.15)], thickness=0.01, fill="#5ad8ff66"),
          shape("line", points=[(-0.15, -0.15), (0.15, 0.15)], thickness=0.01, fill="#5ad8ff66"),
          shape("circle", x=-0.19, y=0.19, r=0.018, fill="#f2b134"),
          shape("circle", x=0.19, y=-0.19, r=0.018, fill="#f2b134")]
    arm = node("Arm", sprite([shape("round_rect", x=0.06, w=0.14, h=0.04, corner=0.015, fill="#c8d0d8",
                                    fill2="#6a7078", outline="#20242a", outline_width=0.008),
                              shape("circle", r=0.035, fill="#f2b134", outline="#3a2a00", outline_width=0.008),
                              shape("circle", x=0.14, r=0.02, fill="#5ad8ff")], order=3))
    building("Building/Human/Constructor_1", "Constructor: a blue workshop with a holo table and "
             "a robotic arm.", [block_sprite(sh), arm, generic_damage()],
             idle_tracks=[track("build_Animator/Block/Arm", "rotation", [(0, (0,)), (1, (40,)), (2, (0,))])])


def shards(n, comment, count, size):
    sh = []
    for i in range(count):
        a = i * 360 / count + (i * 47) % 30
        d = size * (0.3 + (i * 13 % 7) / 10)
        x, y = math.cos(math.radians(a)) * d, math.sin(math.radians(a)) * d
        k = 0.04 + (i % 3) * 0.02
        sh.append(shape("polygon", points=[(x - k, y - k * 0.6), (x + k * 0.8, y - k * 0.3), (x + k * 0.2, y + k)],
                        fill="#7a7e84", fill2="#3a3d42", outline="#15171a", outline_width=0.008))
    sh.insert(0, shape("ellipse", w=size * 1.6, h=size * 1.3, fill="#1a1a1a66", soft=0.05))
    write(f"Building/Human/Dead_Building_Shards_{n}", comment, [
        sprite(sh, w=size, h=size, order=-35),
        animator("Lie", [state("Lie", 12, [track("", "alpha", [(0, (1,)), (8, (1,)), (12, (0,))])],
                               on_end="destroy")])])


# ---------------------------------------------------------------- effects --

# The other races' building sets are the human set re-tinted: every colour
# of a file goes through the race's map, so shapes, animation and names stay
# the same and the three sets read as one family. Aliens build in glossy
# violet and acid green, the grays in cold desaturated steel.
def alien_tint(h, l, s):
    # steel blues and greys turn violet, warm accents turn acid green
    if s < 0.12 or 0.5 < h < 0.72:
        return (0.78 + (h - 0.6) * 0.3) % 1.0, l * 0.92, min(1.0, s * 1.3 + 0.18)
    return (h + 0.22) % 1.0, l, min(1.0, s * 1.1)


def gray_tint(h, l, s):
    return 0.58, min(1.0, l * 0.95 + 0.03), s * 0.18


RACE_TINTS = {"Alien": alien_tint, "Gray": gray_tint}
HEX = re.compile(r"#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?")


def retint_hex(match, tint):
    rgb = match.group(1)
    r, g, b = (int(rgb[i:i + 2], 16) / 255 for i in (0, 2, 4))
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    h, l, s = tint(h, l, s)
    r, g, b = colorsys.hls_to_rgb(h, l, s)
    out = "#" + "".join("%02x" % round(max(0.0, min(1.0, c)) * 255) for c in (r, g, b))
    return out + (match.group(2) or "")


def race_building_sets():
    human = os.path.join(ROOT, "Building", "Human")
    for race, tint in RACE_TINTS.items():
        for name in sorted(os.listdir(human)):
            if not name.endswith(".xml"):
                continue
            with open(os.path.join(human, name)) as f:
                text = f.read()
            comment_end = text.index("-->")
            text = text[:comment_end].rstrip() + f" ({race.lower()} set) " + text[comment_end:]
            text = text.replace("Building/Human/", f"Building/{race}/")
            text = HEX.sub(lambda m: retint_hex(m, tint), text)
            out = os.path.join(ROOT, "Building", race)
            os.makedirs(out, exist_ok=True)
            with open(os.path.join(out, name), "w") as f:
                f.write(text)


def effect(name, comment, body):
    write("Effects/" + name, comment, body)


def effects():
    # Drawn for a unit of radius 1 / 1.2: the game scales the effect by 1.2
    # times the burning unit's radius, so the flames always wrap the body.
    # Every piece is convex: a blob at the base and tongues licking up.
    def tongue(x, w, h, fill, fill2):
        return shape("polygon", points=[(x - w, -0.35), (x - w * 0.5, h * 0.45), (x, h), (x + w * 0.5, h * 0.45),
                                        (x + w, -0.35)], fill=fill, fill2=fill2)
    tongues = [shape("ellipse", y=-0.3, w=1.25, h=0.55, fill="#ff5a14bb", fill2="#ff2a0a99"),
               tongue(-0.42, 0.26, 0.45, "#ffb02ecc", "#ff3a0acc"),
               tongue(0.4, 0.24, 0.55, "#ffb02ecc", "#ff3a0acc"),
               tongue(-0.05, 0.36, 0.85, "#ffc83acc", "#ff4a0acc"),
               tongue(-0.02, 0.22, 0.5, "#ffe27add", "#ff9a1add"),
               shape("ellipse", y=-0.22, w=0.5, h=0.28, fill="#fff6c8cc")]
    effect("Burn", "Flames on a burning unit: Start flickers, End dies down, End_Destroy dies "
           "down and removes itself (on a corpse).", [
               node("Flames", sprite(tongues, w=2, h=2, order=40)),
               node("Glow", sprite([shape("circle", r=1.0, fill="#ff6a1a66", soft=0.6)], w=2.2, h=2.2,
                                   order=39)),
               animator("Start", [
                   state("Start", 0.3, [track("Flames", "scale", [(0, (1, 1)), (0.15, (1.15, 1.3)), (0.3, (1, 1))]),
                                        track("Flames", "alpha", [(0, (1,)), (0.3, (1,))]),
                                        track("Glow", "alpha", [(0, (0.8,)), (0.15, (1,)), (0.3, (0.8,))])],
                         loop=True),
                   state("End", 0.5, [track("Flames", "alpha", [(0, (1,)), (0.5, (0,))]),
                                      track("Glow", "alpha", [(0, (1,)), (0.5, (0,))])]),
                   state("End_Destroy", 1, [track("Flames", "alpha", [(0, (1,)), (1, (0,))]),
                                            track("Glow", "alpha", [(0, (1,)), (1, (0,))])], on_end="destroy"),
               ])])
    effect("Splatter", "A splash of alien blood where a shot hits; it dries and goes.", [
        sprite(splat(0.08, "#7ad13acc", 5, 7) + [shape("ellipse", x=0.12, w=0.12, h=0.03, fill="#7ad13aaa")],
               w=0.3, h=0.3, order=-20),
        animator("Hit", [state("Hit", 3, [track("", "scale", [(0, (0.4, 0.4)), (0.1, (1, 1)), (3, (1, 1))]),
                                          track("", "alpha", [(0, (1,)), (2, (1,)), (3, (0,))])],
                               on_end="destroy")])])
    effect("Acid_Explosion", "An acid sac bursting: a green-yellow flash and spray.", [
        node("Flash", sprite([shape("circle", r=0.5, fill="#e8ff5acc", soft=0.3)], order=45)),
        node("Spray", sprite(splat(0.3, "#b8f03acc", 9, 12), w=1, h=1, order=44)),
        animator("Burst", [state("Burst", 0.8, [
            track("Flash", "scale", [(0, (0.2, 0.2)), (0.2, (1.2, 1.2)), (0.8, (1.4, 1.4))]),
            track("Flash", "alpha", [(0, (1,)), (0.8, (0,))]),
            track("Spray", "scale", [(0, (0.3, 0.3)), (0.3, (1, 1))]),
            track("Spray", "alpha", [(0, (1,)), (0.5, (1,)), (0.8, (0,))])], on_end="destroy")])])
    effect("Tech_Explosion", "A building blowing up: fireball, smoke ring and sparks.", [
        node("Fire", sprite([shape("circle", r=0.45, fill="#ffb02add", fill2="#ff3a0add", soft=0.25),
                             shape("circle", r=0.2, fill="#fff2a0ee", soft=0.1)], order=46)),
        node("Smoke", sprite([shape("ring", r=0.55, thickness=0.18, fill="#3a3a3a99")], order=45)),
        animator("Boom", [state("Boom", 0.9, [
            track("Fire", "scale", [(0, (0.2, 0.2)), (0.25, (1, 1)), (0.9, (1.2, 1.2))]),
            track("Fire", "alpha", [(0, (1,)), (0.9, (0,))]),
            track("Smoke", "scale", [(0, (0.3, 0.3)), (0.9, (1.5, 1.5))]),
            track("Smoke", "alpha", [(0, (0.8,)), (0.9, (0,))])], on_end="destroy")])])
    for name, length, comment in (("Dust", 1.6, "A slow cloud of dust where the ground opens."),
                                  ("Dust_fast", 0.7, "A quick puff of dust where a building falls.")):
        puffs = [shape("circle", x=x, y=y, r=r, fill="#b8a88acc", soft=r * 0.6)
                 for x, y, r in ((0, 0, 0.3), (0.25, 0.1, 0.2), (-0.22, 0.12, 0.22), (0.05, -0.24, 0.2),
                                 (-0.15, -0.18, 0.16))]
        effect(name, comment, [
            sprite(puffs, order=42),
            animator("Puff", [state("Puff", length, [
                track("", "scale", [(0, (0.4, 0.4)), (length, (1.4, 1.4))]),
                track("", "alpha", [(0, (0.9,)), (length, (0,))])], on_end="destroy")])])
    skull = [shape("circle", y=0.05, r=0.3, fill="#f0ece0", fill2="#b8b2a0", outline="#2a2620", outline_width=0.03),
             shape("round_rect", y=-0.22, w=0.3, h=0.16, corner=0.05, fill="#e0dccc", outline="#2a2620",
                   outline_width=0.03),
             shape("ellipse", x=-0.11, y=0.05, w=0.14, h=0.16, fill="#1a1612"),
             shape("ellipse", x=0.11, y=0.05, w=0.14, h=0.16, fill="#1a1612"),
             shape("polygon", points=[(0, -0.04), (-0.04, -0.1), (0.04, -0.1)], fill="#1a1612")]
    effect("Death_Skull", "A skull rising where the hero fell.", [
        sprite(skull, order=60),
        animator("Rise", [state("Rise", 2.5, [
            track("", "offset", [(0, (0, 0)), (2.5, (0, 0.8))]),
            track("", "scale", [(0, (0.3, 0.3)), (0.3, (1, 1))]),
            track("", "alpha", [(0, (1,)), (1.8, (1,)), (2.5, (0,))])], on_end="destroy")])])
    hole = [shape("ellipse", w=1.2, h=1.0, fill="#2a1e14", fill2="#120c08", outline="#4a3a28",
                  outline_width=0.06),
            shape("ellipse", w=0.8, h=0.66, fill="#050302"),
            shape("ellipse", x=0.1, y=-0.05, w=0.3, h=0.2, fill="#8aff3a33", soft=0.1)]
    rim = [shape("polygon", points=[(-0.62, 0.05), (-0.5, 0.2), (-0.45, -0.05)], fill="#5a4a36"),
           shape("polygon", points=[(0.55, -0.1), (0.66, 0.06), (0.48, 0.12)], fill="#5a4a36"),
           shape("polygon", points=[(0.05, 0.5), (0.18, 0.56), (0.12, 0.42)], fill="#5a4a36")]
    effect("Hole", "An alien hole in the ground with a faint glow; Hole_End closes it.", [
        sprite(hole + rim, w=1.2, h=1.2, order=-25),
        animator("Open", [
            state("Open", 0.6, [track("", "scale", [(0, (0.1, 0.1)), (0.6, (1, 1))])], next_state="Breathe"),
            state("Breathe", 2, [track("", "scale", [(0, (1, 1)), (1, (1.04, 1.04)), (2, (1, 1))])], loop=True),
            state("Hole_End", 1.2, [track("", "scale", [(0, (1, 1)), (1.2, (0.05, 0.05))]),
                                    track("", "alpha", [(0, (1,)), (1.2, (0,))])], on_end="destroy"),
        ])])
    # the game fades and sizes the tracer; it spans 1 unit per 1.74 of its x scale
    effect("Shot_Track_Gun", "A tracer line from the muzzle to the hit.", [
        sprite([shape("rect", w=0.575, h=0.2, fill="#fff6c8"), shape("rect", w=0.575, h=0.08, fill="#ffffff")],
               w=0.575, h=0.2, order=50, pivot=(0, 0.5))])


# ------------------------------------------------------------------ items --

WEAPONS = {
    # name: (length, colour, accent, barrels)
    "pistol": (0.16, "#3a3d42", "#8a9098", 1),
    "automatic_pistol": (0.18, "#2a3a4a", "#5ad8ff", 1),
    "short_shotgun": (0.2, "#5a3a22", "#8a9098", 2),
    "shotgun": (0.28, "#5a3a22", "#c8a06a", 2),
    "submachine_gun": (0.24, "#2a2c30", "#f2b134", 1),
    "automatic_shotgun": (0.3, "#3a2a22", "#d8452a", 2),
    "assault_rifle": (0.34, "#3a4a2a", "#8aa85a", 1),
    "grenade_launcher": (0.3, "#4a5a3a", "#f2b134", 3),
    "flamethrower": (0.32, "#8a3a1a", "#ff8a2a", 4),
    "rocket_launcher": (0.38, "#3a4a3a", "#d8452a", 5),
}


def weapon_shapes(length, colour, accent, kind):
    line = "#101214"
    sh = [shape("round_rect", x=length * 0.35, w=length * 0.7, h=0.05, corner=0.015, fill=colour, fill2="#15171a",
                outline=line, outline_width=0.01)]
    if kind == 2:  # twin barrels
        sh.append(shape("rect", x=length * 0.75, y=0.012, w=length * 0.5, h=0.018, fill="#202226"))
        sh.append(shape("rect", x=length * 0.75, y=-0.012, w=length * 0.5, h=0.018, fill="#202226"))
    elif kind == 3:  # fat tube
        sh.append(shape("round_rect", x=length * 0.7, w=length * 0.55, h=0.07, corner=0.02, fill="#2a3020",
                        outline=line, outline_width=0.01))
    elif kind == 4:  # tank and nozzle
        sh.append(shape("circle", x=length * 0.2, y=0.04, r=0.04, fill=accent, outline=line, outline_width=0.01))
        sh.append(shape("polygon", points=[(length * 0.7, 0.02), (length, 0.04), (length, -0.04), (length * 0.7, -0.02)],
                        fill="#4a4a4a"))
    elif kind == 5:  # launcher tube
        sh.append(shape("round_rect", x=length * 0.55, w=length * 0.9, h=0.08, corner=0.03, fill=colour,
                        outline=line, outline_width=0.012))
        sh.append(shape("polygon", points=[(length, 0.03), (length + 0.05, 0), (length, -0.03)], fill=accent))
    else:
        sh.append(shape("rect", x=length * 0.8, w=length * 0.45, h=0.022, fill="#202226"))
    sh.append(shape("rect", x=length * 0.3, w=0.03, h=0.055, fill=accent))
    return sh


ARMOUR_COLOURS = ["#7a8a5a", "#5a7aa4", "#8a5ab0", "#c8a03a", "#d8452a"]


def items():
    # ground items, drawn a little larger than on the hero so they read on the map
    write("Items/meat", "A piece of alien meat lying on the ground.", [
        instance("Shared/Soft_Shadow", "shadow", 0.01, -0.02, 0.4),
        sprite([shape("ellipse", w=0.18, h=0.12, fill="#d0584a", fill2="#8a2a22", outline="#3a0e0a",
                      outline_width=0.012, rot=20),
                shape("ellipse", x=0.05, y=0.01, w=0.06, h=0.04, fill="#f0d0b0"),
                shape("ellipse", x=-0.03, y=0.03, w=0.06, h=0.02, fill="#ffffff44")], w=0.2, h=0.2, order=3),
        animator("Idle", [state("Idle", 1.4, [track("", "offset", [(0, (0, 0)), (0.7, (0, 0.015)), (1.4, (0, 0))])],
                                loop=True)])])
    write("Items/iron", "A lump of metal lying on the ground.", [
        instance("Shared/Soft_Shadow", "shadow", 0.01, -0.02, 0.4),
        sprite([shape("polygon", points=[(-0.08, -0.05), (-0.05, 0.06), (0.04, 0.08), (0.09, -0.01), (0.03, -0.07)],
                      fill="#b8c8d8", fill2="#5a6a7a", outline="#1a2430", outline_width=0.012),
                shape("polygon", points=[(-0.03, 0.02), (0.0, 0.06), (0.03, 0.01)], fill="#ffffff66")],
               w=0.2, h=0.2, order=3)])
    for name, (length, colour, accent, kind) in WEAPONS.items():
        shapes_ = weapon_shapes(length, colour, accent, kind)
        write("Items/Top/" + name, f"The {name.replace('_', ' ')} as held in the hand, barrel to +x.",
              [sprite(shapes_, w=length, h=0.1, order=8)])
        write("Items/" + name, f"A {name.replace('_', ' ')} lying on the ground.", [
            instance("Shared/Soft_Shadow", "shadow", 0.01, -0.02, 0.5),
            node("Gun", sprite([shape("circle", x=length / 2, r=length * 0.55, fill="#ffe07a33", soft=0.05)] +
                               shapes_, w=length, h=0.1, order=3), x=-length / 2, rot=25)])
    for tier in range(1, 6):
        c = ARMOUR_COLOURS[tier - 1]
        helm = [shape("circle", r=0.125, fill=c, fill2="#1a1c20", outline="#0a0a0c", outline_width=0.018),
                shape("round_rect", x=0.07, w=0.06, h=0.17, corner=0.025, fill="#5fd8ff", fill2="#2a8fc4"),
                shape("ellipse", x=-0.03, y=0.04, w=0.08, h=0.05, fill="#ffffff55")]
        if tier >= 3:
            helm.append(shape("rect", x=-0.04, w=0.14, h=0.02, fill="#f2b134"))
        if tier == 5:
            helm.append(shape("polygon", points=[(-0.12, 0.0), (-0.2, 0.04), (-0.2, -0.04)], fill="#d8452a"))
        write(f"Items/Top/helmet_{tier}", f"Helmet, tier {tier}, worn on the hero's head.",
              [sprite(helm, w=0.26, h=0.26, order=9)])
        vest = [shape("round_rect", w=0.3, h=0.46, corner=0.1, fill=c, fill2="#1a1c20", outline="#0a0a0c",
                      outline_width=0.02),
                shape("round_rect", x=0.03, w=0.14, h=0.28, corner=0.04, fill="#ffffff22")]
        for i in range(tier):
            vest.append(shape("rect", x=-0.08 + i * 0.04, w=0.02, h=0.36, fill="#00000033"))
        write(f"Items/Top/body_armor_{tier}", f"Body armour, tier {tier}, worn over the torso.",
              [sprite(vest, w=0.3, h=0.46, order=5)])
        write(f"Items/Top/body_armor_{tier}_shoulder", f"Shoulder plate of body armour {tier}.",
              [sprite([shape("ellipse", w=0.2, h=0.16, fill=c, fill2="#1a1c20", outline="#0a0a0c",
                             outline_width=0.016),
                       shape("ellipse", x=-0.02, y=0.03, w=0.08, h=0.04, fill="#ffffff44")], w=0.2, h=0.16, order=6)])
        write(f"Items/Top/body_armor_{tier}_hand", f"Forearm guard of body armour {tier}.",
              [sprite([shape("round_rect", w=0.1, h=0.07, corner=0.02, fill=c, fill2="#1a1c20",
                             outline="#0a0a0c", outline_width=0.012)], w=0.1, h=0.07, order=7)])
        write(f"Items/Top/legs_armor_{tier}", f"Leg armour, tier {tier} (not drawn on the hero from above).",
              [sprite([shape("round_rect", y=0.11, w=0.15, h=0.08, corner=0.03, fill=c, outline="#0a0a0c",
                             outline_width=0.012),
                       shape("round_rect", y=-0.11, w=0.15, h=0.08, corner=0.03, fill=c, outline="#0a0a0c",
                             outline_width=0.012)], w=0.2, h=0.3, order=2)])
        for kind, shapes_ in (("helmet", helm), ("body_armor", vest)):
            write(f"Items/{kind}_{tier}", f"{kind.replace('_', ' ').capitalize()} {tier} lying on the ground.", [
                instance("Shared/Soft_Shadow", "shadow", 0.01, -0.02, 0.5),
                node("Piece", sprite(shapes_, w=0.3, h=0.46, order=3), sx=0.6, sy=0.6)])
        write(f"Items/legs_armor_{tier}", f"Leg armour {tier} lying on the ground.", [
            instance("Shared/Soft_Shadow", "shadow", 0.01, -0.02, 0.5),
            sprite([shape("round_rect", x=-0.05, w=0.08, h=0.2, corner=0.03, fill=c, outline="#0a0a0c",
                          outline_width=0.012),
                    shape("round_rect", x=0.05, w=0.08, h=0.2, corner=0.03, fill=c, outline="#0a0a0c",
                          outline_width=0.012)], w=0.2, h=0.22, order=3)])


def gui():
    write("GUI/Tap_Move_Circle/Tap_Move_Circle", "The ring that spreads where the player taps to move.", [
        sprite([shape("ring", r=0.3, thickness=0.04, fill="#7fd8ffdd")], w=0.6, h=0.6, order=55),
        animator("Tap_Circle_Start", [state("Tap_Circle_Start", 0.5, [
            track("", "scale", [(0, (0.2, 0.2)), (0.5, (1.2, 1.2))]),
            track("", "alpha", [(0, (1,)), (0.5, (0,))])])])])
    write("GUI/Tap_Move_Circle/Move_Point", "The marker on the point the hero walks to.", [
        sprite([shape("circle", r=0.06, fill="#7fd8ffee", outline="#0a3a50", outline_width=0.012),
                shape("ring", r=0.12, thickness=0.02, fill="#7fd8ff88")], w=0.24, h=0.24, order=-10),
        animator("Move_Point_Start", [state("Move_Point_Start", 1, [
            track("", "scale", [(0, (0.8, 0.8)), (0.5, (1.1, 1.1)), (1, (0.8, 0.8))])], loop=True)])])


def main():
    for name, args in RAPTORS.items():
        raptor(name, *args)
    for name, args in CORROSIDS.items():
        corrosid(name, *args)
    for name, args in ARACHNIDS.items():
        arachnid(name, *args)
    for name, args in NYCHTERIDS.items():
        nychterid(name, *args)
    for asset, args in CORPSES.items():
        corpses(asset, *args)
    for name, args in WALLS.items():
        wall(name, *args)
    for name, args in TURRETS.items():
        turret(name, *args)
    shaft()
    floor()
    repair_tower()
    food_synth()
    constructor()
    shards(1, "Wreckage of a finished building: twisted plates that fade away.", 9, 0.5)
    shards(2, "Wreckage of a building that was still going up: a few scattered beams.", 5, 0.35)
    race_building_sets()
    effects()
    items()
    gui()


if __name__ == "__main__":
    main()
