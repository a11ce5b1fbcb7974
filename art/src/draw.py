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
ARENA_3 = "#2f2a26"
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
SKIN = "#3b302a"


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


def ring_points (cx, cy, rx, ry, count, start=0.0, jitter=None):
    out = []
    for i in range (count):
        a = 2 * math.pi * (i / count) + start
        j = 1.0 if jitter is None else jitter[i % len (jitter)]
        out.append ((cx + rx * j * math.cos (a), cy + ry * j * math.sin (a)))
    return out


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
    for i, y in enumerate ((24, 44, 64, 84, 104)):
        c = (ARENA_2, ARENA_2, ARENA_3, ARENA_3, "#332d28")[i]
        doc.add (fill (poly ([(0, y), (560, y), (560, y + 9), (0, y + 9)]), c))
        doc.add (fill (poly ([(0, y + 9), (560, y + 9), (560, y + 10.5), (0, y + 10.5)]), "#191715"))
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

BELL_R = 29.5


def bell_mount (doc):
    """The chrome plate behind the bell, with the dial's ticks, and the bracket up to the lamp."""
    c = BELL_PIVOT
    # bracket from the lamp down to the plate
    doc.add (shape (doc, poly ([(LAMP_C[0] - 5, LAMP_C[1]), (LAMP_C[0] + 5, LAMP_C[1]), (c[0] + 6, c[1] - 30), (c[0] - 6, c[1] - 30)]),
                    CHROME, shade=CHROME_SHADE, shade_off=(2.5, 0), lw=1.5))
    plate = circle (c[0], c[1], 37.0)
    doc.add (shape (doc, plate, CHROME, shade=CHROME_SHADE, shade_off=(2.5, 2.5),
                    hi=stroke (circle (c[0], c[1], 35.2), CHROME_HI, 1.2), lw=2.0))
    doc.add (shape (doc, circle (c[0], c[1], 33.4), "#2a2320", lw=1.2, weight=None))
    for k in range (11):
        a = BELL_ANGLE - 60 + 20 * k
        p0, p1 = polar (c, 30.6, a), polar (c, 33.0, a)
        major = k in (0, 3, 10)
        doc.add (stroke ("M%s L%s" % (pt (p0), pt (p1)), BRASS_HI if major else "#b49a6a", 1.8 if major else 1.2))
    for a in (45, 135, 225, 315):
        p = polar (c, 35.2, a)
        doc.add (fill (circle (p[0], p[1], 0.9), CHROME_SHADE))


def bell (doc):
    """The brass ring bell, drawn at its resting angle; it turns about its pivot."""
    c = BELL_PIVOT
    hi = [stroke (circle (c[0], c[1], BELL_R - 2.6), BRASS_HI, 2.2),
          stroke (circle (c[0], c[1], 20.5), BRASS_SHADE, 1.3),
          stroke (circle (c[0], c[1], 19.2), BRASS_HI, 1.0, opacity=0.8),
          stroke (circle (c[0], c[1], 12.5), BRASS_SHADE, 1.1)]
    doc.add (shape (doc, circle (c[0], c[1], BELL_R), BRASS, hi=hi, lw=2.0, weight=(0.5, 0.5)))
    # three screws round the rim
    for a in (BELL_ANGLE + 60, BELL_ANGLE + 180, BELL_ANGLE + 300):
        p = polar (c, 24.5, a)
        doc.add (shape (doc, circle (p[0], p[1], 1.7), BRASS_SHADE, lw=0.8, weight=None))
    # the striker: an arm from the boss to a hammer head near the rim, the dial's pointer
    tip = polar (c, 21.5, BELL_ANGLE)
    doc.add (tube ("M%s L%s" % (pt (c), pt (tip)), "#5b3a1c", 2.6, edge=1.0))
    ha, hb = polar (tip, 5.5, BELL_ANGLE - 90), polar (tip, 5.5, BELL_ANGLE + 90)
    doc.add (tube ("M%s L%s" % (pt (ha), pt (hb)), RED, 5.2, hi=RED_HI, edge=1.3))
    doc.add (shape (doc, circle (c[0], c[1], 5.4), BRASS, shade=BRASS_SHADE, shade_off=(1.2, 1.2),
                    hi=fill (circle (c[0] - 1.5, c[1] - 1.5, 1.6), BRASS_HI), lw=1.4, weight=None))


LAMP_LENS = 7.0


def lamp_unlit (doc):
    c = LAMP_C
    doc.add (shape (doc, circle (c[0], c[1], 10.6), CHROME, shade=CHROME_SHADE, shade_off=(1.6, 1.6),
                    hi=stroke (circle (c[0], c[1], 9.3), CHROME_HI, 1.0), lw=1.7))
    doc.add (shape (doc, circle (c[0], c[1], LAMP_LENS), LAMP_OFF, shade="#3a1012", shade_off=(-1.6, -1.6),
                    hi=fill (ellipse (c[0] - 2.4, c[1] - 2.6, 2.0, 1.4), "#b4544c"), lw=1.3, weight=None))


def lamp_lit (doc):
    c = LAMP_C
    # a stepped glow that tints the bezel
    doc.add (fill (circle (c[0], c[1], 11.4), LAMP, opacity=0.22))
    doc.add (fill (circle (c[0], c[1], 9.4), LAMP, opacity=0.35))
    doc.add (shape (doc, circle (c[0], c[1], LAMP_LENS), LAMP, shade="#d9141a", shade_off=(-1.6, -1.6),
                    hi=[fill (circle (c[0] - 0.8, c[1] - 0.8, 3.8), "#ff8a70"),
                        fill (circle (c[0] - 1.3, c[1] - 1.4, 2.2), LAMP_CORE)], lw=1.3, weight=None))


def lamp_rays (doc):
    c = LAMP_C
    rays = []
    for i in range (12):
        a = i * 30 + 15
        long_ray = i % 2 == 0
        r0 = 13.0
        # the rays are shorter downwards, where the bell sits
        room = 20.5 if 100 < a < 260 else 24.0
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
    """Heads and shoulders in three rows, dark against the arena, rim-lit by the ring."""
    w = LAYOUT["crowd"][2]
    ink = "#141110"
    rows = [  # head y, head radius, spacing, phase, body tones, rim light strength
        (40.0, 6.0, 16.5, 5.0, ("#2a2420", "#2d2522", "#28241f", "#30271f"), 0.35),
        (64.0, 7.4, 20.0, 13.0, ("#30281f", "#352a24", "#2d2a27", "#382b22"), 0.55),
        (91.0, 9.4, 25.0, 1.0, ("#3a2e25", "#3f3028", "#34302b", "#43322a"), 0.8),
    ]
    raised = {(1, 4), (1, 20), (2, 3), (2, 13), (2, 18), (0, 26)}
    caps = {(2, 8): "#5a2622", (1, 16): "#25344d", (2, 20): "#25344d", (1, 1): "#5a2622"}
    skin = ("#4a3a30", "#3f3129", "#54402f", "#3a2d27")
    hair = ("#1d1714", "#2a1d16", "#181413")
    rim = "#8a6b4c"
    for ri, (hy, hr, sp, ph, tones, rim_k) in enumerate (rows):
        count = int ((w + 2 * sp) / sp)
        for i in range (count):
            cx = -sp + ph + i * sp + ((i * 37 + ri * 11) % 7 - 3) * 0.9
            cy = hy + ((i * 13 + ri * 5) % 5 - 2) * 1.0
            tone = tones[(i * 3 + ri) % len (tones)]
            if (ri, i) in raised:
                # an arm thrown up behind the head, fist clenched
                side = -1 if i % 2 else 1
                ax = cx + side * hr * 1.25
                top = (ax + side * 2.5, cy - hr * 3.0)
                doc.add (tube (smooth ([(ax, cy + hr * 1.4), (ax + side * 1.2, cy - hr * 0.8), top], closed=False), tone, hr * 0.75, edge=1.0, ink=ink))
                doc.add (shape (doc, smooth (ring_points (top[0], top[1] - hr * 0.2, hr * 0.62, hr * 0.7, 7), k=1.0), skin[i % 4], lw=1.1,
                                weight=None, outline=ink, hi=fill (circle (top[0] - hr * 0.25, top[1] - hr * 0.5, hr * 0.25), rim, opacity=rim_k)))
            shoulders = smooth ([(cx - hr * 2.2, hy + hr * 4), (cx - hr * 2.0, cy + hr * 1.45), (cx - hr * 0.9, cy + hr * 0.85),
                                 (cx + hr * 0.9, cy + hr * 0.85), (cx + hr * 2.0, cy + hr * 1.45), (cx + hr * 2.2, hy + hr * 4)], k=0.8)
            doc.add (shape (doc, shoulders, tone, lw=1.1, weight=None, outline=ink,
                            hi=stroke (smooth ([(cx - hr * 1.9, cy + hr * 1.6), (cx - hr * 1.2, cy + hr * 1.05), (cx - hr * 0.5, cy + hr * 0.95)], closed=False), rim, 1.2, opacity=rim_k * 0.8)))
            head_pts = ring_points (cx, cy, hr * 0.9, hr, 10)
            doc.add (shape (doc, smooth (head_pts, k=1.0), skin[(i + ri) % 4], lw=1.1, weight=None, outline=ink,
                            hi=stroke (smooth (head_pts[5:9], closed=False), rim, 1.3, opacity=rim_k)))
            if (ri, i) in caps:
                cap = smooth ([(cx - hr * 1.0, cy - hr * 0.15), (cx - hr * 0.8, cy - hr * 1.05), (cx + hr * 0.8, cy - hr * 1.05),
                               (cx + hr * 1.0, cy - hr * 0.15), (cx + hr * 1.6, cy - hr * 0.05)], k=0.5)
                doc.add (shape (doc, cap, caps[(ri, i)], lw=1.0, weight=None, outline=ink))
            elif (i + ri) % 3 != 1:
                tuft = smooth ([(cx - hr * 0.95, cy - hr * 0.05), (cx - hr * 0.75, cy - hr * 0.9), (cx + hr * 0.4, cy - hr * 1.1),
                                (cx + hr * 0.97, cy - hr * 0.25), (cx + hr * 0.2, cy - hr * 0.6)], k=0.7)
                doc.add (fill (tuft, hair[(i + 2 * ri) % 3]))
    # a foam finger and a home-made sign
    doc.add (shape (doc, smooth ([(118, 36), (120, 23), (124.5, 23), (124, 36), (128, 38), (128, 50), (116, 50), (115, 38)], k=0.4), "#c9602f",
                    shade="#9c4824", shade_off=(1.5, 1.5), lw=1.2, weight=None, outline=ink))
    doc.add (tube ("M468,47 L469,62", "#5b4838", 2.2, edge=0.8, ink=ink))
    doc.add (shape (doc, poly ([(451, 29), (482, 25), (484, 44), (453, 48)]), "#cbbfa9", shade="#a99d88", shade_off=(1.5, 1.5), lw=1.2, weight=None, outline=ink))
    doc.add (stroke ("M457,36.5 L477,33.5 M458,41.5 L471,39.8", "#8e2a25", 2.0))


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


def boot (doc, foot, toe, colours):
    """A boxing boot standing at foot, its toe turned to the left (-1) or right (+1), with a cream sole."""
    base, shade, hi_c = colours
    fx, fy = foot
    d = smooth ([(fx - 6, fy - 8), (fx + 6, fy - 8), (fx + 7, fy - 1), (fx + 7 + toe * 5, fy + 3), (fx + toe * 6, fy + 8),
                 (fx - toe * 9, fy + 8), (fx - 8, fy + 2)], k=0.55)
    doc.add (shape (doc, d, base, shade=shade, shade_off=(2, 2), lw=1.8,
                    hi=[fill (ellipse (fx - 2, fy - 4, 3, 2), hi_c), stroke ("M%s L%s" % (pt ((fx - 8, fy + 5.4)), pt ((fx + 12, fy + 5.4))), CREAM, 2.2)]))


def hose (doc, points, colour, width, hi=None, ink=INK):
    doc.add (tube (smooth (points, closed=False), colour, width, hi=hi, edge=1.5, ink=ink))


# ---------------------------------------------------------------- the microphone

MIC_HEAD = (212.0, 97.0)
MIC_HEAD_R = 31.0


def mic_head_outline (level):
    """The grille's outline: round when fresh, dented and then crumpled as it takes hits."""
    cx, cy = MIC_HEAD
    r = MIC_HEAD_R
    pts = []
    count = 24
    for i in range (count):
        a = 2 * math.pi * i / count
        k = 1.0
        deg = math.degrees (a)  # 0 = right, 90 = down
        if level >= 50:
            # a dent at the upper right, where the stick's right lands
            k -= 0.12 * max (0.0, math.cos (math.radians (deg - 312))) ** 6
        if level >= 65:
            # bent: the top pressed flatter
            k -= 0.07 * max (0.0, math.cos (math.radians (deg - 270))) ** 2
        if level >= 80:
            k -= 0.05 * max (0.0, math.cos (math.radians (deg - 200))) ** 4
        if level >= 100:
            k -= 0.2 * max (0.0, math.cos (math.radians (deg - 285))) ** 3
            k += 0.04 * math.sin (a * 7)
        pts.append ((cx + r * k * math.cos (a), cy + r * k * math.sin (a)))
    return smooth (pts, k=1.0)


def mic_grille (doc, level):
    cx, cy = MIC_HEAD
    r = MIC_HEAD_R
    d = mic_head_outline (level)
    mesh = []
    # the mesh: a lattice of fine silver lines, bent more on a battered grille
    for i in range (-7, 8):
        off = i * 5.0
        wob = 0.0 if level < 65 else (1.5 if level < 100 else 3.2)
        mesh.append (stroke ("M%s Q%s %s" % (pt ((cx + off - 30, cy - 34)), pt ((cx + off + wob, cy)), pt ((cx + off + 30, cy + 34))), GRILLE_HI, 0.9))
        mesh.append (stroke ("M%s Q%s %s" % (pt ((cx + off + 30, cy - 34)), pt ((cx + off - wob, cy)), pt ((cx + off - 30, cy + 34))), GRILLE_HI, 0.9))
    hi = [fill (ellipse (cx - 10, cy - 13, 15, 10), "#565b63", opacity=0.9)] + mesh + [
        stroke (smooth ([(cx - r + 4, cy + 2), (cx - r + 7, cy - 14), (cx - 12, cy - r + 4)], closed=False), "#c4c9d0", 2.0)]
    doc.add (shape (doc, d, GRILLE, shade="#26282c", shade_off=(4, 4), hi=hi, lw=2.0))


def mic_face (doc, level, kind):
    """The face on the grille; everything stays inside the wince rectangle."""
    e1, e2 = (203.0, 96.0), (222.0, 95.0)
    if kind == "wince":
        # eyes squeezed shut, a grimace with clenched teeth, a bead of sweat
        for (ex, ey), s in ((e1, 1), (e2, -1)):
            doc.add (stroke ("M%s L%s L%s" % (pt ((ex - 5 * s, ey - 4)), pt ((ex + 3 * s, ey)), pt ((ex - 5 * s, ey + 4))), INK, 3.6))
            doc.add (stroke ("M%s L%s L%s" % (pt ((ex - 5 * s, ey - 4)), pt ((ex + 3 * s, ey)), pt ((ex - 5 * s, ey + 4))), CREAM, 1.6))
        mouth = smooth ([(200, 106), (211, 104), (222, 105), (224, 111), (211, 114), (199, 112)], k=0.5)
        doc.add (shape (doc, mouth, CREAM, lw=1.8, weight=None))
        doc.add (stroke ("M203,109 L221,108.5 M206,105 L206,113 M211,104.5 L211,113.5 M216,104.5 L216,113.5", INK, 1.1))
        doc.add (shape (doc, smooth ([(229, 86), (231.5, 91), (229, 93.5), (226.5, 91)], k=0.6), "#bfe3f5", lw=1.1, weight=None))
        return
    # eyes: white, pupils looking right at the stick
    swell = level >= 80
    for i, (ex, ey) in enumerate ((e1, e2)):
        if level >= 100:
            # dizzy spirals
            spiral = smooth ([(ex + 4.5 * math.cos (t * 0.9) * (t / 9), ey + 4.5 * math.sin (t * 0.9) * (t / 9)) for t in range (1, 10)], closed=False)
            doc.add (shape (doc, circle (ex, ey, 5.6), CREAM, lw=1.6, weight=None))
            doc.add (stroke (spiral, INK, 1.3))
            continue
        ry = 6.2
        if swell and i == 1:
            ry = 3.2  # swollen shut
        if level >= 65 and i == 0:
            # the black eye
            doc.add (fill (ellipse (ex, ey, 7.6, 7.4), "#5b2f63"))
            doc.add (fill (ellipse (ex - 0.5, ey + 0.6, 6.6, 6.6), "#7b4685"))
        doc.add (shape (doc, ellipse (ex, ey, 4.8, ry), CREAM, lw=1.6, weight=None))
        if ry > 4:
            doc.add (fill (ellipse (ex + 1.8, ey + 0.6, 2.3, 2.8), INK))
            doc.add (fill (circle (ex + 1.1, ey - 0.6, 0.8), "#ffffff"))
        else:
            doc.add (stroke ("M%s L%s" % (pt ((ex - 4.5, ey)), pt ((ex + 4.5, ey))), INK, 1.4))
    # brows
    if level == 0:
        brows = ("M197,87 Q203,84.5 208,87", "M217,86 Q222,83.6 227,86")
    elif level < 65:
        brows = ("M197,88.5 Q203,86 208.5,89.5", "M216.5,89 Q222,85.5 227.5,87")
    else:
        brows = ("M197,86 Q203,88 208.5,87.5", "M216.5,87.5 Q222,88 227.5,85.6")
    for b in brows:
        doc.add (stroke (b, INK, 2.2))
    # mouth: a proud grin, a determined set jaw, a worried wobble, a gasp
    if level == 0:
        m = smooth ([(201, 106), (221, 105), (219, 112), (211, 115), (203, 112)], k=0.6)
        doc.add (shape (doc, m, CREAM, lw=1.7, weight=None))
        doc.add (stroke ("M202,108 L220,107.5", INK, 0.9))
    elif level < 65:
        # a set jaw biting on the red mouthguard
        m = smooth ([(203, 106.5), (212, 106), (220.5, 105.2), (219, 111.5), (212, 114.5), (205, 112)], k=0.6)
        doc.add (shape (doc, m, "#2a0f10", lw=1.7, weight=None,
                        inner=[fill (poly ([(200, 104), (224, 103), (224, 107.8), (200, 108.8)]), RED),
                               fill (ellipse (212, 113.5, 4, 1.8), "#7a2a30")]))
    elif level < 100:
        doc.add (stroke ("M202,111 Q205,107 208,110.5 T214,110.5 T221,109", INK, 1.9))
    else:
        m = smooth ([(205, 106), (215, 106), (216, 113), (210, 116), (204, 113)], k=0.8)
        doc.add (shape (doc, m, "#2a0f10", lw=1.6, weight=None))
        doc.add (shape (doc, smooth ([(207, 112), (213, 112), (213, 118), (210, 119), (207, 117)], k=0.7), "#e86b78", lw=1.2, weight=None))


def mic_damage (doc, level):
    cx, cy = MIC_HEAD
    if level == 0:
        # fresh from the box: a shine on the grille
        for s, (x, y) in ((1.0, (188, 73)), (0.6, (236, 81))):
            star = [(x, y - 6 * s), (x + 1.4 * s, y - 1.4 * s), (x + 6 * s, y), (x + 1.4 * s, y + 1.4 * s),
                    (x, y + 6 * s), (x - 1.4 * s, y + 1.4 * s), (x - 6 * s, y), (x - 1.4 * s, y - 1.4 * s)]
            doc.add (fill (poly (star), "#ffffff"))
    if 50 <= level < 100:
        # a sticking plaster on the dent
        tf = "rotate(-38 %s)" % pt ((231, 76))
        doc.add (shape (doc, smooth ([(222, 72.5), (240, 72.5), (241, 79.5), (221, 79.5)], k=0.2), "#e0b48a",
                        lw=1.3, weight=None, transform=tf, inner=[stroke ("M229,74 L229,78 M233,74 L233,78", "#b98a63", 1.0)]))
    if level >= 80 and level < 100:
        # tape across the grille
        for d in ("M184,82 L241,70", "M186,117 L236,122"):
            doc.add (stroke (d, INK, 7.4, cap="butt"))
            doc.add (stroke (d, "#b8b2a5", 5.2, cap="butt"))
            doc.add (stroke (d, "#d8d2c4", 1.2, cap="butt", transform="translate(0,-1.4)"))
    if level >= 100:
        # a crack, a loose wire and sparks
        doc.add (stroke ("M232,73 L226,80 L231,84 L223,92", INK, 1.8))
        doc.add (tube ("M240,88 C248,84 250,76 246,70", "#c0392b", 1.8, edge=0.8))
        for (x, y), s in (((250, 63), 1.0), ((183, 68), 0.8), ((247, 118), 0.7)):
            bolt = [(x - 4 * s, y - 7 * s), (x + 2 * s, y - 8 * s), (x, y - 2 * s), (x + 5 * s, y - 2.5 * s), (x - 3 * s, y + 8 * s), (x - 1 * s, y + 1 * s), (x - 6 * s, y + 1.5 * s)]
            doc.add (shape (doc, poly (bolt), YELLOW, lw=1.3, weight=None))


def mic (doc, level, face="normal"):
    """The microphone boxer. level: 0, 30, 50, 65, 80, 100 (more battered each time)."""
    wobble = level >= 80
    lean = 0.0 if level < 80 else (2.0 if level < 100 else 4.5)
    hx, hy = MIC_HEAD
    # legs: two cable legs into red boots; the feet never move
    hips = (203.0 - lean * 0.3, 204.0)
    knee_bend = 5.0 if wobble else 0.0
    for foot, knee in (((183.0, 231.5), (190.0 - knee_bend, 219.0)), ((228.0, 231.5), (221.0 + knee_bend, 219.0))):
        hose (doc, [(hips[0] + (foot[0] - 205) * 0.25, hips[1]), knee, foot], CABLE, 4.6, hi=CABLE_HI)
    for foot, toe in (((183.0, 231.5), -1), ((228.0, 231.5), 1)):
        boot (doc, foot, toe, (RED, RED_SHADE, RED_HI))
    # the back arm and glove, behind the body
    back_sh = (200.0 - lean, 150.0)
    front_sh = (228.0 - lean * 0.8, 148.0)
    bg = (171.0 - lean * 1.2, 133.0)
    back_angle = 100.0 if level < 100 else 130.0
    hose (doc, [back_sh, (181 - lean, 160), glove_cuff (bg, back_angle, 0.95)], CABLE, 4.2, hi=CABLE_HI)
    glove (doc, bg, back_angle, (RED, RED_SHADE, RED_HI), size=0.95)
    # the handle: a tapered silver body, leaning towards the stick
    top_l, top_r = (hx - 17 - lean, 126.0), (hx + 17 - lean, 126.0)
    bot_l, bot_r = (194.0 - lean * 0.3, 206.0), (216.0 - lean * 0.3, 206.0)
    body = smooth ([top_l, (hx - lean, 123.0), top_r, ((top_r[0] + bot_r[0]) / 2 + 1, 166), bot_r, (205 - lean * 0.3, 209), bot_l, ((top_l[0] + bot_l[0]) / 2 - 1, 166)], k=0.45)
    hi = [stroke ("M%s L%s" % (pt ((top_l[0] + 6, 132)), pt ((bot_l[0] + 4, 198))), MIC_HI, 3.0)]
    if level >= 65:
        hi.append (stroke ("M%s L%s L%s" % (pt ((top_r[0] - 4, 142)), pt ((top_r[0] - 9, 150)), pt ((top_r[0] - 5, 156))), INK, 1.2))
    doc.add (shape (doc, body, MIC, shade=MIC_SHADE, shade_off=(5, 1), hi=hi, lw=2.0))
    # the chrome collar where the grille sits on the handle
    collar = ellipse (hx - lean * 0.9, 127.5, 19.5, 6.0)
    doc.add (shape (doc, collar, CHROME, shade=CHROME_SHADE, shade_off=(3, 1.5),
                    hi=stroke ("M%s Q%s %s" % (pt ((hx - lean - 14, 129.5)), pt ((hx - lean - 4, 132.5)), pt ((hx - lean + 6, 132))), CHROME_HI, 1.4), lw=1.8))
    # boxing trunks on the lower handle, with a cream waistband
    trunks = smooth ([(bot_l[0] - 7, 178), (bot_r[0] + 8, 177), (bot_r[0] + 10, 205), (206 - lean * 0.3, 209), (bot_l[0] - 9, 206)], k=0.35)
    doc.add (shape (doc, trunks, RED, shade=RED_SHADE, shade_off=(3, 2), lw=1.9,
                    hi=[fill (poly ([(bot_l[0] - 8, 176), (bot_r[0] + 10, 175), (bot_r[0] + 10, 183), (bot_l[0] - 8, 184)]), CREAM),
                        stroke ("M%s L%s" % (pt ((bot_l[0] + 1, 190)), pt ((bot_l[0] - 2, 204))), RED_HI, 2.0)]))
    if level == 0:
        # fresh and proud: the champion's belt
        belt = smooth ([(bot_l[0] - 9, 174), (bot_r[0] + 10, 172.5), (bot_r[0] + 11, 184), (bot_l[0] - 9, 185.5)], k=0.3)
        doc.add (shape (doc, belt, BRASS, shade=BRASS_SHADE, shade_off=(0, 1.6), lw=1.6))
        doc.add (shape (doc, ellipse (205, 179, 9, 7.5), BRASS_HI, shade=BRASS, shade_off=(1.5, 1.5), lw=1.5, weight=None,
                        hi=fill (poly ([(205, 174), (206.5, 177.8), (210, 178), (207.3, 180.3), (208.2, 184), (205, 182), (201.8, 184), (202.7, 180.3), (200, 178), (203.5, 177.8)]), RED)))
    # the grille
    mic_grille (doc, level)
    mic_face (doc, level, face)
    mic_damage (doc, level)
    # the front arm and glove, up in guard under the chin
    fg = (259.0 - lean, 131.0)
    front_angle = 150.0 if level < 100 else 215.0
    hose (doc, [front_sh, (244 - lean, 158), glove_cuff (fg, front_angle)], CABLE, 4.2, hi=CABLE_HI)
    glove (doc, fg, front_angle, (RED, RED_SHADE, RED_HI), size=1.0, mirror=True)
    if wobble:
        # wobble marks beside the body
        for s in (-1, 1):
            x = 205 + s * 36
            doc.add (stroke ("M%s Q%s %s" % (pt ((x, 160)), pt ((x + s * 4, 170)), pt ((x, 180))), "#d8d2c4", 1.6))
            doc.add (stroke ("M%s Q%s %s" % (pt ((x + s * 5, 164)), pt ((x + s * 8, 171)), pt ((x + s * 5, 178))), "#d8d2c4", 1.2))


# ---------------------------------------------------------------- the stick

STICK_HEAD = (368.0, 92.0)


def stick_head (doc, eyes="open"):
    """The stick's tip is its head; the eyes stay inside the blink rectangle."""
    hx, hy = STICK_HEAD
    head = smooth ([(hx, hy - 27), (hx + 13, hy - 22), (hx + 20, hy - 6), (hx + 18, hy + 14), (hx + 9, hy + 25), (hx - 6, hy + 25),
                    (hx - 17, hy + 14), (hx - 20, hy - 4), (hx - 13, hy - 21)], k=1.0)
    hi = [fill (ellipse (hx - 7, hy - 12, 7, 9), WOOD_HI),
          stroke ("M%s Q%s %s" % (pt ((hx + 12, hy - 14)), pt ((hx + 15, hy)), pt ((hx + 11, hy + 16))), WOOD_SHADE, 1.2)]
    doc.add (shape (doc, head, WOOD, shade=WOOD_SHADE, shade_off=(4, 3), hi=hi, lw=2.0))
    e1, e2 = (355.1, 90.0), (363.9, 89.6)
    if eyes == "open":
        for ex, ey in (e1, e2):
            doc.add (shape (doc, ellipse (ex, ey, 3.3, 6.0), CREAM, lw=1.4, weight=None))
            doc.add (fill (ellipse (ex - 1.5, ey + 0.8, 2.1, 2.9), INK))
            doc.add (fill (circle (ex - 2.0, ey - 0.5, 0.75), "#ffffff"))
    else:
        for ex, ey in (e1, e2):
            doc.add (stroke ("M%s Q%s %s" % (pt ((ex - 3.0, ey + 0.5)), pt ((ex, ey + 3.6)), pt ((ex + 3.0, ey + 0.5))), INK, 1.8))
            doc.add (stroke ("M%s L%s" % (pt ((ex - 2.0, ey + 2.2)), pt ((ex - 2.9, ey + 4.0))), INK, 1.2))
    # angry brows, above the blink rectangle
    doc.add (stroke ("M349.5,80.5 L358.5,83", INK, 2.4))
    doc.add (stroke ("M361,82.6 L368.5,79.8", INK, 2.4))
    # a grin with a blue mouthguard
    mouth = smooth ([(349, 104), (356, 103), (363, 104), (360, 110), (352, 110)], k=0.6)
    doc.add (shape (doc, mouth, BLUE, shade=BLUE_SHADE, shade_off=(0, 1.2), lw=1.6, weight=None,
                    hi=stroke ("M352,105.6 L361,105.6", BLUE_HI, 1.2)))


# Shoulders on the shaft; the far (right) arm starts behind the shaft.
STICK_NEAR_SHOULDER = (362.0, 142.0)
STICK_FAR_SHOULDER = (378.0, 138.0)
STICK_POSES = {
    # name: (far/right glove centre, far angle, near/left glove centre, near angle, far elbow, near elbow)
    "stickGuard": ((325.0, 101.0), 52.0, (334.0, 126.0), 62.0, (349.0, 146.0), (351.0, 163.0)),
    "stickRMid": ((290.0, 101.0), 6.0, (334.0, 126.0), 62.0, (334.0, 124.0), (351.0, 163.0)),
    "stickR": ((243.0, 97.0), 2.0, (334.0, 126.0), 62.0, (307.0, 114.0), (351.0, 163.0)),
    "stickLMid": ((325.0, 101.0), 52.0, (293.0, 118.0), 4.0, (349.0, 146.0), (334.0, 138.0)),
    "stickL": ((325.0, 101.0), 52.0, (246.0, 112.0), 0.0, (349.0, 146.0), (304.0, 126.0)),
}


def stick (doc, pose):
    far_g, far_a, near_g, near_a, far_el, near_el = STICK_POSES[pose]
    hx, hy = STICK_HEAD
    # legs and boots; the feet never move
    hips = (386.0, 203.0)
    for foot, knee in (((350.0, 226.0), (362.0, 213.0)), ((409.0, 226.0), (402.0, 213.0))):
        hose (doc, [(hips[0] + (foot[0] - 380) * 0.3, hips[1]), knee, foot], WOOD_SHADE, 4.6, hi=WOOD)
    for foot, toe in (((350.0, 226.0), -1), ((409.0, 226.0), 1)):
        boot (doc, foot, toe, (BLUE, BLUE_SHADE, BLUE_HI))
    # far arm and glove behind the shaft
    hose (doc, [STICK_FAR_SHOULDER, far_el, glove_cuff (far_g, far_a, 0.98)], WOOD_SHADE, 5.4, hi=WOOD)
    glove (doc, far_g, far_a, (BLUE, BLUE_SHADE, BLUE_HI), size=0.98)
    # the shaft: a drumstick from the neck under the tip down to the butt at the hips
    shaft = smooth ([(hx - 4, hy + 22), (hx + 7, hy + 24), (hx + 15, 128), (hx + 19, 170), (hx + 21, 205), (hx + 12, 211), (hx + 1, 205),
                     (hx - 2, 170), (hx - 5, 128)], k=0.5)
    hi = [stroke ("M%s Q%s %s" % (pt ((hx + 1, 128)), pt ((hx + 3, 165)), pt ((hx + 6, 200))), WOOD_HI, 3.2),
          stroke ("M%s Q%s %s" % (pt ((hx + 10, 140)), pt ((hx + 12, 160)), pt ((hx + 13, 178))), WOOD_SHADE, 1.0),
          stroke ("M%s Q%s %s" % (pt ((hx + 6, 122)), pt ((hx + 7, 134)), pt ((hx + 9, 150))), WOOD_SHADE, 0.9, opacity=0.7)]
    doc.add (shape (doc, shaft, WOOD, shade=WOOD_SHADE, shade_off=(5, 1), hi=hi, lw=2.0))
    # trunks
    trunks = smooth ([(hx - 8, 178), (hx + 27, 176), (hx + 30, 207), (hx + 12, 212), (hx - 9, 207)], k=0.35)
    doc.add (shape (doc, trunks, BLUE, shade=BLUE_SHADE, shade_off=(3, 2), lw=1.9,
                    hi=[fill (poly ([(hx - 10, 175), (hx + 30, 173), (hx + 30, 182), (hx - 10, 184)]), CREAM),
                        stroke ("M%s L%s" % (pt ((hx - 3, 190)), pt ((hx - 5, 204))), BLUE_HI, 2.0)]))
    stick_head (doc)
    # near arm and glove in front
    hose (doc, [STICK_NEAR_SHOULDER, near_el, glove_cuff (near_g, near_a, 1.02)], WOOD, 5.6, hi=WOOD_HI)
    glove (doc, near_g, near_a, (BLUE, BLUE_SHADE, BLUE_HI), size=1.02)
    if pose in ("stickR", "stickL"):
        # speed lines behind the punch
        g = far_g if pose == "stickR" else near_g
        for dy in (-9, 0, 9):
            doc.add (stroke ("M%s L%s" % (pt ((g[0] + 24, g[1] + dy)), pt ((g[0] + 40 - abs (dy), g[1] + dy))), CREAM, 1.6, opacity=0.85))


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
