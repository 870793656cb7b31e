"""Ray-traced pieces (POV-Ray, top-down orthographic, 1 unit = 1 px, +x right, +z up the
image, +y towards the viewer): the brass knob as a flat-colour pass and a light pass, the
rail button, the freeze drawstop and the jewel lamps.

Landmarks (cutout px):
- knob 400 x 400: scallop tips at radius 0.9847 * 200 = 196.94; brushed cap radius
  196.94 * 297 / 386 = 151.53; the light map is byte = gain * 100, 100 around the knob,
  deepest shade 44 and brightest highlight 172.
- button 552 x 570: cap centre (276.5, 284), visible body 493 across.
- drawstop 684 x 706: anchor (341, 352.5), body 624.
- lamp-off 499 x 511: anchor (250, 256.5), body 442; lamp-on 502 x 510: (250.5, 254.5), body 443.
"""
import os
import subprocess
import tempfile

import numpy as np
from PIL import Image

from artlib import blur

KNOB = 400
TIP_R = 0.9847 * KNOB / 2
CAP_R = TIP_R * 297 / 386
# Extremes of the knob's light map in bytes (gain * 100): the darkest shade and the brightest
# highlight. The rendered light pass is stretched onto them with 100 (gain 1) held fixed.
LIGHT_MIN = 44
LIGHT_MAX = 172

HEAD = '''#version 3.7;
global_settings { assumed_gamma 1.0 ambient_light 0 max_trace_level 12 }
background { rgbt <0, 0, 0, 1> }
'''


def camera(w, h, cx, cy):
    """Orthographic camera over a w x h image whose point (cx, cy) is the world origin."""
    # POV-Ray shows +x on the left in this view; render() mirrors the image back.
    camx = w / 2 - cx
    camz = cy - h / 2
    return (f'camera {{ orthographic location <{camx}, 2000, {camz}> look_at <{camx}, 0, {camz}> '
            f'sky <0, 0, 1> right x * {w} up z * {h} }}\n')


def render(scene, w, h, gamma=None, aa='0.05'):
    """Renders a POV scene; returns float RGBA 0..1 (straight alpha). The sky sphere that
    metals reflect would fill the background, so the cutout comes from a second, sky-less pass."""
    if 'sky_sphere' in scene:
        img = _render(scene, w, h, gamma, aa)
        cut = _render(scene.replace(LIGHTS, ''), w, h, None, aa)
        img[..., 3] = cut[..., 3]
        return img
    return _render(scene, w, h, gamma, aa)


def _render(scene, w, h, gamma, aa):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, 's.pov')
        dst = os.path.join(tmp, 's.png')
        with open(src, 'w') as f:
            f.write(scene)
        args = ['povray', f'+I{src}', f'+O{dst}', f'+W{w}', f'+H{h}', '+UA', '-D', '-V', '+FN16',
                f'+A{aa}', '+AM2', '+R3', '-J', '-GA', '+WT2']
        if gamma:
            args.append(f'File_Gamma={gamma}')
        r = subprocess.run(args, cwd=tmp, capture_output=True, text=True)
        if r.returncode:
            raise RuntimeError('povray failed:\n' + r.stderr[-2000:])
        im = Image.open(dst)
        arr = np.asarray(im, dtype=np.float32)
        arr = arr / (65535.0 if arr.max() > 255 else 255.0)
        if arr.ndim == 2:
            arr = np.dstack([arr, arr, arr, np.ones_like(arr)])
        return np.ascontiguousarray(arr[:, ::-1])


LIGHTS = '''
light_source { <-1000, 900, 1000> color rgb 1.3 area_light <160, 0, 0>, <0, 0, 160>, 5, 5 adaptive 1 }
light_source { <700, 900, -500> color rgb 0.22 shadowless }
sky_sphere { pigment { gradient z color_map { [0 rgb 0.10] [0.5 rgb 0.45] [1 rgb 1.35] } scale 2 translate -z }
             rotate <0, 0, 0> }
'''


# ---------------------------------------------------------------- knob

def knob_geometry(mat_skirt, mat_cone, mat_cap, mat_ring, scallops=True):
    n = 12
    rs = 40
    rc = TIP_R + rs * 0.45
    cuts = ''.join(
        f'cylinder {{ <0, -1, 0>, <0, 120, 0>, {rs} translate <{rc}, 0, 0> rotate <0, {360 / n * i + 15}, 0> }}'
        for i in range(n))
    if not scallops:
        # The light pass sees a round knob: the light map must not carry the scallops, which
        # turn with the colour image while the light map stays put.
        cuts = 'sphere { <0, -1000, 0>, 1 }'
    return f'''
#declare Cuts = union {{ {cuts} }};
// Scalloped skirt with a rounded top edge.
difference {{
  union {{
    cylinder {{ <0, 0, 0>, <0, 16, 0>, {TIP_R} }}
    cone {{ <0, 15.9, 0>, {TIP_R}, <0, 26, 0>, {TIP_R - 8} }}
  }}
  object {{ Cuts }}
  {mat_skirt}
}}
// Sloped shoulder rising to the cap, scalloped with the skirt.
difference {{
  cone {{ <0, 25.9, 0>, {TIP_R - 8}, <0, 74, 0>, {CAP_R + 10} }}
  object {{ Cuts }}
  {mat_cone}
}}
torus {{ {CAP_R + 4}, 6 translate <0, 74, 0> {mat_ring} }}
// Spun cap, very slightly domed, with a rounded edge.
intersection {{
  cylinder {{ <0, 0, 0>, <0, 200, 0>, {CAP_R} }}
  sphere {{ <0, -1800, 0>, 1882 }}
  {mat_cap}
}}
'''


def knob():
    """Returns (albedo RGBA float, light map bytes float 0..255)."""
    flat = 'finish { emission 1 diffuse 0 specular 0 }'
    brass = 'srgb <0.80, 0.62, 0.32>'
    skirt_a = (f'texture {{ pigment {{ granite color_map {{ [0 {brass}] [0.7 srgb <0.78, 0.60, 0.30>] '
               f'[1 srgb <0.72, 0.54, 0.26>] }} scale <4, 40, 40> }} {flat} }}')
    cone_a = (f'texture {{ pigment {{ gradient y color_map {{ [0 srgb <0.70, 0.52, 0.25>] '
              f'[1 srgb <0.84, 0.67, 0.36>] }} scale 90 translate 56*y }} {flat} }}')
    cap_a = ('texture { pigment { onion turbulence 0.004 color_map { '
             '[0 srgb <0.86, 0.71, 0.43>] [0.3 srgb <0.83, 0.67, 0.39>] [0.55 srgb <0.89, 0.74, 0.46>] '
             '[0.8 srgb <0.82, 0.66, 0.38>] [1 srgb <0.86, 0.71, 0.43>] } scale 1.3 } '
             f'{flat} }}'
             'texture { pigment { granite color_map { [0 rgbt <0.3, 0.22, 0.1, 0.85>] [0.5 rgbt 1] [1 rgbt 1] } '
             f'scale <60, 1, 4> rotate <0, 37, 0> }} {flat} }}')
    ring_a = f'texture {{ pigment {{ srgb <0.66, 0.49, 0.22> }} {flat} }}'
    scene = HEAD + camera(KNOB, KNOB, KNOB / 2, KNOB / 2) + knob_geometry(skirt_a, cone_a, cap_a, ring_a)
    albedo = render(scene, KNOB, KNOB, aa='0.02')
    # Shade the scallops' flanks in the colour image, which turns with them.
    a = albedo[..., 3]
    yy, xx = np.mgrid[0:KNOB, 0:KNOB] + 0.5
    r = np.hypot(xx - KNOB / 2, yy - KNOB / 2)
    rim = np.clip((r - (CAP_R + 12)) / 10, 0, 1)
    albedo[..., :3] *= (1 - 0.3 * rim * (1 - blur(a, 5)) * 2).clip(0.55, 1)[..., None]

    white = ('texture { pigment { rgb 1 } finish { diffuse 0.72 ambient 0 specular 0.55 roughness 0.02 '
             'reflection { 0.22 metallic } brilliance 1.4 } }')
    white_cap = ('texture { pigment { rgb 1 } normal { onion 0.25 scale 3 } finish { diffuse 0.72 ambient 0 '
                 'specular 0.35 roughness 0.05 reflection { 0.12 metallic } brilliance 1.2 } }')
    scene = HEAD + camera(KNOB, KNOB, KNOB / 2, KNOB / 2) + LIGHTS + knob_geometry(white, white, white_cap, white, scallops=False)
    light = render(scene, KNOB, KNOB, gamma='1.0', aa='0.02')
    lum = light[..., :3].mean(2)
    # Gain relative to the cap's centre (a surface facing the viewer reads 1.0).
    c = KNOB // 2
    ref = float(np.median(lum[c - 20:c + 20, c - 20:c + 20]))
    gain = (np.maximum(lum, 1e-4) / ref) ** (1 / 1.9)
    gain = gain + spun_sheen(KNOB)
    a = albedo[..., 3]
    byte = gain * 100 * a + 100 * (1 - a)
    return albedo, stretch_light(byte, LIGHT_MIN, LIGHT_MAX)


def stretch_light(byte, lo, hi):
    """Maps a light map's shade linearly onto lo..100 and its highlight onto 100..hi. Monotone,
    and 100 stays exactly 100, so the surround keeps gain 1; being linear on each side of 100,
    it commutes with the alpha blend towards 100 at the knob's edge."""
    dark = 100 - float(byte.min())
    bright = float(byte.max()) - 100
    out = np.where(byte < 100, 100 - (100 - byte) * ((100 - lo) / dark if dark > 0 else 0),
                   100 + (byte - 100) * ((hi - 100) / bright if bright > 0 else 0))
    return np.clip(out, 0, 255)


def spun_sheen(n):
    """The bow-tie highlight of a spun (concentrically brushed) cap under a lamp at the upper
    left: a bright streak along the radius towards the light, a weaker one opposite. It does not
    turn with the knob, so it belongs in the light map."""
    yy, xx = np.mgrid[0:n, 0:n] + 0.5
    dx, dy = xx - n / 2, yy - n / 2
    r = np.hypot(dx, dy)
    phi = np.arctan2(dy, dx)
    towards = np.angle(np.exp(1j * (phi - np.arctan2(-1.0, -1.0))))
    away = np.angle(np.exp(1j * (phi - np.arctan2(1.0, 1.0))))
    sigma = np.radians(13) + 6.0 / np.maximum(r, 1)
    streak = 0.42 * np.exp(-(towards / sigma) ** 2) + 0.16 * np.exp(-(away / sigma) ** 2)
    radial = np.clip(r / CAP_R, 0, 1) ** 0.7 * np.clip((CAP_R - 3 - r) / 6, 0, 1)
    # A broad soft brightening of the cap's upper-left half as well.
    broad = 0.06 * np.clip(-(dx + dy) / (CAP_R * 1.4), -1, 1) * (r < CAP_R - 3)
    return streak * radial + broad


# ---------------------------------------------------------------- button

def button():
    w, h, cx, cy, body = 552, 570, 276.5, 284, 493
    R = body / 2
    scene = HEAD + camera(w, h, cx, cy) + LIGHTS + f'''
#declare Gilt = texture {{ pigment {{ srgb <0.86, 0.66, 0.30> }}
  normal {{ granite 0.04 scale 3 }}
  finish {{ ambient 0 diffuse 0.55 specular 0.8 roughness 0.012 reflection {{ 0.45 metallic }} metallic brilliance 2 }} }};
#declare Ivory = texture {{ pigment {{ srgb <0.95, 0.91, 0.81> }}
  finish {{ ambient 0 diffuse 0.85 specular 0.35 roughness 0.03 reflection 0.04 }} }};
// Bezel: a rounded gilt ring.
difference {{
  union {{
    cylinder {{ <0, 0, 0>, <0, 30, 0>, {R - 18} }}
    torus {{ {R - 18}, 18 translate 12*y }}
  }}
  cylinder {{ <0, 20, 0>, <0, 100, 0>, {R - 44} }}
  texture {{ Gilt }}
}}
torus {{ {R - 44}, 6 translate 26*y texture {{ Gilt }} }}
// Ivory cap, domed.
intersection {{
  cylinder {{ <0, 0, 0>, <0, 300, 0>, {R - 52} }}
  sphere {{ <0, -520, 0>, 600 }}
  texture {{ Ivory }}
}}
'''
    return render(scene, w, h)


# ---------------------------------------------------------------- drawstop

def drawstop():
    w, h, cx, cy, body = 684, 706, 341, 352.5, 624
    R = body / 2
    scene = HEAD + camera(w, h, cx, cy) + LIGHTS + f'''
#declare Gilt = texture {{ pigment {{ srgb <0.86, 0.66, 0.30> }}
  normal {{ granite 0.04 scale 3 }}
  finish {{ ambient 0 diffuse 0.55 specular 0.8 roughness 0.012 reflection {{ 0.45 metallic }} metallic brilliance 2 }} }};
#declare Ivory = texture {{ pigment {{ srgb <0.96, 0.92, 0.83> }}
  finish {{ ambient 0 diffuse 0.85 specular 0.4 roughness 0.02 reflection 0.05 }} }};
difference {{
  union {{
    cylinder {{ <0, 0, 0>, <0, 26, 0>, {R - 20} }}
    torus {{ {R - 20}, 20 translate 6*y }}
  }}
  cylinder {{ <0, 10, 0>, <0, 100, 0>, {R - 62} }}
  texture {{ Gilt }}
}}
// Shaft collar and the ivory knob with a rounded rim and a navy inlaid ring; kept low so
// its shadow on the ring stays short.
cylinder {{ <0, 0, 0>, <0, 26, 0>, {R - 70} texture {{ Gilt }} }}
union {{
  cylinder {{ <0, 26, 0>, <0, 48, 0>, {R - 80} }}
  torus {{ {R - 96}, 16 translate 48*y }}
  cylinder {{ <0, 48, 0>, <0, 64, 0>, {R - 96} }}
  texture {{ Ivory }}
}}
torus {{ {R - 150}, 4 translate 63*y pigment {{ srgb <0.11, 0.16, 0.39> }}
  finish {{ ambient 0 diffuse 0.7 specular 0.5 roughness 0.02 }} }}
'''
    return render(scene, w, h)


# ---------------------------------------------------------------- lamps

def lamp(lit):
    if lit:
        w, h, cx, cy, body = 502, 510, 250.5, 254.5, 443
    else:
        w, h, cx, cy, body = 499, 511, 250, 256.5, 442
    R = body / 2
    rj = R - 64
    # A smooth amber cabochon with a faint crackle inside; lit, it glows from its heart.
    inner = 'normal { crackle 0.08 scale 14 }'
    if lit:
        jewel = (f'texture {{ pigment {{ spherical color_map {{ [0 srgb <0.80, 0.30, 0.02>] '
                 f'[0.5 srgb <1.0, 0.60, 0.10>] [1 srgb <1.0, 0.92, 0.62>] }} scale {rj * 1.05} translate <-20, 0, 20> }} '
                 f'{inner} finish {{ emission 1.0 diffuse 0.1 specular 0.9 roughness 0.006 reflection 0.05 }} }}')
    else:
        jewel = (f'texture {{ pigment {{ spherical color_map {{ [0 srgb <0.26, 0.10, 0.02>] '
                 f'[0.6 srgb <0.46, 0.22, 0.04>] [1 srgb <0.62, 0.34, 0.08>] }} scale {rj * 1.05} translate <-25, 0, 25> }} '
                 f'{inner} finish {{ ambient 0 emission 0.12 diffuse 0.45 specular 1.0 roughness 0.004 reflection 0.07 }} }}')
    scene = HEAD + camera(w, h, cx, cy) + LIGHTS + f'''
#declare Gilt = texture {{ pigment {{ srgb <0.86, 0.66, 0.30> }}
  normal {{ granite 0.04 scale 3 }}
  finish {{ ambient 0 diffuse 0.55 specular 0.8 roughness 0.012 reflection {{ 0.45 metallic }} metallic brilliance 2 }} }};
difference {{
  union {{
    cylinder {{ <0, 0, 0>, <0, 24, 0>, {R - 22} }}
    torus {{ {R - 22}, 22 translate 4*y }}
  }}
  cylinder {{ <0, 10, 0>, <0, 100, 0>, {rj + 4} }}
  texture {{ Gilt }}
}}
// Claws holding the jewel.
#for (i, 0, 5)
  sphere {{ <{rj + 6}, 24, 0>, 13 rotate <0, i * 60 + 30, 0> texture {{ Gilt }} }}
#end
intersection {{
  sphere {{ <0, -{rj * 0.6}, 0>, {rj * 1.16} }}
  cylinder {{ <0, 0, 0>, <0, 400, 0>, {rj} }}
  {jewel}
}}
'''
    img = render(scene, w, h)
    if lit:
        # Warm glow spilling past the ring.
        yy, xx = np.mgrid[0:h, 0:w]
        r = np.hypot(xx + 0.5 - cx, yy + 0.5 - cy)
        glow = np.clip(1 - (r - R * 0.8) / (min(w, h) / 2 - R * 0.8), 0, 1) ** 2 * 0.5
        glow = np.where(r < R * 0.8, 0.5, glow)
        halo = np.zeros_like(img)
        halo[..., 0], halo[..., 1], halo[..., 2] = 1.0, 0.62, 0.16
        halo[..., 3] = glow
        a = img[..., 3:4]
        out = img.copy()
        oa = a + halo[..., 3:4] * (1 - a)
        out[..., :3] = (img[..., :3] * a + halo[..., :3] * halo[..., 3:4] * (1 - a)) / np.maximum(oa, 1e-6)
        out[..., 3:4] = oa
        img = out
    return img
