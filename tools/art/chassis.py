"""The organ cabinet (chassis.webp, 1536 x 1024) and the unlit window (window-off.webp).

Landmarks the page layout rests on (art px): opaque columns 131..1404, rows 12..981;
mirror axis x 769; cream knob panels at PANELS from y 538 to 777; crest band cream from
y 30 to 97 at the axis; stained glass x 574..961, arch centre (767.5, 323.5) radius 193,
down to y 372; door face x 640..912, y 798..920, ornaments on x 770; feet end at y 971.
"""
import math

import numpy as np

from artlib import NAVY, Piece, blur, clip_box, grain, noise, rsvg, shade, svg_doc, text_path
from shapes import (GILT, GILT_DARK, M_GILT, P, arch_top, bead_row,
                    circle, cream, dentils, frame, gilt, navy, poly, printed, rect, round_arch,
                    rrect, scroll, stroke_layer)

W, H = 1536, 1024
AX = 769            # mirror axis of the controls
OX = 767.5          # centre of the outer silhouette and the glass
BOUNDS = (131, 12, 1404, 981)
PANELS = [(234, 407), (411, 583), (598, 771), (774, 947), (964, 1128), (1132, 1303)]
PANEL_TOP, PANEL_BOTTOM = 538, 777
GLASS_C, GLASS_R, GLASS_BOTTOM = (767.5, 323.5), 193, 372
GLASS_X = (574.5, 960.5)
DOOR = (640, 798, 912, 920)
CREST = (30, 97)
FEET_END = 971
WINDOW_OFF = (566, 120, 404, 260)   # x, y, w, h of window-off.webp in chassis px


def mirror(x):
    return 2 * OX - x


def glass_outline():
    cx, cy = GLASS_C
    return round_arch(cx, cy, GLASS_R, GLASS_BOTTOM)


def sector(cx, cy, a0, a1, r0, r1):
    """Annular sector, angles in degrees clockwise from straight up."""
    def pt(a, r):
        t = math.radians(a)
        return cx + r * math.sin(t), cy - r * math.cos(t)
    x0, y0 = pt(a0, r0)
    x1, y1 = pt(a0, r1)
    x2, y2 = pt(a1, r1)
    x3, y3 = pt(a1, r0)
    large = 1 if a1 - a0 > 180 else 0
    d = f'M{x0:.2f},{y0:.2f}L{x1:.2f},{y1:.2f}A{r1},{r1} 0 {large} 1 {x2:.2f},{y2:.2f}L{x3:.2f},{y3:.2f}'
    if r0 > 0:
        d += f'A{r0},{r0} 0 {large} 0 {x0:.2f},{y0:.2f}'
    return d + 'Z'


JEWELS = {
    'ruby': '#a3122f', 'ruby2': '#c22a3a', 'sapph': '#1b3f9c', 'sapph2': '#2a5fc0',
    'emer': '#0f7a4e', 'emer2': '#23985f', 'amber': '#e39a1c', 'gold': '#f5c94f',
    'viol': '#5b2a8c', 'sky': '#5d9fd8', 'pale': '#f3e2a6',
}


def _jitter(hex_colour, k):
    """A per-pane variation of a jewel colour (hand-made glass is never even)."""
    r, g, b = (int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))
    f = 0.86 + 0.24 * ((k * 0.61803) % 1.0)
    return '#%02x%02x%02x' % tuple(min(255, int(v * f)) for v in (r, g, b))


GX, GY, GW, GH = 566, 120, 404, 260   # raster box of the glass field (chassis px)


def quarry_field(rc, r_rose, sill, seed=7):
    """Irregular glass quarries (a jittered Voronoi tiling) around the rose, as data URIs:
    the coloured panes, and the lead between them as colour, height and material images."""
    import base64
    import io
    from PIL import Image
    rng = np.random.default_rng(seed)
    pts = []
    for _ in range(4000):
        x, y = rng.uniform(GX, GX + GW), rng.uniform(GY, sill + 4)
        if all((x - a) ** 2 + (y - b) ** 2 > 20 ** 2 for a, b in pts):
            pts.append((x, y))
    pts = np.array(pts)
    yy, xx = np.mgrid[GY:GY + GH, GX:GX + GW] + 0.5
    d2 = (xx[..., None] - pts[:, 0]) ** 2 + (yy[..., None] - pts[:, 1]) ** 2
    label = d2.argmin(-1)
    blues = ['#1b3f9c', '#2a5fc0', '#173585', '#2d4db3', '#203f8f']
    cols = []
    for i, (x, y) in enumerate(pts):
        u = rng.random()
        if u < 0.08:
            c = JEWELS['ruby']
        elif u < 0.26:
            c = JEWELS['viol']
        elif y > 300 and u < 0.5:
            c = JEWELS['emer'] if u < 0.4 else JEWELS['emer2']
        else:
            c = blues[i % len(blues)]
        cols.append(_jitter(c, i))
    rgb = np.array([[int(c[k:k + 2], 16) for k in (1, 3, 5)] for c in cols], np.float32) / 255
    img = rgb[label]
    # Each pane a little lighter towards its upper left (the glass's own thickness).
    cxs, cys = pts[label, 0], pts[label, 1]
    img *= (1 + 0.10 * np.clip(((cxs - xx) + (cys - yy)) / 20, -1, 1))[..., None]
    edge = np.zeros(label.shape, bool)
    edge[:, 1:] |= label[:, 1:] != label[:, :-1]
    edge[1:, :] |= label[1:, :] != label[:-1, :]
    lead = np.clip(blur(edge.astype(np.float32), 0.9) * 2.6, 0, 1)
    # No quarries inside the rose (it is drawn over) or below the sill.
    keep = (np.hypot(xx - rc[0], yy - rc[1]) > r_rose - 2) & (yy < sill)
    lead *= keep

    def uri(arr, mode):
        buf = io.BytesIO()
        Image.fromarray((np.clip(arr, 0, 1) * 255 + 0.5).astype(np.uint8), mode).save(buf, 'PNG')
        return 'data:image/png;base64,' + base64.b64encode(buf.getvalue()).decode()
    field = uri(np.dstack([img, np.ones_like(lead)]), 'RGBA')
    lead_colour = uri(np.dstack([np.full(lead.shape + (3,), [0.165, 0.145, 0.125]), lead]), 'RGBA')
    lead_height = uri(np.dstack([np.full(lead.shape + (3,), 0.59), lead]), 'RGBA')
    lead_mat = uri(np.dstack([np.full(lead.shape + (3,), [0.43, 0.24, 0.0]), lead]), 'RGBA')
    return field, (lead_colour, lead_height, lead_mat)


def stained_glass(p):
    """Leaded jewel glass inside the window arch (emissive: lit from behind)."""
    cx, cy = GLASS_C
    rc = (767.5, 282)
    sill = GLASS_BOTTOM - 24
    p.defs_add(f'<clipPath id="glass"><path d="{glass_outline()}"/></clipPath>'
               f'<clipPath id="panes"><rect x="0" y="0" width="{W}" height="{sill}"/></clipPath>'
               '<radialGradient id="pane" cx=".42" cy=".38" r=".7">'
               '<stop offset="0" stop-color="#fff" stop-opacity=".22"/>'
               '<stop offset="1" stop-color="#000" stop-opacity=".18"/></radialGradient>')
    # The field around the rose: irregular quarries, mostly deep blues, raster-built.
    field_img, lead_img = quarry_field(rc, 100, sill)
    p.raw(f'<g clip-path="url(#glass)"><image x="{GX}" y="{GY}" width="{GW}" height="{GH}" href="{field_img}"/></g>',
          None,
          f'<g clip-path="url(#glass)"><path d="{glass_outline()}" fill="rgb(0,0,255)"/></g>')
    p.raw(f'<g clip-path="url(#glass)"><image x="{GX}" y="{GY}" width="{GW}" height="{GH}" href="{lead_img[0]}"/></g>',
          f'<g clip-path="url(#glass)"><image x="{GX}" y="{GY}" width="{GW}" height="{GH}" href="{lead_img[1]}"/></g>',
          f'<g clip-path="url(#glass)"><image x="{GX}" y="{GY}" width="{GW}" height="{GH}" href="{lead_img[2]}"/></g>')
    # The rose: a gold heart, eight ruby lobes on sapphire, a ring of gold beads.
    cells = []  # (path, colour)
    cells.append((circle(*rc, 98), 'sapph'))
    for i in range(12):
        cells.append((sector(*rc, 30 * i, 30 * i + 30, 70, 98), 'amber' if i % 2 else 'gold'))
    for i in range(12):
        a = math.radians(30 * i + 15)
        cells.append((circle(rc[0] + 84 * math.sin(a), rc[1] - 84 * math.cos(a), 8.5), 'ruby2'))
    for i in range(8):
        a = math.radians(45 * i)
        cells.append((circle(rc[0] + 46 * math.sin(a), rc[1] - 46 * math.cos(a), 19), 'ruby' if i % 2 else 'ruby2'))
    cells.append((circle(*rc, 26), 'gold'))
    cells.append((circle(*rc, 11), 'amber'))
    body = ''
    lead = ''
    for k, (d, c) in enumerate(cells):
        body += f'<path d="{d}" fill="{_jitter(JEWELS[c], k)}"/><path d="{d}" fill="url(#pane)"/>'
        lead += f'<path d="{d}" fill="none" stroke="{{fill}}" stroke-width="3.2"/>'
    body = f'<g clip-path="url(#panes)">{body}</g>'
    lead = f'<g clip-path="url(#panes)">{lead}</g>'
    # Border band of alternating jewels just inside the arch.
    rb = GLASS_R - 9
    border = f'M{cx - rb},{sill}V{cy}A{rb},{rb} 0 0 1 {cx + rb},{cy}V{sill}'
    body += f'<path d="{border}" fill="none" stroke="{JEWELS["ruby"]}" stroke-width="18"/>'
    body += (f'<path d="{border}" fill="none" stroke="{JEWELS["gold"]}" stroke-width="18" '
             f'stroke-dasharray="14 14"/>')
    lead += (f'<path d="{border}" fill="none" stroke="{{fill}}" stroke-width="20" '
             f'stroke-dasharray="2.6 11.4 2.6 11.4" stroke-dashoffset="1.3"/>')
    inner = GLASS_R - 18
    lead += (f'<path d="M{cx - inner},{sill}V{cy}A{inner},{inner} 0 0 1 {cx + inner},{cy}'
             f'V{sill}" fill="none" stroke="{{fill}}" stroke-width="3.2"/>')
    # A sill of small quarries along the bottom.
    for i in range(16):
        x = cx - GLASS_R + 2 * GLASS_R * i / 16
        c = _jitter(JEWELS['sky'] if i % 2 else JEWELS['amber'], i + 40)
        body += f'<rect x="{x:.1f}" y="{sill}" width="{2 * GLASS_R / 16 + 0.5:.1f}" height="24" fill="{c}"/>'
    lead += f'<path d="M{cx - GLASS_R},{sill}H{cx + GLASS_R}" stroke="{{fill}}" stroke-width="3.2"/>'
    for i in range(1, 16):
        x = cx - GLASS_R + 2 * GLASS_R * i / 16
        lead += f'<path d="M{x:.1f},{sill}V{GLASS_BOTTOM}" stroke="{{fill}}" stroke-width="3"/>'
    p.raw(f'<g clip-path="url(#glass)">{body}</g>',
          '<g clip-path="url(#glass)"><path d="' + glass_outline() + '" fill="rgb(70,70,70)"/></g>',
          '<g clip-path="url(#glass)"><path d="' + glass_outline() + '" fill="rgb(0,0,255)"/></g>')
    # Lead cames: raised dark metal, drawn over the glass.
    p.raw('<g clip-path="url(#glass)">' + lead.format(fill='#2a2520') + '</g>',
          '<g clip-path="url(#glass)" filter="url(#hb10)">' + lead.format(fill='rgb(150,150,150)') + '</g>',
          '<g clip-path="url(#glass)">' + lead.format(fill='rgb(110,60,0)') + '</g>')
    p._blur_def(1.0)


def pipes(p, x0, x1, shelf, tops, mirrored=False):
    """A flat of silver organ pipes standing on a shelf; tops: list of top y per pipe."""
    n = len(tops)
    pitch = (x1 - x0) / n
    for i, top in enumerate(tops):
        cxp = x0 + pitch * (i + 0.5)
        w = pitch * 0.74
        l, r = cxp - w / 2, cxp + w / 2
        mouth = shelf - 70 - (shelf - top) * 0.08
        foot = mouth + 16
        body = f'M{l},{top + 4}Q{cxp},{top - 3} {r},{top + 4}V{foot}L{cxp + 5},{shelf}H{cxp - 5}L{l},{foot}Z'
        p.add(P(body), 'url(#silverc)', 'url(#cylh)', (1, 0.6, 0), 0)
        # Mouth: a low arched opening above a flattened lower lip.
        mw = w * 0.56
        lip = f'M{cxp - mw / 2},{mouth + 9}Q{cxp},{mouth - 7} {cxp + mw / 2},{mouth + 9}Z'
        p.add(P(lip), '#2b2f37', 0.3, (1, 0.3, 0), 0.8)
        p.add(P(rect(cxp - mw / 2, mouth + 9, cxp + mw / 2, mouth + 12)), '#e9edf2', 0.5, (1, 0.6, 0), 0.5)
        # Open top: a dark ellipse rim.
        p.add(P(f'M{l + 2},{top + 4}Q{cxp},{top + 10} {r - 2},{top + 4}Q{cxp},{top - 1} {l + 2},{top + 4}Z'),
              '#2b2e34', 0.3, (1, 0.2, 0), 0.5)


def build():
    p = Piece(W, H)
    p.defs_add(
        '<linearGradient id="silverc" x1="0" x2="1">'
        '<stop offset="0" stop-color="#7d838c"/><stop offset=".25" stop-color="#dfe3e8"/>'
        '<stop offset=".42" stop-color="#ffffff"/><stop offset=".7" stop-color="#a9afb8"/>'
        '<stop offset="1" stop-color="#5f646d"/></linearGradient>'
        '<linearGradient id="cylh" x1="0" x2="1">'
        '<stop offset="0" stop-color="rgb(70,70,70)"/><stop offset=".15" stop-color="rgb(150,150,150)"/>'
        '<stop offset=".5" stop-color="rgb(190,190,190)"/><stop offset=".85" stop-color="rgb(150,150,150)"/>'
        '<stop offset="1" stop-color="rgb(70,70,70)"/></linearGradient>'
        '<linearGradient id="niche" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="#0f1738"/><stop offset="1" stop-color="#1d2a63"/></linearGradient>'
    )

    # ---- ground shadow (alpha only, under the feet) and feet
    sh = f'<ellipse cx="{OX}" cy="{FEET_END}" rx="640" ry="9" fill="rgb(10,8,6)" fill-opacity=".75" filter="url(#gsh)"/>'
    p.defs_add('<filter id="gsh" x="-10%" y="-300%" width="120%" height="700%"><feGaussianBlur stdDeviation="4"/></filter>')
    p.raw(sh, None, None)

    for fx in (181, 452):
        for x in (fx, mirror(fx)):
            foot = (f'M{x - 34},936H{x + 34}V944Q{x + 34},956 {x + 22},962'
                    f'Q{x + 16},{FEET_END} {x},{FEET_END}Q{x - 16},{FEET_END} {x - 22},962Q{x - 34},956 {x - 34},944Z')
            gilt(p, foot, 0.8, 4)

    # ---- the cabinet body (cream enamel) between the towers
    body_l, body_r = 222, mirror(222)
    cream(p, rect(body_l, 148, body_r, 940), 0.35)
    # Upper central section behind the window and crest.
    # Upper central section behind the window and crest, under a segmental pediment.
    l, r = 544, mirror(544)
    arc = f'M{l},116Q{OX},36 {r},116'
    cream(p, f'{arc}V500H{l}Z', 0.38)
    stroke_layer(p, arc, 14, GILT, 0.85, M_GILT, 2.5)
    stroke_layer(p, f'M{l + 6},128Q{OX},48 {r - 6},128', 3, GILT_DARK, 0.6, M_GILT, 0.6)
    beads = (f'<path d="M{l + 10},109Q{OX},29 {r - 10},109" fill="none" stroke="{{fill}}" stroke-width="5.5" '
             f'stroke-linecap="round" stroke-dasharray="0.1 8.5"{{extra}}/>')
    p.add(beads, GILT, 1.0, M_GILT, 1.2)
    for x in (l, r):
        gilt(p, rect(x - 8, 108, x + 8, 128), 0.9, 2)
        gilt(p, circle(x, 100, 7), 0.95, 2)

    # ---- plinth and base mouldings
    gilt(p, rect(body_l - 6, 918, body_r + 6, 940), 0.7, 3)
    bead_row(p, body_l, body_r, 929, 3.2, 2.2)
    gilt(p, rect(body_l - 4, 782, body_r + 4, 798), 0.75, 2.5)

    # ---- side towers with pinnacles
    for side in (0, 1):
        def X(x):
            return x if side == 0 else mirror(x)

        def R(a, b):
            return (X(a), X(b)) if side == 0 else (X(b), X(a))
        tl, tr = R(141, 221)
        cream(p, rect(tl, 150, tr, 936), 0.42)
        frame(p, rect(tl, 150, tr, 936), rect(tl + 8, 160, tr - 8, 926), 0.8, 2.5)
        # Fluted pilaster: gilt flutes.
        for k in range(5):
            fx0 = tl + 17 + k * 10.2
            gilt(p, rrect(fx0, 236, fx0 + 5, 860, 2.5), 0.62, 1.6)
        # Capital and base blocks.
        cl, cr = R(131, 231)
        gilt(p, rect(cl, 196, cr, 226), 0.85, 3)
        dentils(p, cl + 4, cr - 4, 220, 226, 5, 3)
        gilt(p, rect(cl, 872, cr, 936), 0.8, 3)
        navy(p, rrect(cl + 16, 884, cr - 16, 924, 4), 0.55)
        # Pinnacle: stepped spire with crockets and a ball finial.
        cxp = (cl + cr) / 2
        gilt(p, rect(cl + 6, 150, cr - 6, 196), 0.75, 3)
        cream(p, round_arch(cxp, 172, 20, 192), 0.3)
        spire = poly([(cxp - 34, 152), (cxp - 6, 40), (cxp + 6, 40), (cxp + 34, 152)])
        gilt(p, spire, 0.9, 4)
        for k in range(5):
            y = 140 - k * 21
            wv = 34 - (152 - y) * 0.25
            gilt(p, circle(cxp - wv - 2, y, 5), 0.9, 1.8)
            gilt(p, circle(cxp + wv + 2, y, 5), 0.9, 1.8)
        gilt(p, circle(cxp, 30, 11), 1.0, 3.5)
        gilt(p, poly([(cxp - 3, 22), (cxp, 11.4), (cxp + 3, 22)]), 0.95, 1)

    # ---- pipe flats: navy niches with silver pipes
    for side in (0, 1):
        nl, nr = (238, 534) if side == 0 else (mirror(534), mirror(238))
        niche = arch_top(nl, nr, 230, 70, 468)
        frame(p, arch_top(nl - 12, nr + 12, 230, 76, 480), niche, 0.8, 3)
        p.add(P(niche), 'url(#niche)', 0.1, (0, 0.5, 0), 0)
        # A powdering of small gilt stars on the niche's enamel, behind the pipes.
        dots = ''
        for j, y in enumerate(range(196, 460, 22)):
            for x in range(int(nl) + 12 + (11 if j % 2 else 0), int(nr) - 6, 22):
                dots += circle(x, y, 1.7)
        p.defs_add(f'<clipPath id="niche{side}"><path d="{niche}"/></clipPath>')
        p.raw(f'<g clip-path="url(#niche{side})"><path d="{dots}" fill="#c39a4e" fill-opacity=".8"/></g>')
        tops = [320, 290, 262, 240, 228, 240, 262, 290, 320]
        if side == 1:
            tops = tops[::-1]
        pipes(p, nl + 10, nr - 10, 456, tops)
        gilt(p, rect(nl - 6, 456, nr + 6, 470), 0.8, 2)
        bead_row(p, nl, nr, 463, 2.6, 2)
    # Cornice over the pipe flats, with cresting.
    for side in (0, 1):
        a, b = (222, 552) if side == 0 else (mirror(552), mirror(222))
        gilt(p, rect(a, 140, b, 156), 0.8, 2.5)
        dentils(p, a + 4, b - 4, 150, 156, 6, 4)
        for k in range(6):
            x = a + 30 + k * (b - a - 60) / 5
            gilt(p, poly([(x - 8, 141), (x, 118), (x + 8, 141)]), 0.85, 2)
            gilt(p, circle(x, 116, 4.5), 0.9, 1.5)

    # ---- crest: cream cartouche with gilt frame and pediment scrolls
    cl, cr = 664, mirror(664) + 3
    gilt(p, f'M{cl - 14},{CREST[1] + 10}V24Q{AX},8 {cr + 14},24V{CREST[1] + 10}Z', 0.85, 3)
    cream(p, f'M{cl},{CREST[1] + 2}V31Q{AX},16 {cr},31V{CREST[1] + 2}Z', 0.45)
    for s in (1, -1):
        x0 = cl - 14 if s == 1 else cr + 14
        stroke_layer(p, scroll(x0, CREST[1] - 8, 1.2, -s), 5)
    gilt(p, circle(AX, 18.5, 6), 0.95, 2)

    # ---- window: gilt arch frame around the stained glass
    cx, cy = GLASS_C
    frame(p, round_arch(cx, cy, GLASS_R + 22, GLASS_BOTTOM + 14), glass_outline(), 0.9, 4)
    stroke_layer(p, f'M{cx - GLASS_R - 11},{GLASS_BOTTOM + 8}V{cy}A{GLASS_R + 11},{GLASS_R + 11} 0 0 1 '
                    f'{cx + GLASS_R + 11},{cy}V{GLASS_BOTTOM + 8}', 3.2, GILT_DARK, 0.55)
    # Keystone.
    gilt(p, poly([(cx - 14, cy - GLASS_R - 26), (cx + 14, cy - GLASS_R - 26), (cx + 9, cy - GLASS_R + 2),
                  (cx - 9, cy - GLASS_R + 2)]), 1.0, 2.5)
    stained_glass(p)
    # Sill.
    gilt(p, rect(cx - GLASS_R - 30, GLASS_BOTTOM + 6, cx + GLASS_R + 30, GLASS_BOTTOM + 18), 0.85, 2.5)

    # ---- title plate
    tx0, tx1, ty0, ty1 = 596, mirror(596) + 3, 400, 480
    frame(p, rrect(tx0 - 10, ty0 - 10, tx1 + 10, ty1 + 10, 14), rrect(tx0, ty0, tx1, ty1, 8), 0.8, 3)
    cream(p, rrect(tx0, ty0, tx1, ty1, 8), 0.3, color='#f4ead0')
    d, _, _ = text_path('ORLUNE', 'cinzel', 700, 36, AX, 447, track=0.16)
    printed(p, d)
    d, lo, hi = text_path('ROOM & HALL REVERB', 'cinzel', 700, 10.5, AX, 468, track=0.34)
    printed(p, d)
    for a, b in ((lo - 40, lo - 12), (hi + 12, hi + 40)):
        stroke_layer(p, f'M{a:.1f},{463}H{b:.1f}', 1.6, NAVY, 0.3, (0, 0.1, 0), 0)

    # ---- entablature over the knob panels
    el, er = 222, mirror(222)
    gilt(p, rect(el - 8, 488, er + 8, 508), 0.85, 3)
    dentils(p, el - 4, er + 4, 500, 508, 7, 5)
    gilt(p, rect(el - 4, 508, er + 4, 514), 0.6, 1.5)

    # ---- knob panels between colonnettes
    for x0, x1 in PANELS:
        arch = arch_top(x0, x1, PANEL_TOP, 18, PANEL_BOTTOM)
        frame(p, arch_top(x0 - 3, x1 + 3, PANEL_TOP, 21, PANEL_BOTTOM + 3), arch, 0.8, 2)
        cream(p, arch, 0.22, color='#f3e8ca')
    # Colonnettes (the gaps between the panels and at both ends).
    edges = [224] + [v for pr in PANELS for v in pr] + [mirror(224) + 3]
    for a, b in zip(edges[0::2], edges[1::2]):
        a2, b2 = a, b
        gilt(p, rect(a2, 514, b2, 782), 0.7, 1.2 if b - a < 8 else 2.5)
        if b - a >= 8:
            m = (a + b) / 2
            gilt(p, rrect(m - (b - a) * 0.28, 532, m + (b - a) * 0.28, 766, 3), 0.95, 2.5)
            gilt(p, rect(a - 3, 514, b + 3, 526), 0.9, 2)
            gilt(p, rect(a - 3, 770, b + 3, 782), 0.9, 2)

    # ---- lower section: navy enamel panels flanking the door
    for side in (0, 1):
        a, b = (246, 610) if side == 0 else (mirror(610) + 3, mirror(246) + 3)
        frame(p, rrect(a - 8, 808, b + 8, 910, 8), rrect(a, 816, b, 902, 5), 0.8, 2.5)
        navy(p, rrect(a, 816, b, 902, 5), 0.32)
        # Gilt inlay line and corner flourishes, printed on the enamel.
        stroke_layer(p, rrect(a + 10, 826, b - 10, 892, 4), 1.6, '#d9b462', 0.36, M_GILT, 0.3)
        m = (a + b) / 2
        for k, sc in ((0, 1.5), (1, 1.0)):
            off = 6 + k * 70
            stroke_layer(p, scroll(m - off, 859 - 2 * k, sc, -1) + scroll(m + off, 859 - 2 * k, sc, 1), 2.4,
                         '#d9b462', 0.38, M_GILT, 0.4)
        stroke_layer(p, f'M{a + 24},859H{m - 130}M{m + 130},859H{b - 24}', 1.6, '#d9b462', 0.36, M_GILT, 0.3)
        for dx in (0,):
            pts = []
            for i in range(16):
                ang = math.pi * i / 8
                rr = 9 if i % 2 == 0 else 4.5
                pts.append((m + dx + rr * math.sin(ang), 859 - rr * math.cos(ang)))
            gilt(p, poly(pts), 0.55, 1, color='#e2c070')
        for x in (a + 18, b - 18):
            gilt(p, circle(x, 859, 3.5), 0.55, 1, color='#e2c070')

    # ---- the door: gilt frame, cream face, ornaments on x 770
    dx0, dy0, dx1, dy1 = DOOR
    frame(p, rrect(dx0 - 12, dy0 - 12, dx1 + 12, dy1 + 12, 10), rrect(dx0, dy0, dx1, dy1, 6), 0.9, 3)
    cream(p, rrect(dx0, dy0, dx1, dy1, 6), 0.42, color='#f4e9cd')
    stroke_layer(p, rrect(dx0 + 8, dy0 + 8, dx1 - 8, dy1 - 8, 4), 1.5, '#c69a48', 0.5, M_GILT, 0.3)
    ox = 770
    for y, flip in ((dy0 + 19, 1), (dy1 - 19, -1)):
        stroke_layer(p, scroll(ox - 5, y, 0.9 * 1, -1).replace('M', 'M', 1) + scroll(ox + 5, y, 0.9, 1), 2.4,
                     '#c69a48', 0.55, M_GILT, 0.4)
        gilt(p, circle(ox, y, 3.6), 0.65, 1)
    # Hinges on the left edge.
    for y in (dy0 + 22, dy1 - 22):
        gilt(p, rrect(dx0 - 6, y - 9, dx0 + 6, y + 9, 3), 0.95, 1.5)

    col, hgt, mat = p.render()
    img = shade(col, hgt, mat, depth=26)
    glass_finish(img, mat)
    # Enamel grain on cream and navy, fine on gilt.
    enamel = np.clip(mat[..., 1] * mat[..., 3] * (1 - mat[..., 0]), 0, 1)
    grain(img, enamel, 0.02, 3, 11)
    grain(img, mat[..., 0] * mat[..., 3], 0.05, 1.5, 12)
    clip_box(img, 131, 12, 1404, 981)
    return img, mat


def glass_finish(img, mat):
    """Glass is lit from behind: mottled density and a glow towards the rose."""
    em = mat[..., 2] * mat[..., 3]
    h, w = em.shape
    yy, xx = np.mgrid[0:h, 0:w]
    cx, cy = GLASS_C
    dist = np.hypot(xx - cx, (yy - 282) * 1.1) / 230
    glow = 1.12 - 0.35 * np.clip(dist, 0, 1) ** 1.5
    mott = 1 + 0.14 * noise(h, w, 9, 21, 3) + 0.05 * noise(h, w, 2, 22, 1)
    f = glow * mott
    rgb = img[..., :3]
    lit = np.clip(rgb * f[..., None] + 0.06 * (f[..., None] - 0.9), 0, 1)
    img[..., :3] = rgb * (1 - em[..., None]) + lit * em[..., None]


def window_off(img, mat):
    """The window unlit: the whole glass (panes and cames) dark and dull, cut to the arch."""
    x, y, w, h = WINDOW_OFF
    crop = img[y:y + h, x:x + w].copy()
    em = mat[y:y + h, x:x + w, 2] * mat[y:y + h, x:x + w, 3]
    arch = rsvg(svg_doc(W, H, f'<path d="{glass_outline()}" fill="#fff"/>'), W, H)[y:y + h, x:x + w, 3]
    # Unlit glass shows only the room's light on its surface: the jewel colours barely readable.
    rgb = crop[..., :3]
    lum = rgb.mean(2, keepdims=True)
    dull = (rgb * 0.22 + lum * 0.08) * np.array([0.95, 0.92, 1.05]) + 0.015
    yy, xx = np.mgrid[0:h, 0:w]
    sheen = np.clip(1 - ((xx * 0.7 + yy) / (w * 0.7 + h)), 0, 1) ** 3 * 0.06
    dull = dull + sheen[..., None]
    # Cames keep their metal, a little darker without the light behind them.
    e = em[..., None]
    out_rgb = dull * e + rgb * 0.8 * (1 - e)
    return np.dstack([np.clip(out_rgb, 0, 1), arch])
