"""Reusable shape builders (SVG path data and Piece layers) shared by the pieces."""
import math

from artlib import CREAM, IVORY, NAVY

GILT = '#d2a54f'
GILT_DARK = '#8d6524'
SILVER = '#c9ced6'

M_GILT = (1, 0.2, 0)
M_ENAMEL = (0, 0.45, 0)
M_NAVY = (0, 0.8, 0)
M_GLASS = (0, 0, 1)
M_PRINT = (0, 0.1, 0)


def rect(x0, y0, x1, y1):
    return f'M{x0},{y0}H{x1}V{y1}H{x0}Z'


def rrect(x0, y0, x1, y1, r):
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    return (f'M{x0 + r},{y0}H{x1 - r}A{r},{r} 0 0 1 {x1},{y0 + r}V{y1 - r}'
            f'A{r},{r} 0 0 1 {x1 - r},{y1}H{x0 + r}A{r},{r} 0 0 1 {x0},{y1 - r}'
            f'V{y0 + r}A{r},{r} 0 0 1 {x0 + r},{y0}Z')


def circle(cx, cy, r):
    return f'M{cx - r},{cy}A{r},{r} 0 1 0 {cx + r},{cy}A{r},{r} 0 1 0 {cx - r},{cy}Z'


def arch_top(x0, x1, ybase, rise, ybottom):
    """A panel with a segmental arch top: sides from ybase down to ybottom, apex rise above ybase."""
    half = (x1 - x0) / 2
    r = (half * half + rise * rise) / (2 * rise)
    return f'M{x0},{ybottom}V{ybase}A{r},{r} 0 0 1 {x1},{ybase}V{ybottom}Z'


def round_arch(cx, cy, r, ybottom):
    return f'M{cx - r},{ybottom}V{cy}A{r},{r} 0 0 1 {cx + r},{cy}V{ybottom}Z'


def poly(pts):
    return 'M' + 'L'.join(f'{x:.2f},{y:.2f}' for x, y in pts) + 'Z'


def P(d, rule='nonzero'):
    return f'<path d="{d}" fill="{{fill}}" fill-rule="{rule}"{{extra}}/>'


def gilt(p, d, h=0.75, blur=2.0, rule='nonzero', color=GILT):
    p.add(P(d, rule), color, h, M_GILT, blur)


def frame(p, outer, inner, h=0.75, blur=2.0, color=GILT):
    p.add(P(outer + inner, 'evenodd'), color, h, M_GILT, blur)


def cream(p, d, h=0.35, blur=0, color=CREAM, rule='nonzero'):
    p.add(P(d, rule), color, h, M_ENAMEL, blur)


def ivory(p, d, h=0.4, blur=0):
    p.add(P(d), IVORY, h, M_ENAMEL, blur)


def navy(p, d, h=0.3, blur=0, color=NAVY, rule='nonzero'):
    p.add(P(d, rule), color, h, M_NAVY, blur)


def printed(p, d, color=NAVY):
    """Flat printed ink: colour only, the height below stays."""
    p.add(P(d), color, None, M_PRINT)


def bead_row(p, x0, x1, y, r, gap, h=0.8):
    """A row of gilt beads (pearl moulding)."""
    n = int((x1 - x0) // (2 * r + gap))
    if n <= 0:
        return
    step = (x1 - x0) / n
    d = ''.join(circle(x0 + step * (i + 0.5), y, r) for i in range(n))
    gilt(p, d, h, blur=r * 0.5)


def dentils(p, x0, x1, y0, y1, w, gap, h=0.7):
    n = int((x1 - x0) // (w + gap))
    if n <= 0:
        return
    step = (x1 - x0) / n
    d = ''.join(rect(x0 + step * i + gap / 2, y0, x0 + step * i + gap / 2 + w, y1) for i in range(n))
    gilt(p, d, h, blur=1.0)


def scroll(cx, cy, s, flip=1):
    """A C-scroll flourish path (stroked), scaled by s, mirrored with flip = -1."""
    def X(x):
        return cx + flip * x * s

    def Y(y):
        return cy + y * s
    return (f'M{X(0)},{Y(0)}C{X(10)},{Y(-9)} {X(26)},{Y(-9)} {X(34)},{Y(-2)}'
            f'C{X(42)},{Y(5)} {X(38)},{Y(15)} {X(30)},{Y(14)}C{X(24)},{Y(13)} {X(24)},{Y(6)} {X(29)},{Y(5)}')


def stroke_layer(p, d, width, color=GILT, h=0.8, mat=M_GILT, blur=0.8):
    shape = (f'<path d="{d}" fill="none" stroke="{{fill}}" stroke-width="{width}" '
             f'stroke-linecap="round" stroke-linejoin="round"{{extra}}/>')
    p.add(shape, color, h, mat, blur)


def ring(cx, cy, r0, r1):
    return circle(cx, cy, r1) + circle(cx, cy, r0)


def star_points(cx, cy, r0, r1, n, rot=0.0):
    pts = []
    for i in range(2 * n):
        a = rot + math.pi * i / n
        r = r1 if i % 2 == 0 else r0
        pts.append((cx + r * math.sin(a), cy - r * math.cos(a)))
    return pts
