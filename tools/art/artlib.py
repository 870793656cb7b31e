"""Shared helpers for the art pipeline: SVG rasterising, glyph outlines, a small
height-field shader (one light from the upper left for every piece), and writers.

Every piece is authored as a list of layers drawn in three passes from the same
shapes: colour (flat albedo), height (grey, 0..1, later shaded) and material
(red = metal, green = gloss, blue = emissive). The shader turns the three into a
lit image so mouldings, enamel and glass all share one light.
"""
import math
import os
import subprocess
import tempfile
from functools import lru_cache

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, '..', '..'))
FONTS = {
    'cinzel': os.path.join(REPO, 'orlune/web/fonts/cinzel.woff2'),
    'garamond': os.path.join(REPO, 'orlune/web/fonts/eb-garamond.woff2'),
}

NAVY = '#1d2a63'
CREAM = '#f1e5c6'
IVORY = '#f6eedb'

# Light from the upper left, in image axes (x right, y down, z towards the viewer).
LIGHT = np.array([-0.55, -0.62, 0.56])
LIGHT = LIGHT / np.linalg.norm(LIGHT)


# ---------------------------------------------------------------- rasterising

def rsvg(svg, w, h):
    """Renders SVG text at w x h pixels; returns float RGBA in 0..1 (straight alpha)."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 'a.svg')
        dst = os.path.join(tmp, 'a.png')
        with open(src, 'w') as f:
            f.write(svg)
        subprocess.run(['rsvg-convert', '-w', str(w), '-h', str(h), '-o', dst, src], check=True)
        im = Image.open(dst).convert('RGBA')
        return np.asarray(im, dtype=np.float32) / 255.0


def svg_doc(w, h, body, defs=''):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}"><defs>{defs}</defs>{body}</svg>')


def _box(a, k, axis):
    """Box filter of odd width k along axis with edge clamping."""
    r = k // 2
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad, mode='edge'), axis=axis, dtype=np.float64)
    n = a.shape[axis]
    hi = np.take(c, np.arange(k, k + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / k).astype(np.float32)


def blur(a, r):
    """Gaussian-like blur (three box passes) of a 2-D float array, sigma r px."""
    if r <= 0:
        return a.astype(np.float32)
    # Box width for three passes approximating a Gaussian of sigma r.
    k = max(1, int(round(math.sqrt(4 * r * r + 1))))
    k += 1 - k % 2
    out = a.astype(np.float32)
    for _ in range(3):
        out = _box(out, k, 0)
        out = _box(out, k, 1)
    return out


def noise(h, w, scale, seed, octaves=3):
    """Smooth value noise in -1..1 (scale = feature size in px)."""
    rng = np.random.default_rng(seed)
    out = np.zeros((h, w), np.float32)
    amp, total = 1.0, 0.0
    for o in range(octaves):
        s = max(1.0, scale / (2 ** o))
        gh, gw = int(h / s) + 2, int(w / s) + 2
        g = rng.standard_normal((gh, gw)).astype(np.float32)
        im = Image.fromarray(g, mode='F').resize((int(gw * s), int(gh * s)), Image.BICUBIC)
        out += amp * np.asarray(im, dtype=np.float32)[:h, :w]
        total += amp
        amp *= 0.5
    out /= total
    return np.clip(out / (np.abs(out).max() + 1e-6), -1, 1)


# ---------------------------------------------------------------- glyphs

@lru_cache(maxsize=None)
def _font(name, weight):
    from fontTools.ttLib import TTFont
    from fontTools.varLib import instancer
    f = TTFont(FONTS[name])
    return instancer.instantiateVariableFont(f, {'wght': weight})


def text_path(text, font='cinzel', weight=700, cap=20.0, x=0.0, y=0.0, track=0.0,
              anchor='middle', width=None):
    """SVG path data for `text` with its baseline at y and capital height `cap` px.
    track: extra space between letters in em. anchor: start, middle or end at x.
    width: when given, the ink is stretched by tracking so it spans exactly this width.
    Returns (d, ink_left, ink_right)."""
    from fontTools.pens.boundsPen import BoundsPen
    from fontTools.pens.svgPathPen import SVGPathPen
    from fontTools.pens.transformPen import TransformPen
    f = _font(font, weight)
    gs = f.getGlyphSet()
    cmap = f.getBestCmap()
    upm = f['head'].unitsPerEm
    caph = f['OS/2'].sCapHeight or 0.7 * upm
    s = cap / caph
    names = [cmap[ord(c)] for c in text]

    def layout(tr):
        pos, pen_x = [], 0.0
        for i, n in enumerate(names):
            pos.append(pen_x)
            pen_x += gs[n].width + (tr * upm if i < len(names) - 1 else 0)
        return pos

    def ink(pos):
        lo, hi = None, None
        for n, px in zip(names, pos):
            bp = BoundsPen(gs)
            gs[n].draw(bp)
            if bp.bounds:
                a, _, b, _ = bp.bounds
                lo = px + a if lo is None else min(lo, px + a)
                hi = px + b if hi is None else max(hi, px + b)
        return lo, hi

    pos = layout(track)
    lo, hi = ink(pos)
    if width is not None and len(names) > 1:
        # Solve the tracking that makes the ink span `width`.
        base = (hi - lo)
        extra = width / s - base
        track = track + extra / (len(names) - 1) / upm
        pos = layout(track)
        lo, hi = ink(pos)
    if anchor == 'middle':
        ox = x - (lo + hi) / 2 * s
    elif anchor == 'end':
        ox = x - hi * s
    else:
        ox = x - lo * s
    pen = SVGPathPen(gs)
    for n, px in zip(names, pos):
        tp = TransformPen(pen, (s, 0, 0, -s, ox + px * s, y))
        gs[n].draw(tp)
    return pen.getCommands(), ox + lo * s, ox + hi * s


# ---------------------------------------------------------------- layered pieces

class Piece:
    """A piece of art authored once and drawn in three passes."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.defs = []
        self.items = []  # (colour svg, height svg, material svg)

    def defs_add(self, s):
        self.defs.append(s)

    def add(self, shape, color, height=None, mat=(0, 0, 0), hblur=0, extra=''):
        """shape: an SVG element template with {fill} (and optionally {extra}).
        color/height: fill specs (height None = keep what is below: not drawn in height pass)."""
        c = shape.format(fill=color, extra=extra)
        hh = None
        if height is not None:
            hf = height if isinstance(height, str) else grey(height)
            filt = f' filter="url(#hb{int(hblur * 10)})"' if hblur else ''
            hh = f'<g{filt}>' + shape.format(fill=hf, extra=extra) + '</g>'
            if hblur:
                self._blur_def(hblur)
        m = shape.format(fill='rgb({},{},{})'.format(*[int(round(v * 255)) for v in mat]), extra=extra)
        self.items.append((c, hh, m))

    def raw(self, color_svg, height_svg=None, mat_svg=None):
        self.items.append((color_svg, height_svg, mat_svg))

    _blurs = None

    def _blur_def(self, r):
        if self._blurs is None:
            self._blurs = set()
        key = int(r * 10)
        if key not in self._blurs:
            self._blurs.add(key)
            self.defs.append(f'<filter id="hb{key}" x="-20%" y="-20%" width="140%" height="140%">'
                             f'<feGaussianBlur stdDeviation="{r}"/></filter>')

    def render(self):
        d = ''.join(self.defs)
        col = rsvg(svg_doc(self.w, self.h, ''.join(c for c, _, _ in self.items), d), self.w, self.h)
        hgt = rsvg(svg_doc(self.w, self.h, f'<rect width="{self.w}" height="{self.h}" fill="#000"/>' +
                           ''.join(x for _, x, _ in self.items if x), d), self.w, self.h)
        mat = rsvg(svg_doc(self.w, self.h, ''.join(m for _, _, m in self.items if m), d), self.w, self.h)
        return col, hgt[..., 0], mat


def grey(v):
    g = int(round(max(0.0, min(1.0, v)) * 255))
    return f'rgb({g},{g},{g})'


def shade(col, height, mat, depth=28.0, ao=0.25, cast=(3, 4), cast_strength=0.3, seed=1):
    """Lights albedo `col` (HxWx4) over height field `height` (0..1) with the room light.
    depth: height 1 in px; mat: HxWx4 material pass (r metal, g gloss, b emissive)."""
    h = height * depth
    gy, gx = np.gradient(blur(h, 0.8))
    n = np.dstack([-gx, -gy, np.ones_like(h)])
    n /= np.linalg.norm(n, axis=2, keepdims=True)
    ndl = np.clip((n * LIGHT).sum(2), 0, None)
    flat = LIGHT[2]
    diff = ndl / flat
    metal = mat[..., 0] * mat[..., 3]
    gloss = mat[..., 1] * mat[..., 3]
    emis = mat[..., 2] * mat[..., 3]
    hv = LIGHT + np.array([0, 0, 1.0])
    hv /= np.linalg.norm(hv)
    ndh = np.clip((n * hv).sum(2), 0, 1)
    # Ambient occlusion from the height's local hollow, and a soft cast shadow.
    hollow = np.clip(blur(h, 3) - h, 0, None) / depth
    occl = np.clip(1 - ao * hollow * 6, 0.8, 1)
    dx, dy = cast
    shifted = np.zeros_like(h)
    shifted[dy:, dx:] = h[:-dy, :-dx]
    sh = blur(np.clip(shifted - h, 0, depth) / depth, 2.5)
    shadow = np.clip(1 - cast_strength * sh * 3, 0.75, 1)
    rgb = col[..., :3]
    # Dielectric (enamel, ivory): soft diffuse plus a gloss sheen.
    lit_d = rgb * (0.42 + 0.58 * diff)[..., None]
    spec_d = (gloss * ndh ** 60 * 0.55)[..., None]
    # Metal (gilt, brass, silver): tinted by itself, a broad environment term and a hot highlight.
    env = np.clip(0.5 + 0.9 * ((n * LIGHT).sum(2) - flat), 0.15, 1.6)
    lit_m = rgb * (0.38 + 0.7 * env)[..., None] + (rgb * 0.4 + 0.6) * (ndh ** 24 * 0.65)[..., None]
    lit = lit_d + spec_d
    lit = lit * (1 - metal[..., None]) + lit_m * metal[..., None]
    lit = lit * (occl * shadow)[..., None]
    lit = lit * (1 - emis[..., None]) + rgb * emis[..., None]
    out = np.dstack([np.clip(lit, 0, 1), col[..., 3]])
    return out


def grain(img, mask, amount, scale, seed):
    """Adds a fine surface grain (enamel, brushed gilt) where mask is set."""
    nz = noise(img.shape[0], img.shape[1], scale, seed, octaves=2)
    img[..., :3] *= (1 + amount * nz * mask)[..., None]
    np.clip(img, 0, 1, out=img)
    return img


def drop_shadow(img, dx, dy, r, opacity, color=(0.08, 0.05, 0.02)):
    """Composites a soft shadow of img's alpha under img (keeps the canvas size)."""
    a = img[..., 3]
    s = np.zeros_like(a)
    H, W = a.shape
    ys, xs = max(dy, 0), max(dx, 0)
    s[ys:, xs:] = a[:H - ys, :W - xs]
    s = np.clip(blur(s, r) * opacity, 0, 1)
    out = np.empty_like(img)
    aa = a + s * (1 - a)
    col = (img[..., :3] * a[..., None] + np.array(color) * (s * (1 - a))[..., None])
    out[..., :3] = np.where(aa[..., None] > 0, col / np.maximum(aa, 1e-6)[..., None], 0)
    out[..., 3] = aa
    return out


def over(dst, src):
    """src over dst, both straight-alpha float RGBA."""
    sa, da = src[..., 3:4], dst[..., 3:4]
    oa = sa + da * (1 - sa)
    rgb = (src[..., :3] * sa + dst[..., :3] * da * (1 - sa)) / np.maximum(oa, 1e-6)
    return np.concatenate([np.where(oa > 0, rgb, 0), oa], axis=2)


# ---------------------------------------------------------------- writers

def to8(img):
    return (np.clip(img, 0, 1) * 255 + 0.5).astype(np.uint8)


def save_webp(img, path, lossless=False):
    """Writes straight-alpha RGBA as WebP with exact (lossless) alpha."""
    arr = to8(img)
    # Colour under fully transparent pixels is meaningless; zero it so it compresses well.
    arr[arr[..., 3] == 0] = 0
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, 'a.png')
        Image.fromarray(arr, 'RGBA').save(png)
        args = ['cwebp', '-quiet', '-mt', '-m', '6', '-exact', '-alpha_q', '100']
        args += ['-lossless'] if lossless else ['-q', '92', '-sharp_yuv']
        subprocess.run(args + [png, '-o', path], check=True)


def save_png_grey(a, path):
    Image.fromarray(np.clip(a + 0.5, 0, 255).astype(np.uint8), 'L').save(path, optimize=True)


def clip_box(img, x0, y0, x1, y1):
    """Makes everything outside columns x0..x1 and rows y0..y1 (inclusive) transparent."""
    img[:y0] = 0
    img[y1 + 1:] = 0
    img[:, :x0] = 0
    img[:, x1 + 1:] = 0
    return img


def opaque_bounds(img, level=0):
    a = img[..., 3] > level / 255.0
    ys = np.where(a.any(1))[0]
    xs = np.where(a.any(0))[0]
    return xs[0], xs[-1], ys[0], ys[-1]
