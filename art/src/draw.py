#!/usr/bin/env python3
"""Writes the SVG source of every picture layer of Vorn's scene into this folder.

Every layer is drawn in the scene's own design coordinates (560 x 420, x right, y
down) and its SVG's viewBox is the layer's layout rectangle from ../art.json, so a
layer lines up with the panel by construction. Parts that appear in more than one
layer (the bell, the lamp, the back of the ring, the mic's head, the stick's head)
come from the same drawing functions, so they match pixel for pixel.

Style: dark warm outlines with a heavier edge on the shadow side, flat fills with
one shade and one highlight, light from the upper left.
"""

import json
import math
import os

HERE = os.path.dirname (os.path.abspath (__file__))
LAYOUT = json.load (open (os.path.join (HERE, "..", "art.json")))["layout"]

# ---------------------------------------------------------------- palette
INK = "#1a1412"
ARENA = "#1f1d1b"
ARENA_2 = "#26221f"
CANVAS = "#e9dcc4"
CANVAS_SHADE = "#cdbb9c"
CANVAS_HI = "#f7efe0"
SHELL = "#8e2a25"
SHELL_SHADE = "#6b1e1a"
SHELL_HI = "#b3453b"
CHROME = "#c9ccd1"
CHROME_SHADE = "#8a9098"
CHROME_HI = "#f4f6f8"
BRASS = "#c8962e"
BRASS_SHADE = "#946a1c"
BRASS_HI = "#f0c860"
MIC = "#a9adb3"
MIC_SHADE = "#7d828a"
MIC_HI = "#dfe2e6"
GRILLE = "#3a3d42"
GRILLE_HI = "#6d737b"
WOOD = "#e3c08a"
WOOD_SHADE = "#bf9459"
WOOD_HI = "#f5deb2"
RED = "#d8342c"
RED_SHADE = "#a02520"
RED_HI = "#f2735f"
BLUE = "#2f6fb5"
BLUE_SHADE = "#214f85"
BLUE_HI = "#6a9fdb"
CREAM = "#f2e9dc"
LAMP = "#ff2a2a"
LAMP_CORE = "#ffe6dc"
LAMP_OFF = "#5a1714"
ACCENT = "#ff7a3d"
YELLOW = "#ffd23a"
CABLE = "#2b2a2e"
CABLE_HI = "#5d5c63"


def n (v):
    s = "%.2f" % v
    s = s.rstrip ("0").rstrip (".")
    return "0" if s in ("-0", "") else s


def pt (p):
    return n (p[0]) + "," + n (p[1])


# ---------------------------------------------------------------- paths

def smooth (points, closed=True, k=1.0):
    """Catmull-Rom spline through the points as cubic Bezier segments."""
    m = len (points)
    if m < 3:
        return "M" + " L".join (pt (p) for p in points)
    d = "M" + pt (points[0])
    last = m if closed else m - 1
    for i in range (last):
        p0 = points[(i - 1) % m] if (closed or i > 0) else points[i]
        p1 = points[i % m]
        p2 = points[(i + 1) % m]
        p3 = points[(i + 2) % m] if (closed or i + 2 < m) else points[(i + 1) % m]
        c1 = (p1[0] + (p2[0] - p0[0]) * k / 6, p1[1] + (p2[1] - p0[1]) * k / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) * k / 6, p2[1] - (p3[1] - p1[1]) * k / 6)
        d += " C" + pt (c1) + " " + pt (c2) + " " + pt (p2)
    return d + ("Z" if closed else "")


def poly (points, closed=True):
    return "M" + " L".join (pt (p) for p in points) + ("Z" if closed else "")


def ellipse (cx, cy, rx, ry):
    return ("M%s,%s A%s,%s 0 1,0 %s,%s A%s,%s 0 1,0 %s,%s Z"
            % (n (cx - rx), n (cy), n (rx), n (ry), n (cx + rx), n (cy), n (rx), n (ry), n (cx - rx), n (cy)))


def circle (cx, cy, r):
    return ellipse (cx, cy, r, r)


def polar (c, r, deg):
    """Point at radius r from c, deg measured clockwise from straight up."""
    a = math.radians (deg)
    return (c[0] + r * math.sin (a), c[1] - r * math.cos (a))


def lerp (a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


# ---------------------------------------------------------------- document

class Doc:
    """Collects the markup of one SVG; ids stay unique inside it."""

    def __init__ (self):
        self.defs = []
        self.body = []
        self.count = 0

    def uid (self, stem):
        self.count += 1
        return "%s%d" % (stem, self.count)

    def add (self, markup):
        self.body.append (markup)

    def clip (self, d, transform=None):
        cid = self.uid ("c")
        t = ' transform="%s"' % transform if transform else ""
        self.defs.append ('<clipPath id="%s"><path d="%s"%s/></clipPath>' % (cid, d, t))
        return cid

    def svg (self, rect):
        x, y, w, h = rect
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="%s %s %s %s">\n'
                '<defs>%s</defs>\n%s\n</svg>\n'
                % (n (w), n (h), n (x), n (y), n (w), n (h), "\n".join (self.defs), "\n".join (self.body)))


def fill (d, colour, opacity=None, transform=None, rule=None):
    o = ' fill-opacity="%s"' % n (opacity) if opacity is not None else ""
    t = ' transform="%s"' % transform if transform else ""
    r = ' fill-rule="%s"' % rule if rule else ""
    return '<path d="%s" fill="%s"%s%s%s/>' % (d, colour, o, t, r)


def stroke (d, colour, width, opacity=None, cap="round", transform=None, dash=None):
    o = ' stroke-opacity="%s"' % n (opacity) if opacity is not None else ""
    t = ' transform="%s"' % transform if transform else ""
    da = ' stroke-dasharray="%s"' % dash if dash else ""
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="%s" stroke-linejoin="round"%s%s%s/>'
            % (d, colour, n (width), cap, o, t, da))


def shape (doc, d, base, shade=None, hi=None, shade_off=(2.4, 2.4), inner=(), lw=1.8,
           weight=(0.7, 0.9), transform=None, rule=None, outline=INK):
    """One cartoon shape: a heavier ink edge on the shadow side, a flat base, a shade
    crescent towards the lower right, a highlight and details clipped to the shape,
    then the outline."""
    t = ' transform="%s"' % transform if transform else ""
    r = ' fill-rule="%s"' % rule if rule else ""
    out = ["<g%s>" % t]
    if weight and outline:
        out.append ('<path d="%s" fill="%s" transform="translate(%s,%s)"%s/>' % (d, outline, n (weight[0]), n (weight[1]), r))
    clipped = []
    if shade:
        clipped.append (fill (d, base, transform="translate(%s,%s)" % (n (-shade_off[0]), n (-shade_off[1])), rule=rule))
    if hi:
        clipped.extend (hi if isinstance (hi, (list, tuple)) else [hi])
    clipped.extend (inner)
    out.append ('<path d="%s" fill="%s"%s/>' % (d, shade if shade else base, r))
    if clipped:
        cid = doc.uid ("c")
        doc.defs.append ('<clipPath id="%s"><path d="%s"%s/></clipPath>' % (cid, d, ' clip-rule="%s"' % rule if rule else ""))
        out.append ('<g clip-path="url(#%s)">%s</g>' % (cid, "".join (clipped)))
    if outline and lw > 0:
        out.append ('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linejoin="round"%s/>' % (d, outline, n (lw), r))
    out.append ("</g>")
    return "".join (out)


def tube (d, colour, width, hi=None, edge=1.6, ink=INK):
    """A stroked tube (rope, cable, arm): ink edge, colour, a thin highlight."""
    out = stroke (d, ink, width + 2 * edge)
    out += stroke (d, colour, width)
    if hi:
        out += stroke (d, hi, max (0.9, width * 0.28), transform="translate(-%s,-%s)" % (n (width * 0.18), n (width * 0.22)))
    return out


# ---------------------------------------------------------------- geometry of the scene

CX = 281.5               # the drum's axis
HEAD_CY, HEAD_RX, HEAD_RY = 206.0, 226.0, 44.0
HOOP_RX, HOOP_RY = 232.0, 47.0
HOOP_DEPTH = 9.0
SHELL_RX = 229.0
BOTTOM_CY = 345.0

BELL_PIVOT = (LAYOUT["bellPivot"][0], LAYOUT["bellPivot"][1])
BELL_ANGLE = LAYOUT["bellAngle"][0]
LAMP_C = (LAYOUT["lampCentre"][0], LAYOUT["lampCentre"][1])
SPRAY_FROM = (LAYOUT["sprayFrom"][0], LAYOUT["sprayFrom"][1])


def ellipse_y (cx, cy, rx, ry, x, lower=True):
    u = max (0.0, 1.0 - ((x - cx) / rx) ** 2)
    return cy + (ry if lower else -ry) * math.sqrt (u)


def half_ellipse (cx, cy, rx, ry, lower=True, steps=48):
    pts = []
    for i in range (steps + 1):
        a = math.pi * i / steps
        x = cx - rx * math.cos (a)
        y = cy + (1 if lower else -1) * ry * math.sin (a)
        pts.append ((x, y))
    return pts


# Ring posts: front posts on the hoop at the left and right, back posts on the far hoop.
FRONT_POST_X = (84.0, 479.0)
FRONT_POST_FOOT = 236.0
FRONT_POST_TOP = 133.0
FRONT_ROPE_Y = (150.0, 178.0, 206.0)
BACK_POST_X = (150.0, 413.0)
BACK_POST_FOOT = 171.0
BACK_POST_TOP = 82.0
BACK_ROPE_Y = (98.0, 122.0, 146.0)
ROPE_COLOURS = ((RED, RED_HI), (CANVAS, "#ffffff"), (BLUE, BLUE_HI))


def rope_path (x0, y0, x1, y1, sag):
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2 + sag * 2
    return "M%s Q%s %s" % (pt ((x0, y0)), pt ((mx, my)), pt ((x1, y1)))


# ---------------------------------------------------------------- arena and drum (panel)

def arena (doc):
    doc.add (fill (poly ([(0, 0), (560, 0), (560, 420), (0, 420)]), ARENA))
    # tiers of empty seats in the crowd band, fading into the dark at the top
    # (quiet, low-contrast bands, so that the crowd over them reads as people and not as holes)
    for i, y in enumerate ((24, 46, 68, 90)):
        c = (ARENA_2, ARENA_2, "#292421", "#2b2623")[i]
        doc.add (fill (poly ([(0, y), (560, y), (560, y + 18), (0, y + 18)]), c))
        doc.add (fill (poly ([(0, y + 18), (560, y + 18), (560, y + 19.5), (0, y + 19.5)]), "#1c1a18"))
    # the lighting truss under the roof, with a few warm lamps
    doc.add (fill (poly ([(0, 5), (560, 5), (560, 11), (0, 11)]), "#141211"))
    for x in range (8, 560, 22):
        doc.add (stroke ("M%s,5 L%s,11" % (n (x), n (x + 11)), "#2b2724", 1.2))
    for x in (70, 190, 370, 490):
        doc.add (shape (doc, smooth ([(x - 9, 9), (x + 9, 9), (x + 7, 17), (x - 7, 17)], k=0.4), "#3a3430",
                        shade="#2b2622", shade_off=(1.5, 1.5), lw=1.2, weight=None))
        doc.add (fill (ellipse (x, 17, 6, 2.2), "#ffe9b0"))
    # a floor around the drum, lit by the ring lights
    doc.add (fill (poly ([(0, 113), (560, 113), (560, 420), (0, 420)]), "#1b1917"))
    doc.add (fill (ellipse (CX, 400, 300, 26), "#141210"))


def drum_shell (doc):
    top_y = HEAD_CY + HOOP_DEPTH
    left, right = CX - SHELL_RX, CX + SHELL_RX
    upper = [(x, ellipse_y (CX, top_y, SHELL_RX, HOOP_RY, x)) for x, _ in half_ellipse (CX, top_y, SHELL_RX, HOOP_RY)]
    lower = [(x, ellipse_y (CX, BOTTOM_CY, SHELL_RX, HOOP_RY, x)) for x, _ in half_ellipse (CX, BOTTOM_CY, SHELL_RX, HOOP_RY)]
    body = poly ([(left, top_y)] + upper + [(right, BOTTOM_CY)] + list (reversed (lower)))
    hi = [fill (poly ([(104, 200), (136, 200), (130, 420), (98, 420)]), SHELL_HI, opacity=0.55),
          fill (poly ([(141, 200), (149, 200), (143, 420), (135, 420)]), SHELL_HI, opacity=0.4),
          fill (poly ([(420, 200), (520, 200), (520, 420), (440, 420)]), SHELL_SHADE, opacity=0.9),
          fill (poly ([(40, 200), (78, 200), (70, 420), (40, 420)]), SHELL_SHADE, opacity=0.7)]
    # a sparkle finish: a few fine flecks
    for i in range (70):
        x = 60 + (i * 97.31) % 440
        y = 232 + (i * 53.77) % 150
        if ellipse_y (CX, top_y, SHELL_RX, HOOP_RY, x) + 4 < y < ellipse_y (CX, BOTTOM_CY, SHELL_RX, HOOP_RY, x) - 3:
            hi.append (fill (circle (x, y, 0.7 + (i % 3) * 0.25), "#d9675a", opacity=0.55))
    doc.add (shape (doc, body, SHELL, hi=hi, lw=2.0))
    # the shell's shadow under the top hoop
    doc.add (fill (poly (upper + [(right, top_y + 5)] + [(x, y + 5) for x, y in reversed (upper)]), SHELL_SHADE, opacity=0.85))


def hoop (doc, cy):
    """The front wall of a chrome hoop, seen from slightly above."""
    outer_lower = half_ellipse (CX, cy, HOOP_RX, HOOP_RY)
    wall = poly (outer_lower + [(x, y + HOOP_DEPTH) for x, y in reversed (outer_lower)])
    hi = stroke (smooth ([(x, y + 2.6) for x, y in outer_lower[6:-6]], closed=False), CHROME_HI, 1.6)
    doc.add (shape (doc, wall, CHROME, shade=CHROME_SHADE, shade_off=(0, 2.6), hi=hi, lw=1.6))


def lug_x_positions ():
    return [CX + SHELL_RX * math.cos (math.radians (a)) for a in (27, 63, 99, 135, 171)]


def lugs (doc):
    top_y = HEAD_CY + HOOP_DEPTH
    for i, x in enumerate (lug_x_positions ()):
        width = 11.0 * max (0.45, math.sin (math.radians ((27, 63, 99, 135, 171)[i])))
        yt = ellipse_y (CX, top_y, SHELL_RX, HOOP_RY, x) + 22
        yb = ellipse_y (CX, BOTTOM_CY, SHELL_RX, HOOP_RY, x) - 22
        # tension rods from the hoops into the lug
        hoop_bottom = ellipse_y (CX, HEAD_CY, HOOP_RX, HOOP_RY, x) + HOOP_DEPTH
        hoop2_top = ellipse_y (CX, BOTTOM_CY, HOOP_RX, HOOP_RY, x)
        for y0, y1 in ((hoop_bottom - 1, yt + 2), (yb - 2, hoop2_top + 1)):
            doc.add (tube ("M%s L%s" % (pt ((x, y0)), pt ((x, y1))), CHROME, 2.2, edge=1.0))
        # the claw hooks on the hoops
        for y in (hoop_bottom - 3, hoop2_top + 3):
            doc.add (shape (doc, smooth ([(x - width * 0.45, y - 3), (x + width * 0.45, y - 3), (x + width * 0.4, y + 3), (x - width * 0.4, y + 3)], k=0.4),
                            CHROME, shade=CHROME_SHADE, shade_off=(0.8, 1.2), lw=1.1, weight=None))
        body = smooth ([(x - width / 2, yt + 6), (x, yt), (x + width / 2, yt + 6), (x + width / 2, yb - 6), (x, yb), (x - width / 2, yb - 6)], k=0.55)
        hi = stroke ("M%s L%s" % (pt ((x - width * 0.18, yt + 6)), pt ((x - width * 0.18, yb - 6))), CHROME_HI, max (1.2, width * 0.22))
        doc.add (shape (doc, body, CHROME, shade=CHROME_SHADE, shade_off=(width * 0.3, 1.5), hi=hi, lw=1.5))


def strainer (doc):
    """The snare's throw-off lever on the right of the shell."""
    x, y = 438.0, 300.0
    plate = smooth ([(x - 7, y - 16), (x + 7, y - 16), (x + 8, y + 16), (x - 8, y + 16)], k=0.35)
    doc.add (shape (doc, plate, CHROME, shade=CHROME_SHADE, shade_off=(2, 2), lw=1.5))
    doc.add (tube ("M%s Q%s %s" % (pt ((x, y - 10)), pt ((x + 10, y - 24)), pt ((x + 20, y - 20))), CHROME, 3.2, hi=CHROME_HI, edge=1.1))
    doc.add (shape (doc, circle (x + 20, y - 20, 3.2), "#222", lw=1.0, weight=None))
    doc.add (shape (doc, circle (x, y + 7, 3.4), CHROME_HI, lw=1.0, weight=None))


def lettering (doc):
    """The drum maker's name painted on the shell, following its curve."""
    letters = [
        "M0,-22 L8,0 L16,-22",
        ellipse (8, -11, 8, 11),
        "M0,0 L0,-22 L8,-22 C15.5,-22 15.5,-11 8,-11 L0,-11 M7,-11 L15,0",
        "M0,0 L0,-22 L15,0 L15,-22",
    ]
    x0, base = 294.0, 332.0
    top_y = HEAD_CY + HOOP_DEPTH
    placed = []
    for i, d in enumerate (letters):
        x = x0 + i * 22.0
        mid = x + 7.4
        # the shell's horizontals dip towards the front: follow the hoop's curve
        dy = ellipse_y (CX, top_y, SHELL_RX, HOOP_RY, mid) - ellipse_y (CX, top_y, SHELL_RX, HOOP_RY, CX)
        slope = (ellipse_y (CX, top_y, SHELL_RX, HOOP_RY, mid + 1) - ellipse_y (CX, top_y, SHELL_RX, HOOP_RY, mid - 1)) / 2
        placed.append ((d, "translate(%s) rotate(%s) skewX(-8) scale(0.92)" % (pt ((x, base + dy)), n (math.degrees (math.atan (slope))))))
    for d, tf in placed:
        doc.add (stroke (d, INK, 8.6, transform="translate(0.8,1) " + tf))
    for d, tf in placed:
        doc.add (stroke (d, INK, 8.0, transform=tf))
    for d, tf in placed:
        doc.add (stroke (d, CREAM, 4.6, transform=tf))
    for d, tf in placed:
        doc.add (stroke (d, "#ffffff", 1.2, opacity=0.55, transform="translate(-0.9,-0.9) " + tf))


def drum_head (doc):
    head = ellipse (CX, HEAD_CY, HEAD_RX, HEAD_RY)
    hoop_top = ellipse (CX, HEAD_CY, HOOP_RX, HOOP_RY)
    # hoop's top surface: the ring between the outer ellipse and the head
    doc.add (shape (doc, hoop_top + " " + head, CHROME, rule="evenodd", lw=1.6,
                    hi=stroke (smooth ([(x, y - 1.5) for x, y in half_ellipse (CX, HEAD_CY, HOOP_RX - 2, HOOP_RY - 1.5, lower=False)[4:-4]], closed=False), CHROME_HI, 1.4)))
    hi = [fill (ellipse (CX - 30, HEAD_CY - 6, 150, 26), CANVAS_HI, opacity=0.9),
          fill (ellipse (CX + 20, HEAD_CY + 40, 250, 22), CANVAS_SHADE, opacity=0.8),
          # the ring canvas' border line near the hoop
          stroke (ellipse (CX, HEAD_CY, HEAD_RX - 12, HEAD_RY - 5), CANVAS_SHADE, 1.4, opacity=0.9),
          # stick marks in the middle of the head
          fill (ellipse (CX + 8, HEAD_CY + 2, 16, 4), "#b9a88a", opacity=0.55),
          fill (ellipse (CX - 12, HEAD_CY - 3, 9, 2.4), "#b9a88a", opacity=0.45),
          fill (ellipse (CX + 30, HEAD_CY + 9, 7, 2), "#b9a88a", opacity=0.45)]
    doc.add (shape (doc, head, CANVAS, shade=CANVAS_SHADE, shade_off=(0, -3), hi=hi, lw=1.6, weight=None))
    # the fighters' shadows on the canvas
    doc.add (fill (ellipse (206, 239, 40, 6.5), "#8f7f66", opacity=0.55))
    doc.add (fill (ellipse (379, 233, 44, 6), "#8f7f66", opacity=0.55))


def post (doc, x, foot, top, pad, pad_shade, pad_hi, scale=1.0):
    w = 9.0 * scale
    body = poly ([(x - w / 2, top + 8 * scale), (x + w / 2, top + 8 * scale), (x + w / 2, foot), (x - w / 2, foot)])
    doc.add (shape (doc, body, CHROME, shade=CHROME_SHADE, shade_off=(w * 0.35, 0),
                    hi=stroke ("M%s L%s" % (pt ((x - w * 0.2, top)), pt ((x - w * 0.2, foot))), CHROME_HI, 1.6 * scale), lw=1.6))
    # the clamp that holds the post on the hoop
    clamp = smooth ([(x - w * 0.9, foot - 7 * scale), (x + w * 0.9, foot - 7 * scale), (x + w, foot), (x - w, foot)], k=0.3)
    doc.add (shape (doc, clamp, CHROME, shade=CHROME_SHADE, shade_off=(1.5, 1.5), lw=1.4))
    doc.add (fill (circle (x + w * 1.1, foot - 4 * scale, 2.2 * scale), INK))
    # the corner pad
    ph = 16.0 * scale
    padd = smooth ([(x - w * 0.95, top), (x, top - 3 * scale), (x + w * 0.95, top), (x + w * 1.0, top + ph), (x, top + ph + 2 * scale), (x - w * 1.0, top + ph)], k=0.5)
    doc.add (shape (doc, padd, pad, shade=pad_shade, shade_off=(2.5 * scale, 2 * scale),
                    hi=fill (ellipse (x - w * 0.35, top + 4 * scale, w * 0.3, 3 * scale), pad_hi), lw=1.7))


def ring_back (doc):
    """Back posts, back ropes and side ropes: drawn in the panel and again over the crowd."""
    lx, rx = BACK_POST_X
    # side ropes first: they run from the back posts forward to the front posts
    for i, (c, chi) in enumerate (ROPE_COLOURS):
        for bx, fx in ((lx, FRONT_POST_X[0]), (rx, FRONT_POST_X[1])):
            doc.add (tube (rope_path (bx, BACK_ROPE_Y[i], fx, FRONT_ROPE_Y[i], 1.2), c, 3.6, hi=chi, edge=1.2))
    for i, (c, chi) in enumerate (ROPE_COLOURS):
        doc.add (tube (rope_path (lx, BACK_ROPE_Y[i], rx, BACK_ROPE_Y[i], 2.0), c, 3.6, hi=chi, edge=1.2))
    post (doc, lx, BACK_POST_FOOT, BACK_POST_TOP, RED, RED_SHADE, RED_HI, scale=0.85)
    post (doc, rx, BACK_POST_FOOT, BACK_POST_TOP, BLUE, BLUE_SHADE, BLUE_HI, scale=0.85)


def ropes_front (doc):
    lx, rx = FRONT_POST_X
    for i, (c, chi) in enumerate (ROPE_COLOURS):
        doc.add (tube (rope_path (lx, FRONT_ROPE_Y[i], rx, FRONT_ROPE_Y[i], 2.5), c, 4.6, hi=chi, edge=1.5))
    # the straps that tie the ropes together a third of the way in
    for sx in (lx + (rx - lx) / 3, lx + 2 * (rx - lx) / 3):
        for i in range (2):
            y0 = FRONT_ROPE_Y[i] + 4.5
            y1 = FRONT_ROPE_Y[i + 1] - 2
            doc.add (shape (doc, poly ([(sx - 3, y0 - 7), (sx + 3, y0 - 7), (sx + 3, y1 + 5), (sx - 3, y1 + 5)]), CANVAS,
                            shade=CANVAS_SHADE, shade_off=(1.5, 0), lw=1.2, weight=None))
    post (doc, lx, FRONT_POST_FOOT, FRONT_POST_TOP, RED, RED_SHADE, RED_HI)
    post (doc, rx, FRONT_POST_FOOT, FRONT_POST_TOP, BLUE, BLUE_SHADE, BLUE_HI)


# ---------------------------------------------------------------- bell and lamp

BELL_R = 31.6            # the dome's edge; with its outline it stays inside the layer when turned
BELL_MARKS = (0.0, 30.0, 100.0)   # control values marked on the mount


def bell_mark_angle (value):
    """Where the clapper points at a control value: the drawn angle at 30, 2 degrees per step."""
    return BELL_ANGLE + (value - 30.0) * 2.0


def bell_mount (doc):
    """The bell's bracket on the shell: a dark ring behind the dome held by a chrome strap
    screwed to the shell at both sides, with marks at 0, 30 and 100 round the dome."""
    c = BELL_PIVOT
    strap = smooth ([(c[0] - 47, c[1] - 5), (c[0] + 47, c[1] - 5), (c[0] + 49, c[1] + 5), (c[0] - 49, c[1] + 5)], k=0.3)
    doc.add (shape (doc, strap, CHROME, shade=CHROME_SHADE, shade_off=(0, 2.6),
                    hi=stroke ("M%s L%s" % (pt ((c[0] - 45, c[1] - 2.6)), pt ((c[0] + 45, c[1] - 2.6))), CHROME_HI, 1.2), lw=1.6))
    for s in (-1, 1):
        doc.add (shape (doc, circle (c[0] + s * 42.5, c[1], 2.6), CHROME_HI, shade=CHROME_SHADE, shade_off=(0.8, 0.8), lw=1.1, weight=None))
        doc.add (stroke ("M%s L%s" % (pt ((c[0] + s * 42.5 - 1.5, c[1] - 1.5)), pt ((c[0] + s * 42.5 + 1.5, c[1] + 1.5))), INK, 0.9))
    doc.add (shape (doc, circle (c[0], c[1], 37.4), "#2a211d", lw=1.6, weight=(0.6, 0.8),
                    hi=stroke (circle (c[0], c[1], 36.2), "#4a3a30", 1.0)))
    for v in BELL_MARKS:
        a = bell_mark_angle (v)
        big = v == 30.0
        tip, l, r = polar (c, 33.6, a), polar (c, 37.6, a - (7.5 if big else 5.5)), polar (c, 37.6, a + (7.5 if big else 5.5))
        doc.add (fill (poly ([tip, l, r]), BRASS_HI if big else "#d8b266"))


def bell (doc):
    """The brass ring bell seen from the front: a round dome with a rolled lip, a bright
    ring of light, a centre bolt and a clapper whose arm shows the control's value. Everything
    is round about the pivot except the clapper, so the dome looks the same at every angle."""
    c = BELL_PIVOT
    R = BELL_R
    hi = [stroke (circle (c[0], c[1], R - 2.2), BRASS_SHADE, 3.4),                    # the rolled lip
          stroke (circle (c[0], c[1], R - 4.6), BRASS_HI, 1.2, opacity=0.8),
          fill (circle (c[0], c[1], R - 6.2), "#d9a53a"),                             # the dome
          stroke (circle (c[0], c[1], 17.5), BRASS_HI, 7.0),                          # the ring of light on the dome
          stroke (circle (c[0], c[1], 17.5), "#fff2c0", 2.4),
          fill (circle (c[0], c[1], 11.0), "#c8962e"),
          stroke (circle (c[0], c[1], 11.0), BRASS_SHADE, 1.2)]
    doc.add (shape (doc, circle (c[0], c[1], R), BRASS, hi=hi, lw=2.2, weight=(0.5, 0.5)))
    # the clapper: a dark iron arm from the bolt to a steel ball resting on the lip
    a = BELL_ANGLE
    ball = polar (c, R - 7.4, a)
    doc.add (tube ("M%s L%s" % (pt (polar (c, 4, a)), pt (polar (c, R - 12, a))), "#3a302a", 3.6, edge=1.2))
    doc.add (shape (doc, circle (ball[0], ball[1], 5.6), "#474c54", shade="#2c3036", shade_off=(-1.6, -1.6), lw=1.5, weight=None,
                    hi=fill (circle (ball[0], ball[1] - 0.2, 2.2), "#b9bec6")))
    doc.add (shape (doc, circle (c[0], c[1], 5.0), "#6a4a1a", shade="#4a3312", shade_off=(-1.2, -1.2), lw=1.4, weight=None,
                    hi=fill (circle (c[0], c[1], 1.8), BRASS_HI)))


LAMP_BASE_Y = 296.5      # the lamp's chrome foot, under its dome


def lamp_dome_path (c):
    """The lamp's glass: a tall dome on a flat foot."""
    x, y = c
    return smooth ([(x - 7.4, LAMP_BASE_Y - 2), (x - 7.2, y - 1), (x - 4.6, y - 7.6), (x, y - 9.6), (x + 4.6, y - 7.6),
                    (x + 7.2, y - 1), (x + 7.4, LAMP_BASE_Y - 2)], closed=False, k=0.8) + "Z"


def lamp_cage (doc, c, lit=False):
    """The chrome cage over the glass: a top knob, three bars and a foot ring; lit, the bars
    catch the red light."""
    x, y = c
    bar = "#ffb4a6" if lit else CHROME
    bars = ["M%s Q%s %s" % (pt ((x + dx * 0.2, y - 10.5)), pt ((x + dx * 1.25, y - 6)), pt ((x + dx, LAMP_BASE_Y - 1.5))) for dx in (-8.2, 8.2)]
    bars.append ("M%s L%s" % (pt ((x, y - 10.5)), pt ((x, LAMP_BASE_Y - 1.5))))
    bars.append ("M%s Q%s %s" % (pt ((x - 8.6, y + 1.5)), pt ((x, y + 3.6)), pt ((x + 8.6, y + 1.5))))
    for b in bars:
        doc.add (stroke (b, INK, 2.8))
    for b in bars:
        doc.add (stroke (b, bar, 1.3))
    doc.add (shape (doc, smooth ([(x - 3, y - 10), (x - 2.2, y - 13), (x + 2.2, y - 13), (x + 3, y - 10)], k=0.4), CHROME,
                    shade=CHROME_SHADE, shade_off=(0.8, 0.8), lw=1.2, weight=None))
    foot = smooth ([(x - 10.5, LAMP_BASE_Y - 2.2), (x + 10.5, LAMP_BASE_Y - 2.2), (x + 10.5, LAMP_BASE_Y + 2.4), (x - 10.5, LAMP_BASE_Y + 2.4)], k=0.25)
    doc.add (shape (doc, foot, CHROME, shade=CHROME_SHADE, shade_off=(0, 1.4),
                    hi=stroke ("M%s L%s" % (pt ((x - 8.5, LAMP_BASE_Y - 1)), pt ((x + 8.5, LAMP_BASE_Y - 1))), CHROME_HI, 0.9), lw=1.3))


def lamp_unlit (doc):
    """The lamp on its own bracket, off to the upper right of the bell: an arm from a plate
    screwed to the shell carries the foot, the dark red glass and its cage."""
    c = LAMP_C
    x = c[0]
    plate = smooth ([(x + 17, LAMP_BASE_Y - 13), (x + 25, LAMP_BASE_Y - 13), (x + 25, LAMP_BASE_Y + 7), (x + 17, LAMP_BASE_Y + 7)], k=0.3)
    doc.add (shape (doc, plate, CHROME, shade=CHROME_SHADE, shade_off=(1.6, 1.6), lw=1.4))
    for y in (LAMP_BASE_Y - 8.5, LAMP_BASE_Y + 2.5):
        doc.add (fill (circle (x + 21, y, 1.3), CHROME_SHADE))
    arm = "M%s L%s" % (pt ((x + 8, LAMP_BASE_Y + 1.2)), pt ((x + 18, LAMP_BASE_Y + 1.2)))
    doc.add (tube (arm, CHROME, 3.0, hi=CHROME_HI, edge=1.1))
    doc.add (shape (doc, lamp_dome_path (c), LAMP_OFF, shade="#3a1012", shade_off=(-2.2, -1.2), lw=1.5, weight=None,
                    hi=fill (ellipse (x - 3.0, c[1] - 3.8, 1.6, 2.8), "#b4544c")))
    lamp_cage (doc, c)


def lamp_lit (doc):
    """The same lamp lit: a glow clipped to the layer, the bright glass, the same cage over it."""
    c = LAMP_C
    doc.add (fill (circle (c[0], c[1], 11.4), LAMP, opacity=0.45))
    doc.add (fill (circle (c[0], c[1] - 1, 10.0), "#ff5a3a", opacity=0.55))
    doc.add (shape (doc, lamp_dome_path (c), LAMP, shade="#e01a1a", shade_off=(-2.2, -1.2), lw=1.5, weight=None,
                    hi=[fill (ellipse (c[0] - 0.4, c[1] - 1.6, 5.2, 6.6), "#ff8a70"),
                        fill (ellipse (c[0] - 0.8, c[1] - 2.6, 3.2, 4.4), LAMP_CORE)]))
    lamp_cage (doc, c, lit=True)


def lamp_rays (doc):
    c = (LAMP_C[0], LAMP_C[1] - 1.5)
    rays = []
    for i in range (12):
        a = i * 30 + 15
        long_ray = i % 2 == 0
        r0 = 14.0
        # no rays downwards, where the foot and the bell sit; shorter ones beside the foot
        if 120 < a < 240:
            continue
        room = 21.0 if 90 < a < 270 else 24.0
        r1 = room if long_ray else room - 5.5
        rays.append ((polar (c, r0, a), polar (c, r1, a), long_ray))
    for p0, p1, long_ray in rays:
        doc.add (stroke ("M%s L%s" % (pt (p0), pt (p1)), INK, 5.0 if long_ray else 4.2))
    for p0, p1, long_ray in rays:
        doc.add (stroke ("M%s L%s" % (pt (p0), pt (p1)), "#ff4a32", 3.0 if long_ray else 2.3))
        doc.add (stroke ("M%s L%s" % (pt (lerp (p0, p1, 0.15)), pt (lerp (p0, p1, 0.6))), "#ffd2b8", 1.1))


def clang (doc):
    c = BELL_PIVOT
    x, y, w, h = LAYOUT["clang"]
    # the burst: a jagged ring around the bell, open in the middle where the bell shows
    outer, inner = [], []
    spikes = 18
    reach = [0.96, 0.72, 0.88, 0.68, 1.0, 0.74, 0.9, 0.66, 0.97, 0.7, 0.86, 0.72, 0.99, 0.69, 0.9, 0.75, 0.94, 0.7]
    for i in range (spikes * 2):
        a = math.radians (i * 180.0 / spikes + 4)
        dx, dy = math.cos (a), math.sin (a)
        # the largest distances that stay inside the layer in this direction
        lim_x = ((x + w - 2 - c[0]) if dx > 0 else (c[0] - x - 2)) / max (1e-6, abs (dx))
        lim_y = ((y + h - 2 - c[1]) if dy > 0 else (c[1] - y - 2)) / max (1e-6, abs (dy))
        lim = min (lim_x, lim_y)
        if i % 2 == 0:
            r = lim * reach[(i // 2) % len (reach)]
        else:
            r = 42 + 6 * ((i // 2) % 3)
            r = min (r, lim * 0.8)
        outer.append ((c[0] + r * dx, c[1] + r * dy))
        rin = 36.5 + (3.5 if i % 2 == 0 else 0)
        inner.append ((c[0] + rin * dx, c[1] + rin * dy))
    ring = poly (outer) + " " + poly (list (reversed (inner)))
    inner_star = []
    for i, (px, py) in enumerate (outer):
        inner_star.append (lerp (c, (px, py), 0.86 if i % 2 == 0 else 0.93))
    doc.add (shape (doc, ring, ACCENT, rule="evenodd", lw=2.2, weight=(0.8, 1.0),
                    hi=[fill (poly (inner_star) + " " + poly (list (reversed (inner))), YELLOW, rule="evenodd"),
                        fill (poly ([lerp (c, p, 0.8 if i % 2 == 0 else 0.9) for i, p in enumerate (outer)]) + " " + poly (list (reversed (inner))), "#fff2b0", rule="evenodd")]))
    # the word itself, drawn as thick strokes
    letters = clang_letters ()
    base = (229.0, 352.0)
    tf = "translate(%s) rotate(-14) scale(0.95)" % pt (base)
    for d in letters:
        doc.add (stroke (d, INK, 7.4, transform=tf))
    for d in letters:
        doc.add (stroke (d, "#fff7d6", 4.2, transform=tf))


def clang_letters ():
    """C L A N G ! as stroke paths, 12 units tall, baseline at y 0."""
    out = []
    x = 0.0
    out.append ("M%s,-10 C%s,-13 %s,-13 %s,-6 C%s,1 %s,1 %s,-2" % (n (x + 8), n (x + 4), n (x), n (x), n (x), n (x + 4), n (x + 8)))
    x += 11
    out.append ("M%s,-12 L%s,0 L%s,0" % (n (x), n (x), n (x + 6.5)))
    x += 10
    out.append ("M%s,0 L%s,-12 L%s,0 M%s,-4.5 L%s,-4.5" % (n (x), n (x + 4), n (x + 8), n (x + 1.6), n (x + 6.4)))
    x += 11.5
    out.append ("M%s,0 L%s,-12 L%s,0 L%s,-12" % (n (x), n (x), n (x + 7), n (x + 7)))
    x += 11
    out.append ("M%s,-10 C%s,-13 %s,-13 %s,-6 C%s,1 %s,1 %s,-4 L%s,-4"
                % (n (x + 8), n (x + 4), n (x), n (x), n (x), n (x + 5), n (x + 8.5), n (x + 5)))
    x += 12
    out.append ("M%s,-12 L%s,-4.5 M%s,0.2 L%s,0.2" % (n (x), n (x), n (x), n (x + 0.1)))
    return out


# ---------------------------------------------------------------- crowd and flashes

def crowd (doc):
    """Heads and shoulders in three rows: big flat silhouettes a little lighter than the dark
    seats behind them, so that a crowd still dissolving in reads as a thinner crowd."""
    w = LAYOUT["crowd"][2]
    ink = "#161312"
    rows = [  # head y, head radius, spacing, phase, body tones
        (44.0, 8.5, 25.0, 6.0, ("#2e2723", "#302824")),
        (68.0, 10.5, 30.0, 19.0, ("#372d27", "#3a2f28")),
        (95.0, 12.5, 36.0, 2.0, ("#433529", "#47382c")),
    ]
    raised = {(0, 8), (1, 3), (1, 14), (2, 11)}
    caps = {(2, 4): "#5a2a25", (1, 9): "#2c3a52", (2, 14): "#2c3a52", (0, 17): "#5a2a25"}
    for ri, (hy, hr, sp, ph, tones) in enumerate (rows):
        count = int ((w + 2 * sp) / sp)
        people = []
        for i in range (count):
            cx = -sp + ph + i * sp + ((i * 37 + ri * 11) % 7 - 3) * 1.1
            cy = hy + ((i * 13 + ri * 5) % 5 - 2) * 1.2
            tone = tones[(i + ri) % len (tones)]
            parts = []
            if (ri, i) in raised:
                # an arm thrown up, fist clenched
                side = -1 if i % 2 else 1
                ax = cx + side * hr * 1.3
                top = (ax + side * 3, cy - hr * 2.6)
                parts.append (("arm", smooth ([(ax, cy + hr * 1.6), (ax + side * 1.5, cy - hr * 0.6), top], closed=False), hr * 0.8))
                parts.append (("fill", circle (top[0], top[1] - hr * 0.25, hr * 0.62), None))
            parts.append (("fill", smooth ([(cx - hr * 2.3, hy + hr * 4), (cx - hr * 2.1, cy + hr * 1.5), (cx - hr * 0.9, cy + hr * 0.9),
                                            (cx + hr * 0.9, cy + hr * 0.9), (cx + hr * 2.1, cy + hr * 1.5), (cx + hr * 2.3, hy + hr * 4)], k=0.8), None))
            parts.append (("fill", ellipse (cx, cy, hr * 0.92, hr), None))
            people.append ((cx, cy, hr, tone, parts, caps.get ((ri, i))))
        for cx, cy, hr, tone, parts, cap in people:
            # one outline round the whole figure, then its flat fill
            for kind, d, width in parts:
                doc.add (stroke (d, ink, width + 2.4) if kind == "arm" else stroke (d, ink, 2.4))
            for kind, d, width in parts:
                doc.add (stroke (d, tone, width) if kind == "arm" else fill (d, tone))
            if cap:
                # a woolly hat: the only colour in the crowd, flat like the rest
                d = "M%s A%s,%s 0 0,1 %s Z" % (pt ((cx - hr * 0.92, cy - hr * 0.15)), n (hr * 0.92), n (hr * 0.95), pt ((cx + hr * 0.92, cy - hr * 0.15)))
                doc.add (fill (d, cap))
                doc.add (stroke (d, ink, 1.2))
    # a foam finger and a home-made sign, held up in the back
    doc.add (stroke ("M123,50 L125,72", ink, 8.0))
    doc.add (stroke ("M123,50 L125,72", "#302824", 5.6))
    doc.add (shape (doc, smooth ([(118, 36), (120, 22), (125, 22), (124.5, 36), (129, 38), (129, 51), (115, 51), (114, 38)], k=0.4), "#b9582b",
                    lw=1.6, weight=None, outline=ink))
    doc.add (stroke ("M468,47 L469,62", ink, 4.4))
    doc.add (stroke ("M468,47 L469,62", "#4e3e30", 2.2))
    doc.add (shape (doc, poly ([(449, 28), (484, 24), (486, 45), (451, 49)]), "#b8ad98", lw=1.6, weight=None, outline=ink))
    doc.add (stroke ("M456,36.5 L478,33.5 M457,42 L472,40", "#7e2622", 2.6))


def barrier (doc):
    """The padded wall between the seats and the ring floor; the crowd sits behind it."""
    doc.add (fill (poly ([(0, 107), (560, 107), (560, 134), (0, 134)]), "#2c1c19"))
    for x in range (0, 561, 56):
        doc.add (stroke ("M%s,112 L%s,133" % (n (x), n (x)), "#1d1311", 1.4))
    doc.add (fill (poly ([(0, 112), (560, 112), (560, 114.5), (0, 114.5)]), "#3d2824"))
    doc.add (fill (poly ([(0, 133), (560, 133), (560, 136), (0, 136)]), "#141110"))
    doc.add (tube ("M-4,107.5 L564,107.5", BRASS_SHADE, 2.6, hi=BRASS, edge=1.0))


def cymbal (doc, cx, cy, rx, ry, tilt):
    """A brass cymbal seen nearly edge-on, in the dark beside the drum."""
    tf = "rotate(%s %s)" % (n (tilt), pt ((cx, cy)))
    doc.add (shape (doc, ellipse (cx, cy, rx, ry), "#7a5a22", shade="#5a4218", shade_off=(0, ry * 0.5),
                    hi=[stroke (ellipse (cx, cy - ry * 0.15, rx * 0.62, ry * 0.5), "#9c7630", 1.0, opacity=0.8),
                        stroke ("M%s Q%s %s" % (pt ((cx - rx * 0.8, cy - ry * 0.2)), pt ((cx - rx * 0.2, cy - ry * 0.9)), pt ((cx + rx * 0.3, cy - ry * 0.75))), "#b8913f", 1.2)],
                    lw=1.5, transform=tf))
    doc.add (shape (doc, ellipse (cx, cy - ry * 0.3, rx * 0.16, ry * 0.45), "#8a6a2a", lw=1.0, weight=None, transform=tf))


def kit (doc):
    """The rest of the drum kit at the edges, dim in the dark: a hi-hat and a ride cymbal."""
    dark = "#3a3c40"
    doc.add (tube ("M24,150 L24,392", dark, 3.2, hi="#5c5f66", edge=1.1))
    for x1 in (2, 46):
        doc.add (tube ("M24,360 L%s,398" % n (x1), dark, 2.6, edge=1.0))
    cymbal (doc, 24, 150, 30, 5.5, -4)
    cymbal (doc, 24, 143, 30, 5.0, -4)
    doc.add (tube ("M538,150 L538,346", dark, 3.2, hi="#5c5f66", edge=1.1))
    doc.add (tube ("M538,330 L520,360 M538,330 L556,362", dark, 2.6, edge=1.0))
    cymbal (doc, 540, 146, 44, 7.0, 8)


def spill (doc):
    """Two soft beams from the centre lamps down onto the ring; over the crowd as over the seats."""
    for x, tx in ((190, 215), (370, 360)):
        beam = poly ([(x - 6, 17), (x + 6, 17), (tx + 70, 250), (tx - 70, 250)])
        doc.add (fill (beam, "#fff0c8", opacity=0.045))
        doc.add (fill (poly ([(x - 3, 17), (x + 3, 17), (tx + 36, 250), (tx - 36, 250)]), "#fff0c8", opacity=0.035))


def flashes (doc):
    spots = [(40, 52, 1.0), (96, 78, 0.8), (139, 44, 0.7), (178, 88, 0.9), (243, 34, 0.75), (300, 60, 1.0),
             (331, 96, 0.7), (392, 48, 0.9), (436, 82, 0.8), (470, 36, 0.7), (512, 66, 1.0), (66, 98, 0.6),
             (523, 100, 0.65)]
    for x, y, s in spots:
        doc.add (fill (circle (x, y, 12 * s), "#fff4c8", opacity=0.18))
        doc.add (fill (circle (x, y, 7.5 * s), "#fff4c8", opacity=0.35))
        star = []
        for k in range (8):
            r = (13 if k % 2 == 0 else 2.6) * s
            if k in (2, 6):
                r = 9 * s
            a = math.radians (k * 45)
            star.append ((x + r * math.sin (a), y - r * math.cos (a)))
        doc.add (fill (poly (star), "#ffffff"))
        doc.add (fill (circle (x, y, 2.6 * s), "#fffdf2"))


# ---------------------------------------------------------------- gloves and limbs

def glove (doc, c, angle, colours, size=1.0, mirror=False):
    """A boxing glove, fist pointing along angle (degrees, 0 = left, clockwise), cuff at the back."""
    base, shade, hi_c = colours
    sy = -1 if mirror else 1
    tf = "translate(%s) rotate(%s) scale(%s,%s)" % (pt (c), n (angle), n (size), n (size * sy))
    # local frame: knuckles at -x, cuff at +x, thumb towards -y
    mitt = smooth ([(-13, -2), (-10, -10), (-2, -12.5), (6, -10), (9, -3), (8, 7), (2, 11.5), (-7, 11), (-12.5, 6)], k=1.0)
    thumb = smooth ([(-6, -9), (-9, -14), (-3, -17.5), (3, -14), (3, -9)], k=0.9)
    cuff = smooth ([(5, -10.5), (12, -10), (14, 0), (12, 10), (5, 10.5)], k=0.6)
    # the shade offset is turned into the glove's own frame so the light stays upper left
    a = math.radians (angle)
    gx, gy = 2.6, 2.6
    lx = (gx * math.cos (a) + gy * math.sin (a)) / size
    ly = (-gx * math.sin (a) + gy * math.cos (a)) / size * sy
    doc.add ('<g transform="%s">' % tf)
    doc.add (shape (doc, cuff, CREAM, shade="#cbbfae", shade_off=(lx * 0.6, ly * 0.6), lw=1.8, weight=None))
    doc.add (shape (doc, mitt, base, shade=shade, shade_off=(lx, ly),
                    hi=fill (ellipse (-4, -6, 5, 3), hi_c), lw=1.9, weight=None))
    doc.add (shape (doc, thumb, base, shade=shade, shade_off=(lx * 0.7, ly * 0.7), lw=1.7, weight=None))
    doc.add (stroke ("M-1,5 Q4,6 6,2", shade, 1.4))
    doc.add ("</g>")


def glove_cuff (c, angle, size=1.0):
    """Where an arm meets the glove: the middle of the cuff, in scene coordinates."""
    a = math.radians (angle)
    return (c[0] + 12.5 * size * math.cos (a), c[1] + 12.5 * size * math.sin (a))


def boot (doc, foot, toe, colours, size=1.0):
    """A boxing boot standing at foot, its toe turned to the left (-1) or right (+1), with a cream sole."""
    base, shade, hi_c = colours
    fx, fy = foot
    s = size
    d = smooth ([(fx - 6 * s, fy - 8 * s), (fx + 6 * s, fy - 8 * s), (fx + 7 * s, fy - 1 * s), (fx + (7 + toe * 5) * s, fy + 3 * s), (fx + toe * 6 * s, fy + 7 * s),
                 (fx - toe * 9 * s, fy + 7 * s), (fx - 8 * s, fy + 2 * s)], k=0.55)
    doc.add (shape (doc, d, base, shade=shade, shade_off=(2, 2), lw=1.9,
                    hi=[fill (ellipse (fx - 2 * s, fy - 4 * s, 3 * s, 2 * s), hi_c),
                        stroke ("M%s L%s" % (pt ((fx - 9 * s, fy + 4.6 * s)), pt ((fx + 13 * s, fy + 4.6 * s))), CREAM, 2.4)]))


def limb (doc, points, colour, shade, hi, width, ink=INK):
    """A thick arm or leg: ink edge, colour, a shade along its lower right side and a highlight
    along its upper left, both kept inside the colour band."""
    d = smooth (points, closed=False)
    doc.add (stroke (d, ink, width + 3.2))
    doc.add (stroke (d, colour, width))
    doc.add (stroke (d, shade, width * 0.38, transform="translate(%s,%s)" % (n (width * 0.22), n (width * 0.24))))
    doc.add (stroke (d, hi, width * 0.22, transform="translate(%s,%s)" % (n (-width * 0.2), n (-width * 0.22))))


def shoulder (doc, c, r, colour, shade, hi):
    """A round shoulder joint, so that each arm visibly starts from its own place on the body."""
    doc.add (shape (doc, circle (c[0], c[1], r), colour, shade=shade, shade_off=(r * 0.35, r * 0.35),
                    hi=fill (circle (c[0] - r * 0.35, c[1] - r * 0.35, r * 0.35), hi), lw=1.6, weight=None))


def impact (doc, c, size=1.0):
    """The flash where a glove meets the grille: a jagged star, white in its middle."""
    outer, inner = [], []
    reach = (1.0, 0.62, 0.86, 0.7, 0.95, 0.58, 0.9, 0.66, 1.0, 0.6, 0.84, 0.72)
    for i in range (24):
        a = math.radians (i * 15 + 7)
        r = (15.0 * reach[(i // 2) % len (reach)] if i % 2 == 0 else 6.2) * size
        outer.append ((c[0] + r * math.cos (a), c[1] + r * math.sin (a)))
        inner.append ((c[0] + r * 0.55 * math.cos (a), c[1] + r * 0.55 * math.sin (a)))
    doc.add (shape (doc, poly (outer), YELLOW, lw=1.6, weight=None, hi=fill (poly (inner), "#fffbe8")))


# ---------------------------------------------------------------- the microphone

MIC_HEAD = (211.0, 92.0)
MIC_HEAD_R = 37.5
MIC_FEET = ((164.0, 232.0), (208.0, 232.0))     # the same in every picture
MIC_HIPS = (188.0, 203.0)
MIC_COLLAR = (210.0, 131.0)                      # where the grille sits on the handle


def mic_head_outline (level):
    """The grille's outline: round when fresh, dented and then bent and crumpled as it takes hits."""
    cx, cy = MIC_HEAD
    r = MIC_HEAD_R
    pts = []
    count = 36
    for i in range (count):
        a = 2 * math.pi * i / count
        k = 1.0
        deg = math.degrees (a)  # 0 = right, 90 = down
        if level >= 50:
            # a dent at the upper right, where the stick's right lands
            k -= 0.2 * max (0.0, math.cos (math.radians (deg - 318))) ** 10
        if level >= 65:
            # bent: the top pushed over to the left
            k -= 0.1 * max (0.0, math.cos (math.radians (deg - 275))) ** 3
            k += 0.06 * max (0.0, math.cos (math.radians (deg - 205))) ** 4
        if level >= 80:
            k -= 0.12 * max (0.0, math.cos (math.radians (deg - 15))) ** 8
        if level >= 100:
            k -= 0.22 * max (0.0, math.cos (math.radians (deg - 285))) ** 4
            k += 0.045 * math.sin (a * 7)
        pts.append ((cx + r * k * math.cos (a), cy + r * k * math.sin (a)))
    return smooth (pts, k=1.0)


def mic_tilt (level):
    """The bent grille leans over on its collar from mic65 on."""
    return 0.0 if level < 65 else (-7.0 if level < 80 else (-10.0 if level < 100 else -16.0))


def mic_grille (doc, level):
    cx, cy = MIC_HEAD
    r = MIC_HEAD_R
    d = mic_head_outline (level)
    mesh = []
    # the mesh: a lattice of silver lines, bent more on a battered grille
    wob = 0.0 if level < 65 else (4.0 if level < 100 else 7.0)
    for i in range (-8, 9):
        off = i * 5.6
        mesh.append (stroke ("M%s Q%s %s" % (pt ((cx + off - 40, cy - 42)), pt ((cx + off + wob, cy - wob)), pt ((cx + off + 40, cy + 42))), GRILLE_HI, 1.0))
        mesh.append (stroke ("M%s Q%s %s" % (pt ((cx + off + 40, cy - 42)), pt ((cx + off - wob, cy + wob)), pt ((cx + off - 40, cy + 42))), GRILLE_HI, 1.0))
    hi = [fill (ellipse (cx - 12, cy - 15, 18, 12), "#565b63", opacity=0.9)] + mesh + [
        stroke (smooth ([(cx - r + 5, cy + 2), (cx - r + 8, cy - 17), (cx - 14, cy - r + 5)], closed=False), "#c4c9d0", 2.4)]
    if level >= 50:
        # the dent's crease and its shadow
        hi.append (stroke ("M%s Q%s %s" % (pt ((cx + 13, cy - 34)), pt ((cx + 19, cy - 22)), pt ((cx + 33, cy - 17))), "#17181b", 3.2))
        hi.append (stroke ("M%s Q%s %s" % (pt ((cx + 16, cy - 35)), pt ((cx + 22, cy - 25)), pt ((cx + 35, cy - 21))), "#8d939b", 1.3))
    if level >= 65:
        # the kink where the grille bent over
        hi.append (stroke ("M%s L%s L%s" % (pt ((cx - 36, cy - 6)), pt ((cx - 20, cy - 12)), pt ((cx - 6, cy - 30))), "#17181b", 3.0))
        hi.append (stroke ("M%s L%s L%s" % (pt ((cx - 36, cy - 3.5)), pt ((cx - 19, cy - 9.5)), pt ((cx - 4, cy - 28))), "#8d939b", 1.2))
    doc.add (shape (doc, d, GRILLE, shade="#26282c", shade_off=(5, 5), hi=hi, lw=2.2))


def mic_face (doc, level, kind):
    """The face on the grille; on mic30 everything stays inside the wince rectangle."""
    e1, e2 = (202.0, 96.0), (221.0, 95.0)
    if kind == "wince":
        # eyes squeezed shut, a grimace with clenched teeth, a bead of sweat
        for (ex, ey), s in ((e1, 1), (e2, -1)):
            doc.add (stroke ("M%s L%s L%s" % (pt ((ex - 5 * s, ey - 4.5)), pt ((ex + 3.5 * s, ey)), pt ((ex - 5 * s, ey + 4.5))), INK, 3.8))
            doc.add (stroke ("M%s L%s L%s" % (pt ((ex - 5 * s, ey - 4.5)), pt ((ex + 3.5 * s, ey)), pt ((ex - 5 * s, ey + 4.5))), CREAM, 1.6))
        mouth = smooth ([(199, 106.5), (211, 104.5), (223, 105.5), (225, 112), (211, 115), (198, 112.5)], k=0.5)
        doc.add (shape (doc, mouth, CREAM, lw=1.8, weight=None))
        doc.add (stroke ("M202,109.6 L222,109 M205.5,105.5 L205.5,114 M211,105 L211,114.6 M216.5,105 L216.5,114.2", INK, 1.1))
        doc.add (shape (doc, smooth ([(229, 86), (231.5, 91), (229, 93.5), (226.5, 91)], k=0.6), "#bfe3f5", lw=1.1, weight=None))
        return
    swell = level >= 80
    for i, (ex, ey) in enumerate ((e1, e2)):
        if level >= 100:
            # dizzy spirals
            spiral = smooth ([(ex + 5 * math.cos (t * 0.9) * (t / 9), ey + 5 * math.sin (t * 0.9) * (t / 9)) for t in range (1, 10)], closed=False)
            doc.add (shape (doc, circle (ex, ey, 6.2), CREAM, lw=1.6, weight=None))
            doc.add (stroke (spiral, INK, 1.4))
            continue
        ry = 6.6
        if swell and i == 1:
            ry = 3.0  # swollen shut
        if level >= 65 and i == 0:
            # the black eye
            doc.add (fill (ellipse (ex - 0.5, ey + 0.5, 9.2, 8.6), "#3c1c44"))
            doc.add (fill (ellipse (ex - 0.5, ey + 0.8, 7.6, 7.2), "#6b3a78"))
        doc.add (shape (doc, ellipse (ex, ey, 5.2, ry), CREAM, lw=1.7, weight=None))
        if ry > 4:
            doc.add (fill (ellipse (ex + 2.0, ey + 0.6, 2.5, 3.1), INK))
            doc.add (fill (circle (ex + 1.2, ey - 0.7, 0.9), "#ffffff"))
        else:
            doc.add (stroke ("M%s L%s" % (pt ((ex - 4.8, ey)), pt ((ex + 4.8, ey))), INK, 1.6))
    # brows: proud, set, worried
    if level == 0:
        brows = ("M196,86 Q202,83 208,86", "M216,85 Q221.5,82 227,85")
    elif level < 50:
        brows = ("M196,87.5 Q202,85.5 208.5,89", "M215.5,88.5 Q221.5,85 227.5,86.5")
    else:
        brows = ("M196,85.5 Q202,88.5 208.5,88", "M215.5,88 Q221.5,88.5 227.5,84.6")
    for b in brows:
        doc.add (stroke (b, INK, 2.6))
    # mouth: a proud grin, a set jaw on the red mouthguard, a worried wobble, a gasp
    if level == 0:
        m = smooth ([(199, 106), (223, 104.5), (221, 112), (211, 116), (201, 112)], k=0.6)
        doc.add (shape (doc, m, CREAM, lw=1.8, weight=None))
        doc.add (stroke ("M200.5,108.3 L222,107.6", INK, 1.0))
    elif level < 65:
        m = smooth ([(201, 106.5), (211, 106), (222, 105), (220.5, 112), (211, 115), (203, 112)], k=0.6)
        doc.add (shape (doc, m, "#2a0f10", lw=1.8, weight=None,
                        inner=[fill (poly ([(198, 104), (226, 103), (226, 108.2), (198, 109.2)]), RED),
                               stroke ("M206,104 L206,108.8 M211,104 L211,108.6 M216,104 L216,108.4", RED_SHADE, 0.9),
                               fill (ellipse (211, 114, 4.5, 2), "#7a2a30")]))
        if level == 50:
            # a worried bead of sweat
            doc.add (shape (doc, smooth ([(230, 99), (232.5, 104), (230, 106.5), (227.5, 104)], k=0.6), "#bfe3f5", lw=1.1, weight=None))
    elif level < 100:
        doc.add (stroke ("M200,111 Q203.5,106.5 207,110.5 T214,110.5 T222,109", INK, 2.2))
    else:
        m = smooth ([(204, 106), (216, 106), (217, 114), (210, 117), (203, 114)], k=0.8)
        doc.add (shape (doc, m, "#2a0f10", lw=1.7, weight=None))
        doc.add (shape (doc, smooth ([(206.5, 112.5), (213.5, 112.5), (213.5, 119), (210, 120), (206.5, 118)], k=0.7), "#e86b78", lw=1.2, weight=None))


def mic_damage (doc, level):
    cx, cy = MIC_HEAD
    if level == 0:
        # fresh from the box: a shine on the grille
        for s, (x, y) in ((1.2, (186, 68)), (0.7, (240, 76))):
            star = [(x, y - 6 * s), (x + 1.4 * s, y - 1.4 * s), (x + 6 * s, y), (x + 1.4 * s, y + 1.4 * s),
                    (x, y + 6 * s), (x - 1.4 * s, y + 1.4 * s), (x - 6 * s, y), (x - 1.4 * s, y - 1.4 * s)]
            doc.add (fill (poly (star), "#ffffff"))
    if 50 <= level < 100:
        # a sticking plaster across the dent
        tf = "rotate(-40 %s)" % pt ((233, 66))
        doc.add (shape (doc, smooth ([(222, 62), (244, 62), (245, 70), (221, 70)], k=0.2), "#e0b48a",
                        lw=1.4, weight=None, transform=tf, inner=[stroke ("M229.5,63.5 L229.5,68.5 M236.5,63.5 L236.5,68.5", "#b98a63", 1.2)]))
    if 80 <= level < 100:
        # tape across the grille, and a bandage round the top
        for d in ("M176,84 L247,68", "M180,121 L241,125"):
            doc.add (stroke (d, INK, 8.4, cap="butt"))
            doc.add (stroke (d, "#c9c2b3", 6.0, cap="butt"))
            doc.add (stroke (d, "#ece6d8", 1.4, cap="butt", transform="translate(0,-1.6)"))
        doc.add (stroke ("M176,84 L170,78 M176,84 L168,86", INK, 1.8))
    if level >= 100:
        # a crack, a loose wire and sparks
        doc.add (stroke ("M234,66 L226,75 L233,80 L222,90", INK, 2.2))
        doc.add (tube ("M244,92 C254,88 256,78 251,71", "#c0392b", 2.0, edge=0.9))
        for (x, y), s in (((255, 64), 1.15), ((176, 62), 0.95), ((252, 120), 0.8), ((166, 104), 0.7)):
            bolt = [(x - 4 * s, y - 7 * s), (x + 2 * s, y - 8 * s), (x, y - 2 * s), (x + 5 * s, y - 2.5 * s), (x - 3 * s, y + 8 * s), (x - 1 * s, y + 1 * s), (x - 6 * s, y + 1.5 * s)]
            doc.add (shape (doc, poly (bolt), YELLOW, lw=1.4, weight=None))


def mic (doc, level, face="normal"):
    """The microphone boxer, leaning toward the stick with its guard up.
    level: 0, 30, 50, 65, 80, 100 (more battered each time); the feet never move."""
    wobble = level >= 80
    slump = 0.0 if level < 80 else (3.0 if level < 100 else 7.0)
    hx, hy = MIC_HEAD
    col = (MIC_COLLAR[0], MIC_COLLAR[1] + slump * 0.5)
    hips = MIC_HIPS
    # legs: two cable legs into red boots
    knee_bend = 5.0 if wobble else 0.0
    for foot, knee, hip in ((MIC_FEET[0], (172.0 - knee_bend, 219.0), (hips[0] - 6, hips[1])),
                            (MIC_FEET[1], (205.0 + knee_bend, 218.0), (hips[0] + 8, hips[1]))):
        limb (doc, [hip, knee, foot], CABLE, "#17161a", CABLE_HI, 5.6)
    for foot, toe in ((MIC_FEET[0], -1), (MIC_FEET[1], 1)):
        boot (doc, foot, toe, (RED, RED_SHADE, RED_HI), size=1.15)
    # the back arm and glove, behind the body: guard up by the chin on the far side
    back_sh = (col[0] - 13, col[1] + 19)
    bg = (168.0 - slump, 128.0 + slump * 1.5)
    back_angle = 230.0 if level < 100 else 270.0
    limb (doc, [back_sh, (172 - slump, 158), glove_cuff (bg, back_angle, 1.2)], CABLE, "#17161a", CABLE_HI, 6.0)
    glove (doc, bg, back_angle, (RED, RED_SHADE, RED_HI), size=1.2, mirror=True)
    # the handle: a tapered silver body from the hips up to the collar, leaning towards the stick
    lean_x = col[0] - hips[0]
    top_l, top_r = (col[0] - 17, col[1] + 2), (col[0] + 17, col[1] + 2)
    bot_l, bot_r = (hips[0] - 12, hips[1] + 3), (hips[0] + 12, hips[1] + 3)
    body = smooth ([top_l, (col[0], col[1] - 1), top_r, ((top_r[0] + bot_r[0]) / 2 + 1.5, (col[1] + hips[1]) / 2), bot_r, (hips[0], hips[1] + 6),
                    bot_l, ((top_l[0] + bot_l[0]) / 2 - 1.5, (col[1] + hips[1]) / 2)], k=0.45)
    hi = [stroke ("M%s L%s" % (pt ((top_l[0] + 7, col[1] + 8)), pt ((bot_l[0] + 5, hips[1] - 6))), MIC_HI, 3.6)]
    if level >= 65:
        # a dent in the handle
        hi.append (stroke ("M%s L%s L%s" % (pt ((top_r[0] - 3, col[1] + 16)), pt ((top_r[0] - 10, col[1] + 24)), pt ((top_r[0] - 5, col[1] + 31))), INK, 1.6))
    doc.add (shape (doc, body, MIC, shade=MIC_SHADE, shade_off=(6, 1), hi=hi, lw=2.2))
    # boxing trunks on the lower handle, with a cream waistband
    wy = hips[1] - 27
    trunks = smooth ([(bot_l[0] - 6 + lean_x * 0.3, wy), (bot_r[0] + 9 + lean_x * 0.3, wy - 1), (bot_r[0] + 11, hips[1] + 1), (hips[0] + 1, hips[1] + 7),
                      (bot_l[0] - 9, hips[1] + 2)], k=0.35)
    doc.add (shape (doc, trunks, RED, shade=RED_SHADE, shade_off=(3.5, 2), lw=2.0,
                    hi=[fill (poly ([(bot_l[0] - 12, wy - 3), (bot_r[0] + 16, wy - 4), (bot_r[0] + 16, wy + 5.5), (bot_l[0] - 12, wy + 6.5)]), CREAM),
                        stroke ("M%s L%s" % (pt ((bot_l[0] + 1, wy + 12)), pt ((bot_l[0] - 2, hips[1] - 1))), RED_HI, 2.4)]))
    if level == 0:
        # fresh and proud: the champion's belt
        belt = smooth ([(bot_l[0] - 9 + lean_x * 0.3, wy - 4), (bot_r[0] + 12 + lean_x * 0.3, wy - 5.5), (bot_r[0] + 13, wy + 7), (bot_l[0] - 10, wy + 8.5)], k=0.3)
        doc.add (shape (doc, belt, BRASS, shade=BRASS_SHADE, shade_off=(0, 1.8), lw=1.7))
        bx, by = hips[0] + 2 + lean_x * 0.15, wy + 1.5
        doc.add (shape (doc, ellipse (bx, by, 10.5, 8.5), BRASS_HI, shade=BRASS, shade_off=(1.5, 1.5), lw=1.6, weight=None,
                        hi=fill (poly ([(bx, by - 5.5), (bx + 1.6, by - 1.4), (bx + 5.5, by - 1.2), (bx + 2.5, by + 1.4), (bx + 3.5, by + 5.5),
                                        (bx, by + 3.2), (bx - 3.5, by + 5.5), (bx - 2.5, by + 1.4), (bx - 5.5, by - 1.2), (bx - 1.6, by - 1.4)]), RED)))
    # the chrome collar and the grille, turned over on a battered mic
    tilt = mic_tilt (level)
    tf = "rotate(%s %s)" % (n (tilt), pt (col)) if tilt else None
    if tf:
        doc.add ('<g transform="%s">' % tf)
    collar = ellipse (col[0], col[1] - 2, 21.5, 6.5)
    doc.add (shape (doc, collar, CHROME, shade=CHROME_SHADE, shade_off=(3, 1.5),
                    hi=stroke ("M%s Q%s %s" % (pt ((col[0] - 16, col[1])), pt ((col[0] - 5, col[1] + 3.2)), pt ((col[0] + 7, col[1] + 2.5))), CHROME_HI, 1.6), lw=2.0))
    mic_grille (doc, level)
    mic_face (doc, level, face)
    mic_damage (doc, level)
    if tf:
        doc.add ("</g>")
    # the shoulders: a chrome socket on each side of the handle, the arms plug in there
    front_sh = (col[0] + 14, col[1] + 17)
    shoulder (doc, back_sh, 5.0, CHROME, CHROME_SHADE, CHROME_HI)
    # the front arm and glove, up in guard in front of the chin
    fg = (256.0 - slump * 0.5, 133.0 + slump)
    front_angle = 160.0 if level < 100 else 215.0
    limb (doc, [front_sh, (238 - slump * 0.5, 160), glove_cuff (fg, front_angle, 1.25)], CABLE, "#17161a", CABLE_HI, 6.4)
    shoulder (doc, front_sh, 5.4, CHROME, CHROME_SHADE, CHROME_HI)
    glove (doc, fg, front_angle, (RED, RED_SHADE, RED_HI), size=1.25, mirror=True)
    if wobble:
        # wobble marks beside the body
        for s, x in ((-1, 158), (1, 244)):
            doc.add (stroke ("M%s Q%s %s" % (pt ((x, 168)), pt ((x + s * 5, 180)), pt ((x, 192))), "#e4ddcf", 2.0))
            doc.add (stroke ("M%s Q%s %s" % (pt ((x + s * 6, 172)), pt ((x + s * 10, 180)), pt ((x + s * 6, 188))), "#e4ddcf", 1.6))


# ---------------------------------------------------------------- the stick

STICK_HEAD = (367.0, 84.0)


def stick_head (doc, eyes="open"):
    """The stick's tip is its head; the eyes stay inside the blink rectangle."""
    hx, hy = STICK_HEAD
    head = smooth ([(hx, hy - 30), (hx + 15, hy - 25), (hx + 22, hy - 7), (hx + 20, hy + 15), (hx + 10, hy + 28), (hx - 7, hy + 28),
                    (hx - 19, hy + 16), (hx - 22, hy - 4), (hx - 15, hy - 23)], k=1.0)
    hi = [fill (ellipse (hx - 8, hy - 15, 7.5, 10), WOOD_HI),
          stroke ("M%s Q%s %s" % (pt ((hx + 13, hy - 16)), pt ((hx + 17, hy)), pt ((hx + 12, hy + 18))), WOOD_SHADE, 1.4)]
    doc.add (shape (doc, head, WOOD, shade=WOOD_SHADE, shade_off=(4.5, 3), hi=hi, lw=2.2))
    e1, e2 = (355.1, 90.0), (363.9, 89.6)
    if eyes == "open":
        for ex, ey in (e1, e2):
            doc.add (shape (doc, ellipse (ex, ey, 3.3, 6.0), CREAM, lw=1.4, weight=None))
            doc.add (fill (ellipse (ex - 1.5, ey + 0.8, 2.1, 2.9), INK))
            doc.add (fill (circle (ex - 2.0, ey - 0.5, 0.8), "#ffffff"))
    else:
        for ex, ey in (e1, e2):
            doc.add (stroke ("M%s Q%s %s" % (pt ((ex - 3.0, ey + 0.5)), pt ((ex, ey + 3.6)), pt ((ex + 3.0, ey + 0.5))), INK, 1.9))
            doc.add (stroke ("M%s L%s" % (pt ((ex - 2.0, ey + 2.2)), pt ((ex - 2.9, ey + 4.0))), INK, 1.2))
    # angry brows, at the top of the blink rectangle
    doc.add (stroke ("M349.5,80.5 L358.5,83", INK, 2.6))
    doc.add (stroke ("M361,82.6 L368.5,79.8", INK, 2.6))


def stick_mouth (doc, strain=False):
    """A grin on a blue mouthguard with tooth marks; in the full punch it is clenched wide.
    It sits under the blink rectangle, so that blinking never touches it."""
    if strain:
        grin = smooth ([(345, 104.5), (353, 103.5), (362, 103.5), (369, 104.5), (366, 112.5), (356, 114), (347, 111.5)], k=0.55)
        teeth = "M349.5,104 L349.5,112 M354,103.8 L354,113.2 M358.5,103.8 L358.5,113.2 M363,104 L363,112.6"
        mid = "M346.5,108.4 L367.5,108.4"
    else:
        grin = smooth ([(347, 104.5), (354, 106), (361, 106), (367, 104), (364, 110.5), (356, 112.5), (349.5, 110.5)], k=0.55)
        teeth = "M352,106 L352,111.4 M356,106.4 L356,112.2 M360,106.2 L360,111.8"
        mid = ""
    doc.add (shape (doc, grin, BLUE, shade=BLUE_SHADE, shade_off=(0, 1.4), lw=1.7, weight=None,
                    hi=[stroke (teeth, "#9cc2ee", 1.0)] + ([stroke (mid, BLUE_SHADE, 1.1)] if mid else [])))


# Shoulders on the shaft: the near (left) arm starts on the shaft's left edge, the far (right)
# arm behind its right edge, a little higher.
STICK_NEAR_SHOULDER = (360.0, 140.0)
STICK_FAR_SHOULDER = (384.0, 133.0)
STICK_POSES = {
    # name: (far/right glove centre, far angle, near/left glove centre, near angle, far elbow, near elbow)
    "stickGuard": ((325.0, 100.0), 52.0, (331.0, 132.0), 62.0, (352.0, 150.0), (344.0, 166.0)),
    "stickRMid": ((293.0, 94.0), 6.0, (331.0, 132.0), 62.0, (340.0, 122.0), (344.0, 166.0)),
    "stickR": ((257.0, 80.0), 4.0, (331.0, 132.0), 62.0, (316.0, 108.0), (344.0, 166.0)),
    "stickLMid": ((325.0, 100.0), 52.0, (298.0, 120.0), 4.0, (352.0, 150.0), (330.0, 146.0)),
    "stickL": ((325.0, 100.0), 52.0, (261.0, 108.0), 0.0, (352.0, 150.0), (304.0, 132.0)),
}
STICK_GLOVE = 1.25
STICK_IMPACT = {"stickR": (241.0, 74.0), "stickL": (245.0, 104.0)}


def stick (doc, pose):
    far_g, far_a, near_g, near_a, far_el, near_el = STICK_POSES[pose]
    hx, hy = STICK_HEAD
    full = pose in STICK_IMPACT
    # legs and boots; the feet never move
    hips = (386.0, 205.0)
    for foot, knee, hip in (((352.0, 227.0), (363.0, 214.0), (hips[0] - 9, hips[1])), ((411.0, 227.0), (404.0, 214.0), (hips[0] + 9, hips[1]))):
        limb (doc, [hip, knee, foot], WOOD, WOOD_SHADE, WOOD_HI, 5.8)
    for foot, toe in (((352.0, 227.0), -1), ((411.0, 227.0), 1)):
        boot (doc, foot, toe, (BLUE, BLUE_SHADE, BLUE_HI), size=1.15)
    # far arm and glove behind the shaft
    limb (doc, [STICK_FAR_SHOULDER, far_el, glove_cuff (far_g, far_a, STICK_GLOVE)], "#c99d62", "#9c7442", WOOD, 7.0)
    shoulder (doc, STICK_FAR_SHOULDER, 5.6, "#c99d62", "#9c7442", WOOD)
    glove (doc, far_g, far_a, (BLUE, BLUE_SHADE, BLUE_HI), size=STICK_GLOVE)
    # the shaft: a drumstick from the neck under the tip down to the butt at the hips
    shaft = smooth ([(hx - 5, hy + 26), (hx + 8, hy + 28), (hx + 17, 128), (hx + 21, 172), (hx + 24, 208), (hx + 13, 214), (hx + 1, 208),
                     (hx - 3, 172), (hx - 7, 128)], k=0.5)
    hi = [stroke ("M%s Q%s %s" % (pt ((hx + 0, 126)), pt ((hx + 2, 166)), pt ((hx + 5, 202))), WOOD_HI, 3.6),
          stroke ("M%s Q%s %s" % (pt ((hx + 11, 140)), pt ((hx + 13, 160)), pt ((hx + 14, 180))), WOOD_SHADE, 1.2),
          stroke ("M%s Q%s %s" % (pt ((hx + 6, 120)), pt ((hx + 7, 134)), pt ((hx + 9, 150))), WOOD_SHADE, 1.0, opacity=0.7)]
    doc.add (shape (doc, shaft, WOOD, shade=WOOD_SHADE, shade_off=(6, 1), hi=hi, lw=2.2))
    # trunks
    trunks = smooth ([(hx - 10, 178), (hx + 30, 176), (hx + 33, 209), (hx + 13, 215), (hx - 11, 209)], k=0.35)
    doc.add (shape (doc, trunks, BLUE, shade=BLUE_SHADE, shade_off=(3.5, 2), lw=2.0,
                    hi=[fill (poly ([(hx - 12, 175), (hx + 33, 173), (hx + 33, 183), (hx - 12, 185)]), CREAM),
                        stroke ("M%s L%s" % (pt ((hx - 4, 191)), pt ((hx - 6, 206))), BLUE_HI, 2.4)]))
    stick_head (doc)
    stick_mouth (doc, strain=full)
    if full:
        # the effort: a bead of sweat flying off the back of the head and strain marks
        doc.add (shape (doc, smooth ([(392, 70), (396.5, 74), (395, 78.5), (390.5, 76)], k=0.6), "#bfe3f5", lw=1.1, weight=None))
        doc.add (stroke ("M393,90 L401,88 M392.5,97 L400.5,98", INK, 1.6))
    # near arm and glove in front
    limb (doc, [STICK_NEAR_SHOULDER, near_el, glove_cuff (near_g, near_a, STICK_GLOVE)], WOOD, WOOD_SHADE, WOOD_HI, 7.2)
    shoulder (doc, STICK_NEAR_SHOULDER, 5.8, WOOD, WOOD_SHADE, WOOD_HI)
    glove (doc, near_g, near_a, (BLUE, BLUE_SHADE, BLUE_HI), size=STICK_GLOVE)
    if full:
        g = far_g if pose == "stickR" else near_g
        # speed lines behind the punch and the flash where the glove meets the grille
        for dy in (-10, 0, 10):
            doc.add (stroke ("M%s L%s" % (pt ((g[0] + 30, g[1] + dy)), pt ((g[0] + 48 - abs (dy), g[1] + dy))), CREAM, 1.8, opacity=0.9))
        impact (doc, STICK_IMPACT[pose])


# ---------------------------------------------------------------- spray

def spray (doc):
    fx, fy = SPRAY_FROM
    drops = [(-22, -16, 5.5), (-38, -30, 4.5), (-52, -18, 6.0), (-30, 2, 4.0), (-58, -42, 3.6), (-16, -32, 3.8),
             (-70, -24, 4.2), (-44, 10, 3.2), (-64, -2, 3.0), (-26, -44, 3.0), (-8, -22, 3.0), (-48, -50, 2.6),
             (-74, -44, 2.4), (-36, 20, 2.4)]
    for dx, dy, r in drops:
        x, y = fx + dx, fy + dy
        a = math.atan2 (dy, dx)
        # a teardrop with its tail pointing back to the head
        tail = (x - math.cos (a) * r * 2.2, y - math.sin (a) * r * 2.2)
        side = (-math.sin (a) * r, math.cos (a) * r)
        d = smooth ([tail, (x + side[0] * 0.9, y + side[1] * 0.9), (x + math.cos (a) * r, y + math.sin (a) * r), (x - side[0] * 0.9, y - side[1] * 0.9)], k=0.75)
        doc.add (shape (doc, d, "#bfe3f5", shade="#86b9d6", shade_off=(1.2, 1.2),
                        hi=fill (circle (x + math.cos (a) * r * 0.2 - 1, y + math.sin (a) * r * 0.2 - 1, r * 0.3), "#ffffff"), lw=1.4, weight=None))
    # little flecks
    for dx, dy in ((-12, -8), (-20, -26), (-60, -32), (-34, -12), (-10, -40), (-54, 4)):
        doc.add (fill (circle (fx + dx, fy + dy, 1.4), "#e4f4fb"))


# ---------------------------------------------------------------- layers

def build_panel (doc):
    arena (doc)
    barrier (doc)
    spill (doc)
    kit (doc)
    drum_shell (doc)
    hoop (doc, BOTTOM_CY)
    lugs (doc)
    strainer (doc)
    lettering (doc)
    hoop (doc, HEAD_CY)
    drum_head (doc)
    ring_back (doc)
    bell_mount (doc)
    lamp_unlit (doc)
    bell (doc)


def build_crowd (doc):
    # the empty seats behind them, as on the panel, so that the layer is whole where it shows
    arena (doc)
    crowd (doc)
    barrier (doc)
    spill (doc)
    ring_back (doc)


LAYERS = {
    "panel": ((0, 0, 560, 420), build_panel),
    "crowd": (LAYOUT["crowd"], build_crowd),
    "flashes": (LAYOUT["flashes"], flashes),
    "wince": (LAYOUT["wince"], lambda d: mic (d, 30, face="wince")),
    "blink": (LAYOUT["blink"], lambda d: stick_head (d, eyes="closed")),
    "spray": (LAYOUT["spray"], spray),
    "ropesFront": (LAYOUT["ropesFront"], ropes_front),
    "clang": (LAYOUT["clang"], clang),
    "bell": (LAYOUT["bell"], bell),
    "lampLit": (LAYOUT["lampLit"], lamp_lit),
    "lampRays": (LAYOUT["lampRays"], lamp_rays),
}
for _level in (0, 30, 50, 65, 80, 100):
    LAYERS["mic%d" % _level] = (LAYOUT["mic"], (lambda lv: (lambda d: mic (d, lv))) (_level))
for _pose in STICK_POSES:
    LAYERS[_pose] = (LAYOUT["stick"], (lambda p: (lambda d: stick (d, p))) (_pose))


def main ():
    for name, (rect, build) in sorted (LAYERS.items ()):
        doc = Doc ()
        build (doc)
        with open (os.path.join (HERE, name + ".svg"), "w") as out:
            out.write (doc.svg (rect))
    print ("wrote %d layers" % len (LAYERS))


if __name__ == "__main__":
    main ()
