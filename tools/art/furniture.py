"""Flat-lit pieces drawn from shapes: the drawer tray, the top rail and the slide switch.

Landmarks (cutout px) the page rests on:
- drawer.webp 2094 x 628: top-row fields y 102..278 at DRAWER_TOP, band centred on y 67;
  bottom-row fields y 369..561 at DRAWER_BOTTOM, band centred on y 335.5.
- rail.webp 1476 x 194: axis 736.5, opaque top y 5, button face midline 123.5,
  dark glass 442,91..1031,156, cream button fields x 186..426 and 1049..1290.
- slide-frame.webp 1352 x 458: anchor (703.5, 228), body 1293 wide, slot 889 long.
- slide-thumb.webp 430 x 328: anchor (213.5, 163.5), body 371 wide.
"""
import numpy as np

from artlib import Piece, grain, shade
from shapes import (M_GILT, P, bead_row, circle, cream, frame, gilt, ivory, navy, poly, rect, rrect,
                    star_points, stroke_layer)

DRAWER = (2094, 628)
DRAWER_TOP = [(89, 477), (501, 878), (902, 1438), (1463, 2001)]
DRAWER_TOP_Y = (102, 278)
DRAWER_BOTTOM = [(92, 977), (1001, 1556), (1580, 2003)]
DRAWER_BOTTOM_Y = (369, 561)
BANDS = (67, 335.5)

RAIL = (1476, 194)
RAIL_AX = 736.5
RAIL_FACE = 123.5
RAIL_GLASS = (442, 91, 1031, 156)
RAIL_FIELDS = [(186, 426), (1049, 1290)]

SLIDE_FRAME = (1352, 458)
SLIDE_THUMB = (430, 328)


def finish(p, depth, seed):
    col, hgt, mat = p.render()
    img = shade(col, hgt, mat, depth=depth)
    enamel = np.clip(mat[..., 1] * mat[..., 3] * (1 - mat[..., 0]), 0, 1)
    grain(img, enamel, 0.02, 3, seed)
    grain(img, mat[..., 0] * mat[..., 3], 0.05, 1.5, seed + 1)
    return img, mat


def drawer():
    w, h = DRAWER
    p = Piece(w, h)
    # Tray: cream body with a gilt rim; a front lip with a pull at the bottom.
    frame(p, rrect(4, 2, w - 4, 622, 18), rrect(26, 22, w - 26, 600, 10), 0.85, 4)
    cream(p, rrect(26, 22, w - 26, 600, 10), 0.3)
    rows = [(BANDS[0], DRAWER_TOP_Y, DRAWER_TOP), (BANDS[1], DRAWER_BOTTOM_Y, DRAWER_BOTTOM)]
    for band_y, (f0, f1), fields in rows:
        x0, x1 = fields[0][0] - 24, fields[-1][1] + 24
        # Navy enamel band with gilt edges.
        frame(p, rrect(x0 - 6, band_y - 28, x1 + 6, band_y + 28, 12), rrect(x0, band_y - 22, x1, band_y + 22, 8), 0.8, 2.5)
        navy(p, rrect(x0, band_y - 22, x1, band_y + 22, 8), 0.42)
        stroke_layer(p, rrect(x0 + 8, band_y - 15, x1 - 8, band_y + 15, 5), 1.4, '#d9b462', 0.45, M_GILT, 0.2)
        for a, b in fields:
            frame(p, rrect(a - 13, f0 - 13, b + 13, f1 + 13, 10), rrect(a, f0, b, f1, 6), 0.8, 2.5)
            cream(p, rrect(a, f0, b, f1, 6), 0.2, color='#f3e8ca')
    # Front lip and pull.
    gilt(p, rect(20, 582, w - 20, 604), 0.75, 3)
    bead_row(p, 30, w - 30, 593, 3.4, 2.6)
    m = w / 2
    gilt(p, rrect(m - 70, 572, m + 70, 614, 14), 0.9, 4)
    navy(p, rrect(m - 56, 582, m + 56, 604, 8), 0.5)
    for s in (-1, 1):
        gilt(p, circle(m + s * 88, 593, 7), 1.0, 2)
    img, _ = finish(p, 24, 31)
    return img


def rail():
    w, h = RAIL
    p = Piece(w, h)
    ax = RAIL_AX

    def M(x):
        return 2 * ax - x
    # Bar: gilt frame around a cream face.
    frame(p, rrect(58, 56, M(58), 188, 16), rrect(74, 70, M(74), 176, 10), 0.85, 3)
    cream(p, rrect(74, 70, M(74), 176, 10), 0.33)
    bead_row(p, 150, M(150), 63, 2.6, 2.2)
    # Pinnacles at both ends.
    for s in (1, -1):
        cx = 64 if s == 1 else M(64)
        gilt(p, rrect(cx - 50, 44, cx + 50, 192, 12), 0.85, 4)
        cream(p, rrect(cx - 34, 76, cx + 34, 170, 8), 0.35)
        # A gilt rosette on the cream inset.
        gilt(p, poly(star_points(cx, 123, 9, 24, 8)), 0.75, 1.5)
        gilt(p, circle(cx, 123, 8), 0.95, 1.8)
        navy(p, circle(cx, 123, 3.5), 0.9)
        gilt(p, poly([(cx - 30, 46), (cx - 5, 14), (cx + 5, 14), (cx + 30, 46)]), 0.95, 3)
        gilt(p, circle(cx, 14, 8.5), 1.0, 2.5)
        gilt(p, poly([(cx - 2.2, 10), (cx, 4.4), (cx + 2.2, 10)]), 0.9, 0.8)
    # Centre crest over the glass.
    gilt(p, f'M{ax - 90},72Q{ax},{30} {ax + 90},72Z', 0.8, 3)
    gilt(p, circle(ax, 40, 6), 0.95, 2)
    # Button fields: cream plates in thin gilt frames.
    for a, b in RAIL_FIELDS:
        frame(p, rrect(a - 8, 85, b + 8, 162, 14), rrect(a, 93, b, 154, 9), 0.8, 2.2)
        cream(p, rrect(a, 93, b, 154, 9), 0.22, color='#f3e8ca')
    # Display glass: dark, deep, with a gilt bezel.
    x0, y0, x1, y1 = RAIL_GLASS
    frame(p, rrect(x0 - 12, y0 - 12, x1 + 12, y1 + 12, 42), rrect(x0, y0, x1, y1, 32), 0.9, 3)
    p.defs_add('<linearGradient id="dglass" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#0a0e22"/><stop offset=".55" stop-color="#131a3a"/>'
               '<stop offset="1" stop-color="#1b2450"/></linearGradient>')
    p.add(P(rrect(x0, y0, x1, y1, 32)), 'url(#dglass)', 0.15, (0, 0.9, 0), 0)
    # A soft reflection on the glass's upper half.
    p.raw(f'<path d="{rrect(x0 + 14, y0 + 5, x1 - 14, y0 + 26, 18)}" fill="#ffffff" fill-opacity=".05"/>')
    img, _ = finish(p, 20, 41)
    img[:5] = 0   # the finials' tips: opaque from row 5
    return img


def slide_frame():
    w, h = SLIDE_FRAME
    p = Piece(w, h)
    cx, cy = 703.5, 228
    x0, x1 = cx - 646.5, cx + 646.5
    frame(p, rrect(x0, cy - 196, x1, cy + 196, 60), rrect(x0 + 40, cy - 156, x1 - 40, cy + 156, 32), 0.85, 7)
    cream(p, rrect(x0 + 40, cy - 156, x1 - 40, cy + 156, 32), 0.32)
    # Slot.
    s0, s1 = cx - 444.5, cx + 444.5
    frame(p, rrect(s0 - 16, cy - 64, s1 + 16, cy + 64, 64), rrect(s0, cy - 48, s1, cy + 48, 48), 0.6, 4,
          color='#b58c40')
    p.add(P(rrect(s0, cy - 48, s1, cy + 48, 48)), '#120d08', 0.0, (0, 0.2, 0), 0)
    # Two screws.
    for sx in (x0 + 112, x1 - 112):
        gilt(p, circle(sx, cy, 40), 0.95, 8)
        p.add(P(rect(sx - 30, cy - 5, sx + 30, cy + 5)), '#5c4018', 0.55, (1, 0, 0), 1.5,
              extra=f' transform="rotate(-30 {sx} {cy})"')
    img, _ = finish(p, 40, 51)
    return img


def slide_thumb():
    w, h = SLIDE_THUMB
    p = Piece(w, h)
    cx, cy = 213.5, 163.5
    x0, x1 = cx - 185.5, cx + 185.5
    y0, y1 = cy - 140, cy + 140
    # Gilt cheeks on both sides, ivory ridged body between.
    gilt(p, rrect(x0, y0, x1, y1, 40), 0.8, 8)
    ivory(p, rrect(x0 + 70, y0 + 10, x1 - 70, y1 - 10, 18), 0.6, 4)
    n = 9
    for i in range(n):
        x = x0 + 92 + i * (x1 - x0 - 184) / (n - 1)
        p.add(P(rrect(x - 6, y0 + 26, x + 6, y1 - 26, 6)), '#efe4c8', 0.95, (0, 0.5, 0), 3)
    for s in (x0 + 35, x1 - 35):
        gilt(p, circle(s, cy, 16), 1.0, 4)
    img, _ = finish(p, 60, 61)
    return img
