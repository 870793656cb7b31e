"""The maker's mark and wordmark, as single-colour navy SVGs.

brand-mark.svg: view box 2048 x 1913, one shape (a V of a stem and a leaf), its ink centroid
at 0.599 of the width and 0.455 of the height (the page centres the mark on those points).
brand-wordmark.svg: view box 1042.6 x 154, VESKWOOD in spaced capitals whose height is
154 / 2.2 = 70, tops at y 42, ink spanning the full width.
"""
import numpy as np

from artlib import NAVY, rsvg, text_path

MARK_W, MARK_H = 2048, 1913
WORD_W, WORD_H = 1042.6, 154
CAP = WORD_H / 2.2
CAP_TOP = 42


def _mark_path(dx, dy=0.0):
    def P(x, y):
        return f'{x + dx:.1f},{y + dy:.1f}'
    # Left stroke of the V: a tapering blade.
    stem = (f'M{P(262, 150)}L{P(430, 120)}C{P(620, 700)} {P(820, 1330)} {P(1016, 1836)}'
            f'L{P(930, 1860)}C{P(700, 1380)} {P(470, 760)} {P(262, 150)}Z')
    # Right stroke: a broad leaf rising from the same foot, with its midrib cut out.
    leaf = (f'M{P(960, 1850)}C{P(1020, 1300)} {P(1240, 640)} {P(1860, 90)}'
            f'C{P(1930, 560)} {P(1700, 1240)} {P(1060, 1860)}Z')
    rib = (f'M{P(1050, 1700)}C{P(1200, 1250)} {P(1450, 760)} {P(1800, 200)}'
           f'C{P(1500, 790)} {P(1260, 1270)} {P(1080, 1712)}Z')
    # A small second leaf on the left stroke.
    bud = (f'M{P(560, 860)}C{P(420, 760)} {P(300, 700)} {P(150, 720)}'
           f'C{P(250, 860)} {P(420, 900)} {P(560, 880)}Z')
    return stem + leaf + rib + bud


def _svg(w, h, d):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {w} {h}" width="{w}" height="{h}">'
            f'<path fill="{NAVY}" fill-rule="evenodd" d="{d}"/></svg>\n')


def mark():
    # Place the shape so its ink centroid lies at 0.599 of the width and 0.455 of the height
    # (the points the crest layout centres).
    d = _mark_path(0)
    img = rsvg(_svg(MARK_W, MARK_H, d), MARK_W // 4, MARK_H // 4)
    a = img[..., 3]
    sx, sy = MARK_W / a.shape[1], MARK_H / a.shape[0]
    cx = (a.sum(0) * (np.arange(a.shape[1]) + 0.5)).sum() / a.sum() * sx
    cy = (a.sum(1) * (np.arange(a.shape[0]) + 0.5)).sum() / a.sum() * sy
    d = _mark_path(0.599 * MARK_W - cx, 0.455 * MARK_H - cy)
    return _svg(MARK_W, MARK_H, d)


def wordmark():
    d, lo, hi = text_path('VESKWOOD', 'cinzel', 600, CAP, 0, CAP_TOP + CAP, width=WORD_W, anchor='start')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {WORD_W} {WORD_H}" '
            f'width="{WORD_W}" height="{WORD_H}"><path fill="{NAVY}" d="{d}"/></svg>\n')
