#!/usr/bin/env python3
"""Applies realistic faults to a scratch copy of the sources, one at a time, and runs the fast test
suites against each: a fault the suites let through is a gap in them. Not part of the test command.

    tools/mutate.py [--scratch DIR] [--source TREE] [--all] [--list] [ID ...]

Each mutation replaces one exact piece of text in one file (it must occur exactly once, or the run
stops: the mutation no longer fits the code and needs updating). The scratch copy (default
/tmp/orlune-mutate) holds the working tree's files without its builds and keeps its own build
directories between runs, so a rerun compiles only what each mutation touches. The engine's
mutations build the engine alone (ORLUNE_DSP_ONLY); the framework's build the plug-in.

By default each mutation runs the suites' tests named in its `tests` filter (the ones expected to
catch it, plus the golden renders for the engine); --all runs whole suites instead. A mutation is
"killed" when a test fails (or the build fails, reported apart), "surviving" otherwise.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# suite: (build kind, target, test binary relative to the build directory)
SUITES = {
    "dsp": ("dsp", "orlune_dsp_tests", "tests/dsp/orlune_dsp_tests"),
    "frame": ("full", "orlune_frame_tests", "tests/frame/orlune_frame_tests"),
    "plugin": ("full", "orlune_plugin_tests", "tests/plugin/orlune_plugin_tests"),
}

GOLDEN = "Golden.*"

MUTATIONS = [
    dict(id="cap-search-reversed", what="the calibration's length-cap search runs the wrong way",
         file="orlune/dsp/Calibration.cpp",
         old="        if (longest(std::exp(mid)) > cap)\n            hi = mid;\n        else\n            lo = mid;",
         new="        if (longest(std::exp(mid)) > cap)\n            lo = mid;\n        else\n            hi = mid;",
         suite="dsp", tests="SolveMidDecay.*:" + GOLDEN),
    dict(id="wet-law-sqrt", what="the wet law a square root instead of the sine",
         file="orlune/dsp/OutputStage.cpp",
         old="return m > 0.0f ? std::sin(m * halfPi) : 0.0f;",
         new="return m > 0.0f ? std::sqrt(m) : 0.0f;",
         suite="dsp", tests="OutputStage.*:" + GOLDEN),
    dict(id="tail-ignores-treble", what="the reported tail ignores the treble decay",
         file="orlune/dsp/OutputStage.cpp",
         old="(double) bands.bassDecay, (double) bands.trebleDecay}",
         new="(double) bands.bassDecay}",
         suite="dsp", tests="OutputStage.*"),
    dict(id="predelay-no-correlation", what="the pre-delay crossfade's correlation correction dropped",
         file="orlune/dsp/ReverbTank.cpp",
         old="const double n = std::sqrt(2.0 * rhoClamped * c * s + 1.0);",
         new="const double n = 1.0 + 0.0 * rhoClamped;",
         suite="dsp", tests="ReverbTank.*:" + GOLDEN),
    dict(id="dc-pole-120hz", what="the output DC blockers' pole at 120 Hz instead of 12 Hz",
         file="orlune/dsp/ReverbTank.cpp",
         old="constexpr double dcPoleHz = 12.0;",
         new="constexpr double dcPoleHz = 120.0;",
         suite="dsp", tests="TankSpectrum.*:" + GOLDEN),
    dict(id="hold-3ms", what="the outgoing engine's hold 3 ms instead of 30 ms",
         file="orlune/dsp/OutputStage.cpp",
         old="holdSamples = static_cast<int32_t>(fs * 0.03);",
         new="holdSamples = static_cast<int32_t>(fs * 0.003);",
         suite="dsp", tests="OutputStage.*"),
    dict(id="left-sign-0", what="line 0's left output sign flipped",
         file="orlune/dsp/ReverbTank.cpp",
         old="constexpr float leftSigns[tankLines] = {1, 1, -1,",
         new="constexpr float leftSigns[tankLines] = {-1, 1, -1,",
         suite="dsp", tests="ReverbTank.TheTails*:" + GOLDEN),
    dict(id="left-sign-17", what="line 17's left output sign flipped",
         file="orlune/dsp/ReverbTank.cpp",
         old="                                        1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};\nconstexpr float rightSigns",
         new="                                        1, -1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};\nconstexpr float rightSigns",
         suite="dsp", tests="ReverbTank.TheTails*:" + GOLDEN),
    dict(id="right-sign-5", what="line 5's right output sign flipped",
         file="orlune/dsp/ReverbTank.cpp",
         old="constexpr float rightSigns[tankLines] = {1, -1, 1, -1, 1, -1, 1,",
         new="constexpr float rightSigns[tankLines] = {1, -1, 1, -1, 1, 1, 1,",
         suite="dsp", tests="ReverbTank.TheTails*:" + GOLDEN),
    dict(id="input-sign-9", what="line 9's input sign flipped",
         file="orlune/dsp/ReverbTank.cpp",
         old="constexpr float inputSigns[tankLines] = {1, -1, 1, 1, 1, 1, 1, 1, 1, 1, -1,",
         new="constexpr float inputSigns[tankLines] = {1, -1, 1, 1, 1, 1, 1, 1, 1, -1, -1,",
         suite="dsp", tests=GOLDEN),
    dict(id="hall-premix-sign-3", what="line 3's hall pre-mix sign flipped",
         file="orlune/dsp/ReverbTank.cpp",
         old="constexpr float hallPreMixSigns[tankLines] = {-1, 1, 1, 1, 1,",
         new="constexpr float hallPreMixSigns[tankLines] = {-1, 1, 1, -1, 1,",
         suite="dsp", tests=GOLDEN),
    dict(id="room-length-1-plus-1", what="the room's base length 1 one sample longer (631 to 632)",
         file="orlune/dsp/TankType.cpp",
         old="    601, 631, 661,",
         new="    601, 632, 661,",
         suite="dsp", tests=GOLDEN),
    dict(id="hall-length-20-plus-1", what="the hall's base length 20 one sample longer",
         file="orlune/dsp/TankType.cpp",
         old="1530.6594f,",
         new="1531.6594f,",
         suite="dsp", tests=GOLDEN),
    dict(id="restore-default-is-bottom", what="a restore off the message thread gives a missing value the range's bottom",
         file="vesk/SavedState.cpp",
         old="child.getProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()))",
         new="child.getProperty (valueProperty, parameter->getNormalisableRange().start)",
         suite="frame", tests="SavedState.*"),
    dict(id="depth-limit-off-by-one", what="the saved state's depth limit refuses 64 levels",
         file="vesk/BoundedXml.cpp",
         old="if (++depth > maxDepth)",
         new="if (++depth >= maxDepth)",
         suite="frame", tests="SavedState.*:StateText.*"),
]


def run(cmd, cwd, log, env=None):
    with open(log, "a") as out:
        out.write("$ " + " ".join(cmd) + "\n")
        out.flush()
        return subprocess.call(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, env=env)


def sync(scratch, root):
    """Copies the working tree's files (not its builds or git data) into scratch/src."""
    src = os.path.join(scratch, "src")
    os.makedirs(src, exist_ok=True)
    files = subprocess.check_output(["git", "ls-files", "-co", "--exclude-standard"], cwd=root, text=True).split("\n")
    for f in files:
        if not f or f.startswith("build") or f.startswith("node_modules/"):
            continue
        a, b = os.path.join(root, f), os.path.join(src, f)
        if not os.path.isfile(a):
            continue
        if os.path.exists(b) and open(a, "rb").read() == open(b, "rb").read():
            continue  # unchanged: keep its time stamp so the build stays incremental
        os.makedirs(os.path.dirname(b), exist_ok=True)
        shutil.copy2(a, b)
    return src


def build_dir(scratch, kind):
    return os.path.join(scratch, "build-dsp" if kind == "dsp" else "build")


def configure(src, bdir, kind, log):
    if os.path.exists(os.path.join(bdir, "build.ninja")):
        return 0
    flags = ["-DORLUNE_DSP_ONLY=ON", "-DORLUNE_BUILD_BENCH=OFF"] if kind == "dsp" else ["-DORLUNE_BUILD_BENCH=OFF"]
    return run(["cmake", "-S", src, "-B", bdir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"] + flags, src, log)


def failing_tests(log_text):
    return sorted({line.split("]", 1)[1].strip().split(" ")[0]
                   for line in log_text.splitlines() if line.startswith("[  FAILED  ]") and "." in line})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scratch", default="/tmp/orlune-mutate")
    parser.add_argument("--source", default=ROOT, help="the tree whose tests are checked (default: this one)")
    parser.add_argument("--all", action="store_true", help="run whole suites, not each mutation's filter")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("ids", nargs="*")
    args = parser.parse_args()

    chosen = [m for m in MUTATIONS if not args.ids or m["id"] in args.ids]
    if args.list or not chosen:
        for m in MUTATIONS:
            print(f"{m['id']:28} {m['suite']:6} {m['what']}")
        return 0 if chosen else 2

    os.makedirs(args.scratch, exist_ok=True)
    log = os.path.join(args.scratch, "mutate.log")
    open(log, "w").close()
    src = sync(args.scratch, args.source)
    env = dict(os.environ)
    env.pop("ORLUNE_DSP_BUILD", None)

    # The unmutated sources must pass, or no result below means anything.
    results = []
    for kind in sorted({SUITES[m["suite"]][0] for m in chosen}):
        bdir = build_dir(args.scratch, kind)
        targets = sorted({SUITES[m["suite"]][1] for m in chosen if SUITES[m["suite"]][0] == kind})
        if configure(src, bdir, kind, log) or run(["cmake", "--build", bdir, "--target"] + targets, src, log):
            print(f"the unmutated {kind} build fails; see {log}")
            return 1

    for m in chosen:
        path = os.path.join(src, m["file"])
        original = open(path).read()
        count = original.count(m["old"])
        if count != 1:
            print(f"{m['id']}: the text to replace occurs {count} times in {m['file']}; update the mutation")
            return 1
        kind, target, binary = SUITES[m["suite"]]
        bdir = build_dir(args.scratch, kind)
        started = time.time()
        try:
            with open(path, "w") as f:
                f.write(original.replace(m["old"], m["new"]))
            if run(["cmake", "--build", bdir, "--target", target], src, log):
                outcome, tests = "killed (build)", []
            else:
                test_cmd = [os.path.join(bdir, binary), "--gtest_brief=1"]
                if not args.all:
                    test_cmd.append("--gtest_filter=" + m["tests"])
                mark = os.path.getsize(log)
                code = run(test_cmd, src, log, env)
                with open(log) as f:
                    f.seek(mark)
                    tests = failing_tests(f.read())
                outcome = "killed" if code != 0 else "surviving"
        finally:
            with open(path, "w") as f:
                f.write(original)
        results.append((m, outcome, tests))
        print(f"{m['id']:28} {outcome:15} {', '.join(tests) or '-'}  ({time.time() - started:.0f} s)", flush=True)

    surviving = [m["id"] for m, outcome, _ in results if outcome == "surviving"]
    print(f"{len(results) - len(surviving)} of {len(results)} killed" + (f"; surviving: {', '.join(surviving)}" if surviving else ""))
    return 1 if surviving else 0


if __name__ == "__main__":
    sys.exit(main())
