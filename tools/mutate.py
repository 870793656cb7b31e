#!/usr/bin/env python3
"""Applies realistic faults to a scratch copy of the sources, one at a time, and runs the fast test
suites against each: a fault the suites let through is a gap in them. Not part of the test command.

    tools/mutate.py [--scratch DIR] [--source TREE] [--all] [-j JOBS] [--list] [ID ...]

Each mutation replaces one exact piece of text in one file (it must occur exactly once, or the run
stops: the mutation no longer fits the code and needs updating). The scratch copy (default
/tmp/orlune-mutate) holds the working tree's files without its builds and keeps its own build
directories between runs, so a rerun compiles only what each mutation touches. The engine's
mutations build the engine alone (ORLUNE_DSP_ONLY); the framework's, and the engine's that only the
plug-in's tests observe, build the plug-in and the test binaries of their suite. The build
directories sit inside the copy, where a worktree keeps its own, so that with ccache the copy's
first build reuses what the worktree compiled.

By default each mutation runs the suites' tests named in its `tests` filter (the ones expected to
catch it, plus the golden renders for the engine); --all runs whole suites instead. A mutation is
"killed" when a test fails (or the build fails, reported apart), "surviving" otherwise. Before the
first mutation the unmutated copy runs each chosen mutation's tests once: a test failing there would
make every mutation look killed, so the run stops.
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
    "presets": ("full", "orlune_preset_tests", "tests/presets/orlune_preset_tests"),
}

GOLDEN = "Golden.*"

MUTATIONS = [
    dict(id="cap-search-reversed", what="the calibration's length-cap search runs the wrong way",
         file="orlune/dsp/Calibration.cpp",
         old="        if (longest(std::exp(mid)) > cap)\n            hi = mid;\n        else\n            lo = mid;",
         new="        if (longest(std::exp(mid)) > cap)\n            lo = mid;\n        else\n            hi = mid;",
         suite="dsp", tests="SolveMidDecay.*:" + GOLDEN),
    dict(id="wet-law-sqrt", what="the wet law a square root instead of the sine",
         file="orlune/dsp/MixLaw.h",
         old="return m > 0.0f ? std::sin(m * 1.57079632679489661923f) : 0.0f;",
         new="return m > 0.0f ? std::sqrt(m) : 0.0f;",
         suite="dsp", tests="OutputStage.*:" + GOLDEN),
    dict(id="tail-ignores-treble", what="the reported tail ignores the treble decay",
         file="orlune/dsp/OutputStage.cpp",
         old="(double) bands.bassDecay, (double) bands.trebleDecay}",
         new="(double) bands.bassDecay}",
         suite="dsp", tests="OutputStage.*"),
    dict(id="predelay-no-correlation", what="the pre-delay crossfade's correlation correction dropped",
         file="orlune/dsp/CorrelatedCrossfade.h",
         old="const double n = std::sqrt(2.0 * rhoClamped * c * s + 1.0);",
         new="const double n = 1.0 + 0.0 * rhoClamped;",
         suite="dsp", tests="ReverbTank.*:" + GOLDEN),
    dict(id="dc-pole-120hz", what="the output DC blockers' pole at 120 Hz instead of 12 Hz",
         file="orlune/dsp/ReverbTank.cpp",
         old="constexpr double dcPoleHz = 12.0;",
         new="constexpr double dcPoleHz = 120.0;",
         suite="dsp", tests="TankSpectrum.*:" + GOLDEN),
    dict(id="hold-3ms", what="the outgoing engine's hold 3 ms instead of 30 ms",
         file="orlune/dsp/EngineHandover.cpp",
         old="holdSamples = static_cast<int32_t>(fs * 0.03);",
         new="holdSamples = static_cast<int32_t>(fs * 0.003);",
         suite="dsp", tests="OutputStage.*"),
    dict(id="left-sign-0", what="line 0's left output sign flipped",
         file="orlune/dsp/TankSigns.h",
         old="constexpr float leftSigns[tankLines] = {1, 1, -1,",
         new="constexpr float leftSigns[tankLines] = {-1, 1, -1,",
         suite="dsp", tests="ReverbTank.TheTails*:" + GOLDEN),
    dict(id="left-sign-17", what="line 17's left output sign flipped",
         file="orlune/dsp/TankSigns.h",
         old="                                               1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};\ninline constexpr float rightSigns",
         new="                                               1, -1, -1, -1, -1, -1, 1, 1, 1, 1, -1, -1, -1, -1, 1, 1};\ninline constexpr float rightSigns",
         suite="dsp", tests="ReverbTank.TheTails*:" + GOLDEN),
    dict(id="right-sign-5", what="line 5's right output sign flipped",
         file="orlune/dsp/TankSigns.h",
         old="constexpr float rightSigns[tankLines] = {1, -1, 1, -1, 1, -1, 1,",
         new="constexpr float rightSigns[tankLines] = {1, -1, 1, -1, 1, 1, 1,",
         suite="dsp", tests="ReverbTank.TheTails*:" + GOLDEN),
    dict(id="input-sign-9", what="line 9's input sign flipped",
         file="orlune/dsp/TankSigns.h",
         old="constexpr float inputSigns[tankLines] = {1, -1, 1, 1, 1, 1, 1, 1, 1, 1, -1,",
         new="constexpr float inputSigns[tankLines] = {1, -1, 1, 1, 1, 1, 1, 1, 1, -1, -1,",
         suite="dsp", tests=GOLDEN),
    dict(id="hall-premix-sign-3", what="line 3's hall pre-mix sign flipped",
         file="orlune/dsp/TankSigns.h",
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

    # The engine: timings, thresholds and laws.
    dict(id="freeze-ramp-4ms", what="freeze ramps over 4 ms instead of 40 ms",
         file="orlune/dsp/ReverbTank.cpp",
         old="freezeStep = 1.0f / (fs * 0.04f);",
         new="freezeStep = 1.0f / (fs * 0.004f);",
         suite="dsp", tests="ReverbTank.*:" + GOLDEN),
    dict(id="size-move-threshold", what="size moves under 0.01 ignored (instead of under 0.0001)",
         file="orlune/dsp/ReverbTank.cpp",
         old="sizeFade >= 1.0f && std::fabs(sz - sizeNew) > 0.0001f",
         new="sizeFade >= 1.0f && std::fabs(sz - sizeNew) > 0.01f",
         suite="dsp", tests="ReverbTank.*:" + GOLDEN),
    dict(id="damping-not-redesigned", what="a damping change does not mark the line filters for redesign",
         file="orlune/dsp/ReverbTank.cpp",
         old="|| c.lowCut != settings.lowCut || c.damp != settings.damp ||",
         new="|| c.lowCut != settings.lowCut ||",
         suite="dsp", tests="ReverbTank.*:" + GOLDEN),
    dict(id="drift-per-120", what="drift read as tenths of a semitone (1 - 2^(-drift/120))",
         file="orlune/dsp/LineWalkers.h",
         old="std::max(static_cast<double>(drift), 0.01) / 1200.0",
         new="std::max(static_cast<double>(drift), 0.01) / 120.0",
         suite="dsp", tests="ReverbTank.*:" + GOLDEN),
    dict(id="tank-tail-15ms", what="a tank's tail watch pre-delay plus 15 ms instead of 150 ms",
         file="orlune/dsp/ReverbTank.cpp",
         old="std::max(a, c) + sampleRate * 0.15f",
         new="std::max(a, c) + sampleRate * 0.015f",
         suite="dsp", tests="ReverbEngine.*:OutputStage.*"),
    dict(id="cap-factor-1.5", what="the calibration's cap 1.5 x the longest band instead of 1.25 x",
         file="orlune/dsp/Calibration.cpp",
         old="const double cap = 1.25 *",
         new="const double cap = 1.5 *",
         suite="dsp", tests="SolveMidDecay.*:" + GOLDEN),
    dict(id="weighted-bass-from-40hz", what="the weighted decay's bass share measured from 40 Hz",
         file="orlune/dsp/DecayDesign.cpp",
         old="std::log(set.bassXover / 20.0)",
         new="std::log(set.bassXover / 40.0)",
         suite="dsp", tests="WeightedDecay.*:InputGain.*:ReverbEngine.*:" + GOLDEN),
    dict(id="gain-cache-ignores-decay", what="the input-gain cache answers for any decay at the same size",
         file="orlune/dsp/InputGain.cpp",
         old="size == cache.lastSize && decay == cache.lastDecay",
         new="size == cache.lastSize",
         suite="dsp", tests="InputGain.*:ReverbEngine.*:" + GOLDEN),
    dict(id="tone-low-shelf-3.5db", what="the low tone shelf +3.5 dB instead of +2.5 dB",
         file="orlune/dsp/ReverbEngine.cpp",
         old="low.lowGain = std::pow(10.0, 0.125);",
         new="low.lowGain = std::pow(10.0, 0.175);",
         suite="dsp", tests="ReverbEngine.*:" + GOLDEN),
    dict(id="width-law-linear", what="the width stage's k from w instead of w squared (agrees at 0 and 1)",
         file="orlune/dsp/ReverbEngine.cpp",
         old="std::sqrt(2.0f / (w * w + 1.0f))",
         new="std::sqrt(2.0f / (w + 1.0f))",
         suite="dsp", tests="ReverbEngine.*:" + GOLDEN),
    dict(id="routing-ramp-6ms", what="the routing smoother 6 ms per stage instead of 60 ms",
         file="orlune/dsp/ReverbEngine.cpp",
         old="seriesSmooth.setCoefficient(smootherCoefficient(fs, 0.06));",
         new="seriesSmooth.setCoefficient(smootherCoefficient(fs, 0.006));",
         suite="dsp", tests="ReverbEngine.*"),
    dict(id="handover-fade-10ms", what="a handover's input fades over 10 ms instead of 20 ms",
         file="orlune/dsp/EngineHandover.cpp",
         old="fadeStep = 1.0f / (fs * 0.02f);",
         new="fadeStep = 1.0f / (fs * 0.01f);",
         suite="dsp", tests="OutputStage.*"),
    dict(id="dry-law-linear", what="the dry law 1 - m instead of the cosine",
         file="orlune/dsp/MixLaw.h",
         old="return m < 1.0f ? std::cos(m * 1.57079632679489661923f) : 0.0f;",
         new="return m < 1.0f ? 1.0f - m : 0.0f;",
         suite="dsp", tests="OutputStage.*"),
    dict(id="tail-plus-0.5s", what="the reported tail figure x 2.3 + 0.5 s instead of + 0.6 s",
         file="orlune/dsp/OutputStage.cpp",
         old="return t * 2.3 + 0.6;",
         new="return t * 2.3 + 0.5;",
         suite="dsp", tests="OutputStage.*"),
    dict(id="duck-cap-30db", what="the ducker's cut capped at 30 dB instead of 24 dB",
         file="orlune/dsp/Ducker.cpp",
         old="- thr, 0.0f, 24.0f);",
         new="- thr, 0.0f, 30.0f);",
         suite="plugin", tests="Duck.*:Mix.*"),
    dict(id="duck-release-ignored", what="the ducker's envelope releases at the attack's rate",
         file="orlune/dsp/Ducker.cpp",
         old="const float c = duckEnv < x ? attack : release;",
         new="const float c = duckEnv < x ? attack : attack;",
         suite="dsp", tests="Ducker.*:OutputStage.*"),
    dict(id="duck-attack-20ms", what="the ducker's envelope attacks over 20 ms instead of 2 ms",
         file="orlune/dsp/Ducker.cpp",
         old="std::exp(-1.0f / (sampleRate * 0.002f))",
         new="std::exp(-1.0f / (sampleRate * 0.02f))",
         suite="plugin", tests="Duck.*:Mix.*"),

    # The framework: preset conversions, applying values, undo grouping, the state reader.
    dict(id="preset-three-decimals", what="preset form rounds real values to three decimals",
         file="vesk/PresetForm.cpp",
         old="constexpr float presetDecimalsScale = 10000.0f;",
         new="constexpr float presetDecimalsScale = 1000.0f;",
         suite="presets", tests="PresetValues.*:UserPresets.*"),
    dict(id="choice-text-case-sensitive", what="a choice text must match its case",
         file="vesk/PresetForm.cpp",
         old="choice->choices.indexOf (value.toString(), true)",
         new="choice->choices.indexOf (value.toString(), false)",
         suite="presets", tests="PresetValues.*:FactoryPresets.*"),
    dict(id="change-threshold-1e-3", what="a preset value within 1e-3 (normalised) of the current one is skipped",
         file="vesk/PresetValues.cpp",
         old="constexpr float changeThreshold = 1.0e-6f;",
         new="constexpr float changeThreshold = 1.0e-3f;",
         suite="presets", tests="PresetValues.*:FactoryPresets.*:UserPresets.*"),
    dict(id="apply-no-serial", what="\"applyValues\" does not raise applySerial",
         file="vesk/PresetValues.cpp",
         old="    ++applySerial;",
         new="",
         suite="presets", tests="PresetValues.*"),
    dict(id="redo-reads-undo-step", what="redo looks at the undo step's name to decide the preset serial",
         file="vesk/UndoRedo.cpp",
         old="redo ? undoManager.getRedoDescription() : undoManager.getUndoDescription()",
         new="undoManager.getUndoDescription()",
         suite="presets", tests="PresetUndo.*:PresetValues.*"),
    dict(id="restore-program-any-kind", what="a restored user preset's name still picks a factory program",
         file="vesk/SavedState.cpp",
         old='kind == "factory" ? juce::jmax (0, findFactoryPreset (tree.getProperty ("presetName").toString())) : 0',
         new='juce::jmax (0, findFactoryPreset (tree.getProperty ("presetName").toString()))',
         suite="frame", tests="SavedState.*"),
    dict(id="xml-quotes-ignored", what="the depth check ends a tag at a '>' inside a quoted value",
         file="vesk/BoundedXml.cpp",
         old="            else if (text[j] == '\"' || text[j] == '\\'')\n                quote = text[j];\n",
         new="",
         suite="frame", tests="SavedState.*:StateText.*"),
    dict(id="decimal-no-minus", what="saved values with a minus sign are not read as numbers",
         file="vesk/DecimalNumber.cpp",
         old="    if (*p == '+' || *p == '-')\n        ++p;\n    auto count",
         new="    if (*p == '+')\n        ++p;\n    auto count",
         suite="frame", tests="SavedState.*"),
    dict(id="decimal-empty-exponent", what="a number with an empty exponent (\"5e\") is read",
         file="vesk/DecimalNumber.cpp",
         old="        if (digits() == 0)\n            return false;",
         new="        digits();",
         suite="frame", tests="SavedState.*"),
    dict(id="state-text-cap-exclusive", what="a state text of exactly the largest size read is refused",
         file="vesk/StateText.cpp",
         old="if (size > (size_t) maxStateBytes)",
         new="if (size >= (size_t) maxStateBytes)",
         suite="frame", tests="StateText.*"),
    dict(id="bool-read-as-number", what="a preset's true/false read as the number 1/0, not the range's ends",
         file="vesk/PresetForm.cpp",
         old="    if (value.isBool())\n        return (bool) value ? 1.0f : 0.0f;\n",
         new="",
         suite="presets", tests="PresetValues.*:FactoryPresets.*"),
    dict(id="undo-no-flush", what="undo and redo step the history without first taking in pending edits",
         file="vesk/UndoRedo.cpp",
         old="    state.copyState();    // the latest edits",
         new="    // the latest edits",
         suite="presets", tests="PresetUndo.*:PresetValues.*"),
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


def build_dir(src, kind):
    # Inside the copy, as a worktree's build/ is: ccache (with its base_dir at or above both trees)
    # then sees the same relative paths and reuses the worktree's compiles.
    return os.path.join(src, "build-mutate-dsp" if kind == "dsp" else "build")


def build_env(scratch):
    env = dict(os.environ)
    env.setdefault("CCACHE_BASEDIR", os.path.realpath(scratch))
    return env


def configure(src, bdir, kind, log, env):
    if os.path.exists(os.path.join(bdir, "build.ninja")):
        return 0
    flags = ["-DORLUNE_DSP_ONLY=ON", "-DORLUNE_BUILD_BENCH=OFF"] if kind == "dsp" else ["-DORLUNE_BUILD_BENCH=OFF"]
    return run(["cmake", "-S", src, "-B", bdir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DORLUNE_BUILD_TESTS=ON"] + flags,
               src, log, env)


def build(bdir, targets, src, log, env, jobs):
    return run(["cmake", "--build", bdir, "-j", str(jobs), "--target"] + targets, src, log, env)


def run_tests(bdir, binary, test_filter, src, log, env):
    """Runs one suite's binary with a filter (None: the whole suite); returns (exit code, failed tests)."""
    cmd = [os.path.join(bdir, binary), "--gtest_brief=1"]
    if test_filter:
        cmd.append("--gtest_filter=" + test_filter)
    mark = os.path.getsize(log)
    code = run(cmd, src, log, env)
    with open(log) as f:
        f.seek(mark)
        return code, failing_tests(f.read())


def failing_tests(log_text):
    return sorted({line.split("]", 1)[1].strip().split(" ")[0]
                   for line in log_text.splitlines() if line.startswith("[  FAILED  ]") and "." in line})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--scratch", default="/tmp/orlune-mutate")
    parser.add_argument("--source", default=ROOT, help="the tree whose tests are checked (default: this one)")
    parser.add_argument("--all", action="store_true", help="run whole suites, not each mutation's filter")
    parser.add_argument("-j", "--jobs", type=int, default=1, help="build jobs (default 1: the machine is shared)")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("ids", nargs="*")
    args = parser.parse_args()

    chosen = [m for m in MUTATIONS if not args.ids or m["id"] in args.ids]
    if args.list or not chosen:
        for m in MUTATIONS:
            print(f"{m['id']:28} {m['suite']:7} {m['what']}")
        return 0 if chosen else 2

    os.makedirs(args.scratch, exist_ok=True)
    log = os.path.join(args.scratch, "mutate.log")
    open(log, "w").close()
    src = sync(args.scratch, args.source)
    benv = build_env(args.scratch)
    env = dict(os.environ)
    env.pop("ORLUNE_DSP_BUILD", None)  # every build the processor runs, as the test command does

    # The unmutated sources must build and pass, or no result below means anything.
    results = []
    for kind in sorted({SUITES[m["suite"]][0] for m in chosen}):
        bdir = build_dir(src, kind)
        targets = sorted({SUITES[m["suite"]][1] for m in chosen if SUITES[m["suite"]][0] == kind})
        if configure(src, bdir, kind, log, benv) or build(bdir, targets, src, log, benv, args.jobs):
            print(f"the unmutated {kind} build fails; see {log}")
            return 1
    for suite in sorted({m["suite"] for m in chosen}):
        kind, _, binary = SUITES[suite]
        filters = None if args.all else ":".join(sorted({m["tests"] for m in chosen if m["suite"] == suite}))
        code, failed = run_tests(build_dir(src, kind), binary, filters, src, log, env)
        if code != 0:
            print(f"the unmutated {suite} tests fail ({', '.join(failed) or 'see ' + log}); fix them first")
            return 1
        print(f"unmutated {suite} tests pass", flush=True)

    for m in chosen:
        path = os.path.join(src, m["file"])
        original = open(path).read()
        count = original.count(m["old"])
        if count != 1:
            print(f"{m['id']}: the text to replace occurs {count} times in {m['file']}; update the mutation")
            return 1
        kind, target, binary = SUITES[m["suite"]]
        bdir = build_dir(src, kind)
        started = time.time()
        try:
            with open(path, "w") as f:
                f.write(original.replace(m["old"], m["new"]))
            if build(bdir, [target], src, log, benv, args.jobs):
                outcome, tests = "killed (build)", []
            else:
                code, tests = run_tests(bdir, binary, None if args.all else m["tests"], src, log, env)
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
