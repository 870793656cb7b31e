// A quiet engine sleeps and wakes on the sample: what the output stage does with silence, and
// that sleeping removes nothing above -120 dBFS compared with an engine that never sleeps.
#include "orlune/ParameterTable.h"
#include "orlune/dsp/OutputStage.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace orlune::dsp;

namespace
{
constexpr float fs = 48000.0f;
constexpr int second = 48000;
constexpr float minus120Dbfs = 1.0e-6f;

// The plug-in's controls with the given parameters (ids of the parameter table) set and the rest
// at their defaults, as a preset gives them.
ControlSnapshot withValues(std::initializer_list<std::pair<const char*, float>> values)
{
    ControlSnapshot s = orlune::controlsAtDefaults();
    for (const auto& [id, raw] : values)
    {
        const std::size_t row = orlune::rowIndex(id);
        if (row < orlune::parameterTable.size())
            orlune::applyValue(s, orlune::parameterTable[row], raw);
        else
            ADD_FAILURE() << "no parameter " << id;
    }
    return s;
}

ControlSnapshot defaults() { return orlune::controlsAtDefaults(); }

// Three factory presets far apart: a short bright room, a long dark cathedral, a wobbling choir.
ControlSnapshot tightRoom()
{
    return withValues({{"room_size", 0.25f}, {"room_decay", 0.4122745f}, {"room_damp", 0.5f}, {"room_predelay", 0.0f},
                       {"hall_size", 0.4f}, {"hall_decay", 0.8246179f}, {"blend", 0.1f}, {"diffusion", 0.85f},
                       {"lowcut", 0.35f}, {"bassmult", 0.9f}, {"treblemult", 0.7f}, {"motion", 0.1f}, {"mix", 0.2f},
                       {"output", 0.4f}});
}

ControlSnapshot cathedral()
{
    return withValues({{"room_size", 0.5f}, {"room_decay", 1.9194459f}, {"hall_size", 0.95f}, {"hall_decay", 9.4692824f},
                       {"hall_damp", 0.3f}, {"hall_predelay", 45.0f}, {"blend", 0.85f}, {"bassmult", 1.6f},
                       {"treblemult", 0.45f}, {"motion", 0.35f}, {"motion_rate", 0.7f}, {"mix", 0.4f}, {"output", -2.4f}});
}

ControlSnapshot seasickChoir()
{
    return withValues({{"room_size", 0.6f}, {"room_decay", 2.4011821f}, {"hall_size", 0.9f}, {"hall_decay", 5.7629836f},
                       {"hall_predelay", 30.0f}, {"blend", 0.7f}, {"motion", 1.0f}, {"motion_rate", 3.0f}, {"drift", 20.0f},
                       {"treblemult", 0.6f}, {"mix", 0.45f}, {"output", -1.8f}});
}

struct Stereo
{
    std::vector<float> left, right;
    size_t size() const { return left.size(); }
};

Stereo zeros(size_t n) { return {std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)}; }

// A stimulus standing for silence must really be digital silence.
bool allZero(const Stereo& x)
{
    auto zero = [](float v) { return v == 0.0f; };
    return std::all_of(x.left.begin(), x.left.end(), zero) && std::all_of(x.right.begin(), x.right.end(), zero);
}

// Half a second of music-like input: a noise hit, a plucked tone and a soft low pad.
void addPhrase(Stereo& x, size_t at, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (size_t n = 0; n < static_cast<size_t>(second / 2) && at + n < x.size(); ++n)
    {
        const double t = n / static_cast<double>(fs);
        const float hit = u(rng) * 0.5f * static_cast<float>(std::exp(-t / 0.03));
        const float pluck = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * t) * std::exp(-t / 0.15));
        const float pad = 0.05f * static_cast<float>(std::sin(2.0 * M_PI * 110.0 * t));
        x.left[at + n] += hit + pluck + pad;
        x.right[at + n] += 0.8f * hit - pluck + pad;
    }
}

// One run of a stage over an input, block by block, with what it did at every block's end.
struct Rendering
{
    Stereo out;
    std::vector<bool> asleepAfterBlock;
    int sleeps = 0; // awake -> asleep transitions seen at block ends
    int wakes = 0;
};

Rendering render(OutputStage& stage, const Stereo& in, int block, const std::function<ControlSnapshot(size_t)>& controlsAt)
{
    ScopedFlushDenormals ftz;
    Rendering r{in, {}, 0, 0};
    bool was = stage.asleep();
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(static_cast<size_t>(block), in.size() - start));
        stage.process(controlsAt(start), r.out.left.data() + start, r.out.right.data() + start, n);
        const bool now = stage.asleep();
        r.sleeps += !was && now;
        r.wakes += was && !now;
        r.asleepAfterBlock.push_back(now);
        was = now;
    }
    return r;
}

std::unique_ptr<OutputStage> preparedStage(bool sleep, float rate = fs)
{
    auto stage = std::make_unique<OutputStage>();
    stage->prepare(rate);
    stage->sleepEnabled = sleep;
    return stage;
}

float largestDifference(const Stereo& a, const Stereo& b, size_t from = 0)
{
    float d = 0.0f;
    for (size_t n = from; n < a.size(); ++n)
        d = std::max({d, std::fabs(a.left[n] - b.left[n]), std::fabs(a.right[n] - b.right[n])});
    return d;
}

size_t firstNonZero(const Stereo& x, size_t from)
{
    for (size_t n = from; n < x.size(); ++n)
        if (x.left[n] != 0.0f || x.right[n] != 0.0f)
            return n;
    return x.size();
}

auto constant(const ControlSnapshot& c)
{
    return [c](size_t) { return c; };
}
} // namespace

TEST(Sleep, SilenceInGivesExactZerosOutForAMinuteAtEverySetting)
{
    struct Row
    {
        const char* name;
        ControlSnapshot controls;
        bool sleeps;
    };
    ControlSnapshot longest = defaults();
    for (TankControls* t : {&longest.room, &longest.hall})
    {
        t->size = 1.0f;
        t->decay = 20.0f;
        t->preDelay = 250.0f;
        t->bassMult = 4.0f;
        t->trebleMult = 2.0f;
        t->damp = 0.0f;
        t->lowCut = 0.0f;
        t->motion = 1.0f;
    }
    longest.series = true;
    longest.mix = 1.0f;
    longest.outputDb = 12.0f;
    ControlSnapshot narrowDucked = tightRoom();
    narrowDucked.width = 0.0f;
    narrowDucked.duck = 1.0f;
    narrowDucked.duckThresholdDb = -60.0f;
    ControlSnapshot frozen = cathedral();
    frozen.room.freeze = frozen.hall.freeze = true;
    const Row rows[] = {
        {"defaults", defaults(), true},
        {"longest, in series, loudest", longest, true},
        {"narrow and ducked", narrowDucked, true},
        {"seasick choir", seasickChoir(), true},
        {"frozen", frozen, false},
    };
    const Stereo silence = zeros(60 * second);
    ASSERT_TRUE(allZero(silence));
    for (const Row& row : rows)
    {
        auto stage = preparedStage(true);
        const Rendering r = render(*stage, silence, 512, constant(row.controls));
        EXPECT_TRUE(allZero(r.out)) << row.name;
        EXPECT_EQ(stage->asleep(), row.sleeps) << row.name;
        // Asleep within its hold: the longest pre-delays in series plus 150 ms, under a second.
        if (row.sleeps)
        {
            EXPECT_TRUE(r.asleepAfterBlock[second / 512]) << row.name;
            // The tanks' walks share seeds and controls, so only one of them is stepped.
            EXPECT_TRUE(stage->engines.slots[stage->engines.active].engine.sharedWalks) << row.name;
        }
    }
}

TEST(Sleep, SleepingChangesNoSampleByMoreThanMinus120DbfsAndCutsOnlyBelowTheFloor)
{
    // Each preset plays a phrase from silence, then again once the sleeping stage has slept for
    // a moment, then rings out until it sleeps: the same input through a stage that never sleeps
    // must differ by less than -120 dBFS everywhere, and the last sound before each sleep must
    // already lie below that.
    struct Row
    {
        const char* name;
        ControlSnapshot controls;
    };
    const Row rows[] = {{"defaults", defaults()}, {"tight room", tightRoom()}, {"cathedral", cathedral()}, {"seasick choir", seasickChoir()}};
    constexpr int block = 512;
    for (const Row& row : rows)
    {
        // Build the input as the sleeping stage goes: each phrase starts a quarter second after
        // the stage has fallen asleep.
        auto sleeping = preparedStage(true);
        Stereo in = zeros(0), out = zeros(0);
        int phrases = 0, asleepBlocks = 0, sleeps = 0;
        std::vector<size_t> sleepStarts;
        ScopedFlushDenormals ftz;
        for (size_t start = 0; start < static_cast<size_t>(120 * second); start += block)
        {
            Stereo chunk = zeros(block);
            if (asleepBlocks == (second / 4) / block)
            {
                if (phrases == 2)
                    break;
                addPhrase(chunk, 0, static_cast<unsigned>(phrases + 1));
                ++phrases;
            }
            in.left.insert(in.left.end(), chunk.left.begin(), chunk.left.end());
            in.right.insert(in.right.end(), chunk.right.begin(), chunk.right.end());
            const bool was = sleeping->asleep();
            sleeping->process(row.controls, chunk.left.data(), chunk.right.data(), block);
            out.left.insert(out.left.end(), chunk.left.begin(), chunk.left.end());
            out.right.insert(out.right.end(), chunk.right.begin(), chunk.right.end());
            asleepBlocks = sleeping->asleep() ? asleepBlocks + 1 : 0;
            if (!was && sleeping->asleep())
            {
                ++sleeps;
                sleepStarts.push_back(start);
            }
        }
        ASSERT_EQ(phrases, 2) << row.name << ": never slept long enough for both phrases";
        ASSERT_EQ(sleeps, 3) << row.name;

        auto awake = preparedStage(false);
        const Rendering reference = render(*awake, in, block, constant(row.controls));
        EXPECT_EQ(reference.sleeps, 0);
        EXPECT_LT(largestDifference(out, reference.out), minus120Dbfs) << row.name;

        // Within each block where a sleep began, what came out before it is below the floor.
        for (size_t start : sleepStarts)
        {
            size_t last = start;
            for (size_t n = start; n < start + block; ++n)
                if (out.left[n] != 0.0f || out.right[n] != 0.0f)
                    last = n;
            EXPECT_LT(std::max(std::fabs(out.left[last]), std::fabs(out.right[last])), minus120Dbfs) << row.name;
        }
    }
}

TEST(Sleep, AnImpulseWakesTheEngineOnTheSampleAnEngineThatNeverSleptAnswers)
{
    // After half a second of silence the engine sleeps; an impulse at any place in a block wakes it
    // and comes out as from a stage that never slept (whose walkers ran all along), sample for
    // sample, at every block size.
    ControlSnapshot c = defaults();
    c.mix = 1.0f;
    const size_t impulseBase = static_cast<size_t>(second / 2) + 8192;
    for (int block : {1, 64, 512, 8192})
        for (int offset : {0, 1, block / 2, block - 1})
        {
            if (block == 1 && offset > 0)
                continue;
            const size_t at = impulseBase / block * block + static_cast<size_t>(offset);
            Stereo in = zeros(at + static_cast<size_t>(second / 4));
            in.left[at] = 1.0f;
            in.right[at] = -0.5f;
            auto sleeping = preparedStage(true);
            const Rendering woke = render(*sleeping, in, block, constant(c));
            auto awake = preparedStage(false);
            const Rendering reference = render(*awake, in, 512, constant(c));
            ASSERT_EQ(woke.sleeps, 1) << "block " << block;
            ASSERT_EQ(woke.wakes, 1) << "block " << block;
            EXPECT_TRUE(std::all_of(woke.out.left.begin(), woke.out.left.begin() + static_cast<long>(at), [](float v) { return v == 0.0f; }));
            EXPECT_EQ(firstNonZero(woke.out, 0), firstNonZero(reference.out, 0)) << "block " << block << " offset " << offset;
            EXPECT_LT(largestDifference(woke.out, reference.out), minus120Dbfs) << "block " << block << " offset " << offset;
        }
}

TEST(Sleep, AFullScaleBurstAfterTenMinutesOfSilenceGetsItsWholeReverbAtOnce)
{
    // Without motion the lines never wander, so the burst's reverb must equal a fresh stage's.
    ControlSnapshot c = defaults();
    c.room.motion = c.hall.motion = 0.0f;
    c.mix = 1.0f;
    const size_t quiet = static_cast<size_t>(600) * second;
    auto burst = [](Stereo& x, size_t at) {
        for (size_t n = 0; n < 4800; ++n)
            x.left[at + n] = x.right[at + n] = (n % 7 < 3) ? 1.0f : -1.0f;
    };
    auto sleeping = preparedStage(true);
    const Stereo silence = zeros(10 * static_cast<size_t>(second));
    ASSERT_TRUE(allZero(silence));
    for (size_t done = 0; done < quiet; done += silence.size())
    {
        const Rendering r = render(*sleeping, silence, 512, constant(c));
        ASSERT_TRUE(allZero(r.out));
        ASSERT_EQ(r.wakes, 0);
    }
    ASSERT_TRUE(sleeping->asleep());
    Stereo in = zeros(2 * static_cast<size_t>(second));
    burst(in, 0);
    const Rendering woke = render(*sleeping, in, 512, constant(c));
    auto fresh = preparedStage(false);
    const Rendering reference = render(*fresh, in, 512, constant(c));
    EXPECT_FALSE(sleeping->asleep());
    EXPECT_LT(largestDifference(woke.out, reference.out), minus120Dbfs);
    double energy = 0.0;
    for (float v : woke.out.left)
        energy += static_cast<double>(v) * v;
    EXPECT_GT(energy, 1.0);
}

TEST(Sleep, SignalsHoveringAtTheFloorNeitherChatterNorSleepMoreThanOnce)
{
    // Sines just under and over -120 dBFS are far above the wake floor: the engine stays awake.
    // Noise peaking exactly at the wake floor lets it fall asleep once and never wakes it.
    // Either way the output matches the never-sleeping engine to below -120 dBFS.
    struct Row
    {
        const char* name;
        std::function<float(size_t, int)> signal;
        int maxSleeps;
    };
    std::vector<float> floorNoise(5 * second);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float& v : floorNoise)
        v = u(rng) * ReverbEngine::wakeFloor;
    const Row rows[] = {
        {"sine at -121 dBFS", [](size_t n, int) { return 0.891e-6f * static_cast<float>(std::sin(n * 0.0523)); }, 0},
        {"sine at -119 dBFS", [](size_t n, int) { return 1.122e-6f * static_cast<float>(std::sin(n * 0.0523)); }, 0},
        {"noise at the wake floor", [&](size_t n, int c) { return floorNoise[(n * 2 + static_cast<size_t>(c) * 7919) % floorNoise.size()]; }, 1},
    };
    for (const Row& row : rows)
    {
        Stereo in = zeros(5 * second);
        for (size_t n = 0; n < in.size(); ++n)
        {
            in.left[n] = row.signal(n, 0);
            in.right[n] = row.signal(n, 1);
        }
        auto sleeping = preparedStage(true);
        const Rendering r = render(*sleeping, in, 64, constant(defaults()));
        auto awake = preparedStage(false);
        const Rendering reference = render(*awake, in, 64, constant(defaults()));
        EXPECT_LE(r.sleeps, row.maxSleeps) << row.name;
        EXPECT_EQ(r.wakes, 0) << row.name;
        EXPECT_LT(largestDifference(r.out, reference.out), minus120Dbfs) << row.name;
    }
}

TEST(Sleep, FreezeHeldForAMinuteNeverSleepsAndKeepsItsTail)
{
    ControlSnapshot c = defaults();
    c.room.freeze = c.hall.freeze = true;
    c.mix = 1.0f;
    Stereo in = zeros(61 * static_cast<size_t>(second));
    addPhrase(in, 0, 3);
    // Freeze from the start cuts the input: let the phrase in first, then freeze.
    ControlSnapshot open = c;
    open.room.freeze = open.hall.freeze = false;
    auto stage = preparedStage(true);
    const Rendering r = render(*stage, in, 512, [&](size_t start) { return start < static_cast<size_t>(second) / 4 ? open : c; });
    EXPECT_EQ(r.sleeps, 0);
    auto level = [&](size_t from) {
        double e = 0.0;
        for (size_t n = from; n < from + static_cast<size_t>(second); ++n)
            e += static_cast<double>(r.out.left[n]) * r.out.left[n];
        return e;
    };
    const double early = level(2 * static_cast<size_t>(second)), late = level(60 * static_cast<size_t>(second));
    ASSERT_GT(early, 0.0);
    EXPECT_NEAR(10.0 * std::log10(late / early), 0.0, 1.0);
}

TEST(Sleep, DenormalInputNeverWakesASleepingEngine)
{
    auto stage = preparedStage(true);
    render(*stage, zeros(second), 512, constant(defaults()));
    ASSERT_TRUE(stage->asleep());
    Stereo tiny = zeros(second);
    for (size_t n = 0; n < tiny.size(); ++n)
        tiny.left[n] = tiny.right[n] = (n % 2 ? 1.0e-40f : -3.0e-39f);
    const Rendering r = render(*stage, tiny, 512, constant(defaults()));
    EXPECT_EQ(r.wakes, 0);
    EXPECT_TRUE(allZero(r.out)); // the frame's flush-to-zero turns the dry path's denormals to 0
}

TEST(Sleep, ChangesWhileAsleepSoundAsTheyWouldAwake)
{
    // While asleep: a preset change (new change count, other engine settings), knobs turned (same
    // count) and a new sample rate. An impulse 0.1 s later sounds, for the preset, as through a
    // stage that never slept and saw the same change (its fresh engine has long faded in); for
    // the knobs, as through a stage set to the new values from the start: no sweep. The sleeping
    // side starts no handover.
    constexpr size_t change = static_cast<size_t>(second), impulse = change + second / 10;
    struct Row
    {
        const char* name;
        ControlSnapshot after;
        bool sameChangesAwake; // else: the new values from the start
    };
    ControlSnapshot preset = cathedral();
    preset.changeCount = 1;
    ControlSnapshot knob = defaults();
    knob.hall.decay = 8.0f;
    knob.room.preDelay = 60.0f;
    knob.blend = 0.9f;
    knob.room.damp = 0.9f;
    const Row rows[] = {{"preset change", preset, true}, {"knobs turned", knob, false}};
    for (const Row& row : rows)
    {
        Stereo in = zeros(impulse + static_cast<size_t>(second / 2));
        in.left[impulse] = in.right[impulse] = 0.7f;
        auto controlsAt = [&](size_t start) { return start < change ? defaults() : row.after; };
        auto sleeping = preparedStage(true);
        const Rendering woke = render(*sleeping, in, 512, controlsAt);
        auto awake = preparedStage(false);
        const Rendering reference = render(*awake, in, 512, row.sameChangesAwake ? std::function<ControlSnapshot(size_t)>(controlsAt) : constant(row.after));
        EXPECT_TRUE(woke.asleepAfterBlock[impulse / 512 - 1]) << row.name << ": still asleep just before the impulse";
        EXPECT_EQ(woke.sleeps, 1) << row.name;
        EXPECT_FALSE(sleeping->engines.handover) << row.name;
        EXPECT_LT(largestDifference(woke.out, reference.out), minus120Dbfs) << row.name;
        EXPECT_GT(firstNonZero(woke.out, impulse + 1), impulse) << row.name;
    }

    // A new rate prepares afresh: the stage starts awake and answers as a fresh one at that rate.
    auto stage = preparedStage(true);
    render(*stage, zeros(second), 512, constant(defaults()));
    ASSERT_TRUE(stage->asleep());
    stage->prepare(44100.0f);
    EXPECT_FALSE(stage->asleep());
    Stereo in = zeros(44100);
    in.left[100] = 0.5f;
    const Rendering after = render(*stage, in, 512, constant(defaults()));
    auto fresh = preparedStage(false, 44100.0f);
    const Rendering reference = render(*fresh, in, 512, constant(defaults()));
    EXPECT_LT(largestDifference(after.out, reference.out), minus120Dbfs);
}

TEST(Sleep, ARestingTankKeepsItsWalkersAndClocksInStepWithARunningOne)
{
    // Every build: the walkers of a tank that idled through n samples equal, bit for bit, those of
    // a tank that ran through n zeros; so does everything that counts time.
    for (KernelBuild build : {KernelBuild::baseline, KernelBuild::avx2, KernelBuild::avx512})
    {
        if (!kernelBuildSupported(build))
            continue;
        TankControls c;
        c.motion = 0.8f;
        c.motionRate = 2.0f;
        auto running = std::make_unique<ReverbTank>();
        auto resting = std::make_unique<ReverbTank>();
        for (ReverbTank* t : {running.get(), resting.get()})
        {
            t->prepare(fs, TankType::hall, build);
            t->setControls(c);
        }
        ScopedFlushDenormals ftz;
        const int n = 10007;
        const std::vector<float> silence(n, 0.0f), gain(n, 1.0f);
        std::vector<float> outL(n), outR(n);
        running->process(silence.data(), silence.data(), gain.data(), outL.data(), outR.data(), n);
        resting->silence();
        resting->settle();
        resting->idle(n);
        ASSERT_TRUE(running->walksLike(*resting)) << kernelBuildName(build);
        // And both answer the next input alike, through a redesign of every line: the round robin
        // of designs and the filters' update phases must have moved on alike.
        c.decay = 5.0f;
        running->setControls(c);
        resting->setControls(c);
        // (Long enough for the click to come round the lines and through their filters.)
        const int answer = 8192;
        std::vector<float> click(answer, 0.0f), a(answer), b(answer), a2(answer), b2(answer);
        click[3] = 1.0f;
        running->process(click.data(), click.data(), gain.data(), a.data(), a2.data(), answer);
        resting->process(click.data(), click.data(), gain.data(), b.data(), b2.data(), answer);
        for (int i = 0; i < answer; ++i)
        {
            ASSERT_EQ(a[i], b[i]) << kernelBuildName(build) << " sample " << i;
            ASSERT_EQ(a2[i], b2[i]) << kernelBuildName(build) << " sample " << i;
        }
        EXPECT_GT(*std::max_element(a.begin(), a.end()), 1e-3f) << kernelBuildName(build);
    }
}
