#!/usr/bin/python3
"""Regenerates every art file of the page into orlune/web/assets/ and writes a contact sheet.

    /usr/bin/python3 tools/art/build.py [--only name ...] [--sheet DIR]

"knob" writes both knob files; "knob-light" renders the knob but writes only its light map.

Needs Debian's python3 with PIL and numpy, fontTools (with brotli for WOFF2), rsvg-convert,
cwebp and povray. The fonts are read from orlune/web/fonts/. The contact sheet goes to
out/art/contact.png (not committed).
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import brand  # noqa: E402
import chassis  # noqa: E402
import furniture  # noqa: E402
import povpieces  # noqa: E402
from artlib import REPO, save_png_grey, save_webp, to8  # noqa: E402

ASSETS = os.path.join(REPO, 'orlune', 'web', 'assets')


def out(name):
    return os.path.join(ASSETS, name)


def job_chassis():
    img, mat = chassis.build()
    save_webp(img, out('chassis.webp'))
    save_webp(chassis.window_off(img, mat), out('window-off.webp'))


def job_drawer():
    save_webp(furniture.drawer(), out('drawer.webp'))


def job_rail():
    save_webp(furniture.rail(), out('rail.webp'))


def job_slide():
    save_webp(furniture.slide_frame(), out('slide-frame.webp'))
    save_webp(furniture.slide_thumb(), out('slide-thumb.webp'))


def job_knob():
    albedo, light = povpieces.knob()
    save_webp(albedo, out('knob-albedo.webp'))
    save_png_grey(light, out('knob-light.png'))


def job_knob_light():
    _, light = povpieces.knob()
    save_png_grey(light, out('knob-light.png'))


def job_button():
    save_webp(povpieces.button(), out('button.webp'))


def job_drawstop():
    save_webp(povpieces.drawstop(), out('drawstop.webp'))


def job_lamps():
    save_webp(povpieces.lamp(False), out('lamp-off.webp'))
    save_webp(povpieces.lamp(True), out('lamp-on.webp'))


def job_brand():
    with open(out('brand-mark.svg'), 'w') as f:
        f.write(brand.mark())
    with open(out('brand-wordmark.svg'), 'w') as f:
        f.write(brand.wordmark())


JOBS = {
    'chassis': job_chassis, 'drawer': job_drawer, 'rail': job_rail, 'slide': job_slide,
    'knob': job_knob, 'button': job_button, 'drawstop': job_drawstop, 'lamps': job_lamps,
    'brand': job_brand,
}
# Pieces that a full run already makes as part of another job.
PARTS = {'knob-light': job_knob_light}
CHOICES = {**JOBS, **PARTS}


def load(name):
    return np.asarray(Image.open(out(name)).convert('RGBA'), dtype=np.float32) / 255.0


def contact_sheet(path):
    """All pieces on the page backdrop, the knob lit at three angles, for review."""
    bg = np.array([22, 22, 24]) / 255.0
    W = 2200

    def place(canvas, img, x, y, scale=1.0):
        im = Image.fromarray(to8(img), 'RGBA')
        if scale != 1.0:
            im = im.resize((int(im.width * scale), int(im.height * scale)), Image.LANCZOS)
        canvas.alpha_composite(im, (int(x), int(y)))
        return im.width, im.height

    sheet = Image.new('RGBA', (W, 2600), tuple(int(v * 255) for v in bg) + (255,))
    place(sheet, load('chassis.webp'), 0, 0)
    off = load('window-off.webp')
    place(sheet, load('chassis.webp')[100:400, 540:1000], 1560, 0)
    place(sheet, off, 1560 + 26, 20)
    place(sheet, load('rail.webp'), 0, 1040, 1.0)
    place(sheet, load('drawer.webp'), 0, 1250, 0.9)
    y = 1830
    x = 0
    for name, sc in (('button.webp', 0.5), ('drawstop.webp', 0.45), ('lamp-off.webp', 0.5),
                     ('lamp-on.webp', 0.5), ('slide-frame.webp', 0.45), ('slide-thumb.webp', 0.5)):
        w, _ = place(sheet, load(name), x, y, sc)
        x += w + 20
    albedo = Image.open(out('knob-albedo.webp')).convert('RGBA')
    gain = np.asarray(Image.open(out('knob-light.png')), dtype=np.float32) / 100.0
    for i, ang in enumerate((0, 45, 135)):
        rot = np.asarray(albedo.rotate(-ang, resample=Image.BICUBIC), dtype=np.float32) / 255.0
        rot[..., :3] = np.clip(rot[..., :3] * gain[..., None], 0, 1)
        place(sheet, rot, 20 + i * 420, 2180, 1.0)
    Image.fromarray(np.asarray(sheet)[..., :3]).save(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--only', nargs='*', choices=sorted(CHOICES), help='regenerate only these pieces')
    ap.add_argument('--sheet', default=os.path.join(REPO, 'out', 'art'), help='folder for the contact sheet')
    args = ap.parse_args()
    os.makedirs(ASSETS, exist_ok=True)
    for name in args.only or JOBS:
        t = time.time()
        CHOICES[name]()
        print(f'{name}: {time.time() - t:.1f} s', flush=True)
    os.makedirs(args.sheet, exist_ok=True)
    path = os.path.join(args.sheet, 'contact.png')
    contact_sheet(path)
    print('contact sheet:', path)


if __name__ == '__main__':
    main()
