#!/usr/bin/python3
"""The Windows Orlune.vst3 as a Windows host sees it, through the cross-built orlune-host and
orlune-render under Wine: identity, parameters, programs, processing, the editor opened and closed,
state round trip, and the demo render against the Linux build's render of the same demo.

Run by tests/windows/run.sh (which provides Wine's prefix and a display). Prints one line per check;
exits 1 when any fails."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

import numpy

# The two builds come from the same sources through different compilers and maths libraries
# (MinGW's against glibc's), which may differ in the last bits. Both are written as 24-bit PCM; the
# limits are on the sample difference and on its RMS relative to the Linux render. (With Debian 12's
# compilers the two renders come out identical.)
MAX_SAMPLE_DIFFERENCE = 1e-5  # -100 dBFS, about 80 steps of 24 bits
MAX_RELATIVE_RMS_DIFFERENCE = 1e-5  # -100 dB below the render itself

failures = 0


def check(ok, what):
    global failures
    print(("  ok   " if ok else "  FAIL ") + what, flush=True)
    if not ok:
        failures += 1


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True, text=True).stdout.strip()


def wine(exe, *args):
    return subprocess.run(["wine", exe, *args], capture_output=True, text=True, timeout=300)


def read_pcm24(path):
    """Samples of a 24-bit PCM WAV file as floats in -1..1, shape (frames, channels)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, channels, bits, frames = 12, None, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            channels = int.from_bytes(body[2:4], "little")
            bits = int.from_bytes(body[14:16], "little")
        elif chunk == b"data":
            raw = numpy.frombuffer(body[:len(body) // 3 * 3], dtype=numpy.uint8).reshape(-1, 3).astype(numpy.int32)
            values = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
            values = numpy.where(values >= 1 << 23, values - (1 << 24), values)
            frames = values.reshape(-1, channels) / float(1 << 23)
        pos += 8 + size + (size & 1)
    if bits != 24 or frames is None:
        raise ValueError(path + " is not 24-bit PCM")
    return frames


def check_host(host_exe, bundle):
    print("orlune-host.exe", flush=True)
    result = wine(host_exe, "--process", "--state", "--editor", windows_path(bundle))
    check(result.returncode == 0, "loads, processes, opens and closes its editor, round-trips state (exit %d %s)" % (result.returncode, result.stderr.strip()[-300:]))
    if result.returncode != 0:
        return
    report = json.loads(result.stdout[result.stdout.index("{"):])
    factory, plugin = report["factory"], report["plugin"]

    check(factory["vendor"] == "Veskwood" and factory["flags"] == 16, "factory: Veskwood, Unicode flag")
    classes = factory["classes"]
    check(len(classes) == 2 and all(c["name"] == "Orlune" and c["vendor"] == "Veskwood" and c["version"] == "0.1.0"
                                    and c["subCategories"] == "Fx|Fx Reverb" for c in classes),
          "both classes: Orlune, Veskwood, 0.1.0, Fx|Fx Reverb")
    check((plugin["name"], plugin["vendor"], plugin["version"], plugin["category"]) == ("Orlune", "Veskwood", "0.1.0", "Fx|Fx Reverb"),
          "instance identity: %s / %s / %s / %s" % (plugin["name"], plugin["vendor"], plugin["version"], plugin["category"]))
    check(plugin["layouts"]["stereoToStereo"] and plugin["layouts"]["monoToStereo"] and not plugin["layouts"]["monoToMono"],
          "stereo and mono-to-stereo accepted, mono out refused")

    params = plugin["parameters"]
    own = [p for p in params if p["name"] != "Program"]
    check(len(own) == 27 and len(params) == 28, "27 parameters and the wrapper's program switch (%d in all)" % len(params))
    check(plugin.get("bypassParameter") == "Bypass", "the bypass parameter is the plug-in's own")
    programs = plugin["programs"]
    check(len(programs) == 25 and programs[0] == "Default", "25 programs, the first \"Default\" (%d)" % len(programs))

    process = report["process"]
    check(process["finite"] and process["peakOut"] > 0.0, "a second of audio in, finite sound out")
    # The real WebView2Loader.dll beside the module, and no runtime here: the editor shows its message.
    editor = report["editor"]
    check(editor["created"] and (editor["width"], editor["height"]) == (864, 768) and editor["closed"],
          "the editor opens at 864 x 768 without the WebView2 runtime and closes: %s" % editor)
    closing = report.get("editorsClosed", {})
    check(closing.get("windowFirst") and closing.get("firstOfTwoFirst") and closing.get("secondOfTwoFirst"),
          "editors closed with their window destroyed first, and two closed in either order: %s" % closing)
    state = report["state"]
    check(state["parameters"] == 28 and len(state["mismatches"]) == 0,
          "state round trip: %d parameters, mismatches %s" % (state["parameters"], state["mismatches"]))


# What a MinGW build would need beside it if it were not linked statically.
MINGW_RUNTIME = re.compile(r"^(libgcc|libstdc\+\+|libwinpthread|libssp|libgomp|libatomic)", re.IGNORECASE)


def check_module(bundle):
    """The module as a host's loader sees it: it imports only Windows' own DLLs (each one a DLL of the
    system folder, as Wine's prefix lists them, and none of MinGW's runtime) and exports the VST3
    entry points."""
    print("Orlune.vst3 imports and exports", flush=True)
    module = os.path.join(bundle, "Contents", "x86_64-win", "Orlune.vst3")
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", module], capture_output=True, text=True)
    check(dump.returncode == 0, "objdump reads the module (%s)" % dump.stderr.strip()[-200:])
    if dump.returncode != 0:
        return
    imports = re.findall(r"^\s*DLL Name: (\S+)", dump.stdout, re.MULTILINE)
    system32 = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32")
    system_dlls = {name.lower() for name in os.listdir(system32)}
    foreign = [name for name in imports if MINGW_RUNTIME.match(name) or name.lower() not in system_dlls]
    check(len(imports) > 0 and not foreign, "only Windows system DLLs imported: %s%s" % (
        ", ".join(sorted(imports)), "; not system DLLs: " + ", ".join(foreign) if foreign else ""))
    table = dump.stdout.split("[Ordinal/Name Pointer] Table", 1)
    exported = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", table[1], re.MULTILINE)) if len(table) == 2 else set()
    wanted = {"GetPluginFactory", "InitDll", "ExitDll"}
    check(wanted <= exported, "exports GetPluginFactory, InitDll and ExitDll (missing: %s)" % (", ".join(sorted(wanted - exported)) or "none"))


def check_render(render_exe, bundle, linux_render, linux_bundle):
    print("orlune-render.exe against the Linux render", flush=True)
    with tempfile.TemporaryDirectory() as folder:
        windows_wav = os.path.join(folder, "windows.wav")
        linux_wav = os.path.join(folder, "linux.wav")
        result = wine(render_exe, "--bundle", windows_path(bundle), "--bits", "24", windows_path(windows_wav))
        check(result.returncode == 0 and os.path.isfile(windows_wav), "renders the demo (exit %d %s)" % (result.returncode, result.stderr.strip()[-300:]))
        linux = subprocess.run([linux_render, "--bundle", linux_bundle, "--bits", "24", linux_wav], capture_output=True, text=True)
        check(linux.returncode == 0, "the Linux build renders the demo (%s)" % linux.stderr.strip()[-300:])
        if result.returncode != 0 or linux.returncode != 0:
            return
        a, b = read_pcm24(windows_wav), read_pcm24(linux_wav)
        check(a.shape == b.shape, "same length and channels: %s vs %s" % (a.shape, b.shape))
        if a.shape != b.shape:
            return
        difference = numpy.abs(a - b)
        rms = numpy.sqrt(numpy.mean(b ** 2))
        relative = numpy.sqrt(numpy.mean(difference ** 2)) / max(rms, 1e-12)
        check(rms > 1e-3, "the render is not silent (RMS %.4f)" % rms)
        check(difference.max() <= MAX_SAMPLE_DIFFERENCE and relative <= MAX_RELATIVE_RMS_DIFFERENCE,
              "matches within %.0e per sample and %.0e in RMS: largest %.2e, RMS %.2e" % (
                  MAX_SAMPLE_DIFFERENCE, MAX_RELATIVE_RMS_DIFFERENCE, difference.max(), relative))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--linux-render", required=True)
    parser.add_argument("--linux-bundle", required=True)
    args = parser.parse_args()
    check_module(args.bundle)
    check_host(args.host, args.bundle)
    check_render(args.render, args.bundle, args.linux_render, args.linux_bundle)
    print("all passed" if failures == 0 else "%d failed" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
