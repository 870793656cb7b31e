/*
 * Defines the reference-render scenarios, each an input signal plus a function that sets every
 * block's controls. render runs one scenario through a fresh output stage in 512-sample blocks and
 * keeps every stride-th stereo frame. The result is stored in, or loaded from, a little-endian
 * file with a 32-byte header and an FNV-1a checksum of the sample bytes. scenarios() exposes the
 * public half of each definition in order, and render() looks the definition back up by name.
 * write() and read() share one header layout, and read() refuses any file whose header disagrees
 * with the render it will be compared against.
 */
#include "GoldenRenders.h"

#include "orlune/dsp/OutputStage.h"
#include "orlune/dsp/ScopedFlushDenormals.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

#include <sys/stat.h>

using namespace orlune::dsp;

namespace golden
{
namespace
{
// File layout, little-endian: "ORLG", version, sample rate, stride, stored frames, channels,
// FNV-1a checksum of the sample bytes, 0; then the frames as float32, left/right interleaved.
constexpr char magic[4] = {'O', 'R', 'L', 'G'};
constexpr uint32_t version = 1;
// The header is eight 32-bit fields: magic, version, rate, stride, frames, channels, checksum and
// a zero word.
constexpr size_t headerBytes = 32;

uint32_t fnv1a(const unsigned char* p, size_t n)
{
    // This is standard 32-bit FNV-1a: start from the offset basis, then for each byte xor it in
    // and multiply by the prime, wrapping modulo 2^32.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

void put32(unsigned char* p, uint32_t v)
{
    // The lowest byte is written first, so files read the same on any host byte order.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get32(const unsigned char* p)
{
    // The top byte is widened to uint32_t before the shift, so a byte of 0x80 or more does not
    // shift into an int's sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

enum class Input { impulse, burst50ms, burst300ms };

// Pairs a public Scenario with how its input is made and how its controls change over time; render
// reaches it by name through definitionOf.
struct Definition
{
    Scenario scenario;
    Input input;
    // Each block's controls from the defaults (mix 1: the wet signal alone), given the block's
    // start in seconds.
    void (*controls)(double at, ControlSnapshot& c);
};

const std::vector<Definition>& definitions()
{
    // A function-local static, built once on first call. The order here is the order that
    // scenarios() returns and that the tests walk.
    static const std::vector<Definition> list = {
        {{"defaults-impulse", "the default controls, an impulse"}, Input::impulse, [](double, ControlSnapshot&) {}},
        {{"defaults-noise", "the default controls, a 50 ms noise burst"}, Input::burst50ms, [](double, ControlSnapshot&) {}},
        {{"room-impulse", "blend 0 (the room alone), an impulse"}, Input::impulse, [](double, ControlSnapshot& c) { c.blend = 0.0f; }},
        {{"hall-noise", "blend 1 (the hall alone), a 50 ms noise burst"}, Input::burst50ms,
         [](double, ControlSnapshot& c) { c.blend = 1.0f; }},
        {{"series-impulse", "series routing, hall pre-delay 20 ms, an impulse"}, Input::impulse,
         [](double, ControlSnapshot& c) {
             c.series = true;
             c.hall.preDelay = 20.0f;
         }},
        {{"frozen-noise", "a 50 ms noise burst, freeze turned on at 0.15 s"}, Input::burst50ms,
         [](double at, ControlSnapshot& c) { c.room.freeze = c.hall.freeze = at >= 0.15; }},
        {{"size-change-noise", "a 50 ms noise burst, room size 0.5 to 0.9 and hall 0.5 to 0.2 at 0.2 s"}, Input::burst50ms,
         [](double at, ControlSnapshot& c) {
             if (at >= 0.2)
             {
                 c.room.size = 0.9f;
                 c.hall.size = 0.2f;
             }
         }},
        {{"predelay-change-noise", "a 300 ms noise burst, pre-delays from 0 to 30 ms (room) and 45 ms (hall) at 0.15 s"},
         Input::burst300ms,
         [](double at, ControlSnapshot& c) {
             // Both branches set the pre-delay explicitly, so every block before 0.15 s runs at 0
             // ms and every block from then on runs at the new values.
             c.room.preDelay = at >= 0.15 ? 30.0f : 0.0f;
             c.hall.preDelay = at >= 0.15 ? 45.0f : 0.0f;
         }},
    };
    return list;
}

// Matches by name with strcmp rather than by address, so a copied Scenario still finds its
// definition. An unknown name falls back to the first definition.
const Definition& definitionOf(const Scenario& s)
{
    for (const Definition& d : definitions())
        if (std::strcmp(d.scenario.name, s.name) == 0)
            return d;
    return definitions().front();
}
} // namespace

const std::vector<Scenario>& scenarios()
{
    // Built once from definitions(), so the public list carries the same names in the same order.
    static const std::vector<Scenario> list = [] {
        std::vector<Scenario> out;
        for (const Definition& d : definitions())
            out.push_back(d.scenario);
        return out;
    }();
    return list;
}

std::string fileName(const Scenario& scenario, float fs)
{
    // The rate is truncated to an integer, so 44100.0f gives "-44100".
    return std::string(scenario.name) + "-" + std::to_string(static_cast<int>(fs)) + ".orlg";
}

std::vector<float> render(const Scenario& scenario, float fs, KernelBuild build)
{
    // Flush-to-zero holds for the whole render, covering prepare and every process call.
    ScopedFlushDenormals ftz;
    const Definition& d = definitionOf(scenario);
    auto stage = std::make_unique<OutputStage>();
    stage->prepare(fs, build);

    // seconds is 0.5, which gives 24000 samples at 48 kHz and 22050 at 44.1 kHz; a 50 ms burst is
    // 2400 or 2205 of them.
    const int total = static_cast<int>(fs * seconds);
    const int burst = d.input == Input::burst300ms ? static_cast<int>(fs * 0.3f) : static_cast<int>(fs * 0.05f);
    std::vector<float> left(static_cast<size_t>(total), 0.0f), right(static_cast<size_t>(total), 0.0f);
    if (d.input == Input::impulse)
        left[0] = right[0] = 0.5f;
    else
    {
        // A fixed generator, spelt out so the signal is the same with every standard library.
        uint32_t state = 0x2545F491u;
        // A 32-bit xorshift step (shifts of 13, 17 and 5). The two channels take alternate
        // outputs, so the left and right bursts differ.
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // state >> 8 keeps 24 bits, and the product scales them into [0, 1) before the 0.5
            // offset is subtracted.
            return static_cast<float>(state >> 8) * 5.9604645e-8f - 0.5f; // [-0.5, 0.5)
        };
        for (int n = 0; n < burst; ++n)
        {
            left[static_cast<size_t>(n)] = next();
            right[static_cast<size_t>(n)] = next();
        }
    }

    constexpr int block = 512;
    // 24000 samples make 46 full blocks and one of 448; std::min trims that last block.
    for (int start = 0; start < total; start += block)
    {
        // Each block gets a fresh snapshot that starts from the defaults, so a definition's
        // controls must set every value it changes on each call, not just once.
        ControlSnapshot c;
        c.mix = 1.0f;
        // Controls see the block's start time. A change at 0.15 s at 48 kHz (sample 7200)
        // therefore lands on the block starting at 7680, the first start at or past it.
        d.controls(start / static_cast<double>(fs), c);
        // process works in place: afterwards the buffers hold the wet output, which is what the
        // loop below keeps.
        stage->process(c, left.data() + start, right.data() + start, std::min(block, total - start));
    }

    std::vector<float> kept;
    kept.reserve(static_cast<size_t>(total / stride + 1) * 2);
    // Frames 0, 4, 8 and so on are kept: 6000 frames at 48 kHz, and 5513 at 44.1 kHz because 22050
    // is not a multiple of 4.
    for (int n = 0; n < total; n += stride)
    {
        kept.push_back(left[static_cast<size_t>(n)]);
        kept.push_back(right[static_cast<size_t>(n)]);
    }
    return kept;
}

Reference read(const std::string& path, float fs, size_t expectedValues)
{
    Reference ref;
    // Sets the error, naming the path, and returns the reference with no frames.
    const auto damaged = [&](const std::string& why) {
        ref.error = path + ": damaged: " + why;
        return ref;
    };
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
    {
        ref.error = path + ": missing (tools/golden.sh writes the reference renders)";
        return ref;
    }
    // Only a plain file is opened: a FIFO would block the read, a device or directory never ends.
    if (!S_ISREG(info.st_mode))
        return damaged("not a plain file");
    // Nor is anything longer than the render it must hold read in.
    if (static_cast<size_t>(info.st_size) > headerBytes + expectedValues * 4)
        return damaged(std::to_string(info.st_size) + " bytes, more than the " + std::to_string(headerBytes + expectedValues * 4)
                       + " this render takes");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return damaged("unreadable");
    // The size check above bounds this read to at most one render's worth of bytes.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < headerBytes || std::memcmp(bytes.data(), magic, 4) != 0)
        return damaged("not a reference render (no ORLG header)");
    const unsigned char* h = bytes.data();
    if (get32(h + 4) != version)
        return damaged("version " + std::to_string(get32(h + 4)) + ", expected " + std::to_string(version));
    // The rate, stride and channel count must match what this render uses, so a 48 kHz file is
    // refused for a 44.1 kHz render.
    if (get32(h + 8) != static_cast<uint32_t>(fs) || get32(h + 12) != static_cast<uint32_t>(stride) || get32(h + 20) != 2)
        return damaged("header says " + std::to_string(get32(h + 8)) + " Hz, stride " + std::to_string(get32(h + 12)) + ", "
                       + std::to_string(get32(h + 20)) + " channels");
    const size_t values = static_cast<size_t>(get32(h + 16)) * 2;
    if (values != expectedValues)
        return damaged("holds " + std::to_string(values / 2) + " frames, the render has " + std::to_string(expectedValues / 2));
    // Checked after the frame count, so a truncated or padded file is reported by its byte count
    // rather than read past its end.
    if (bytes.size() != headerBytes + values * 4)
        return damaged(std::to_string(bytes.size()) + " bytes, the header promises " + std::to_string(headerBytes + values * 4));
    // The checksum covers only the sample bytes, so a changed sample is caught even when the
    // header is intact.
    if (fnv1a(h + headerBytes, values * 4) != get32(h + 24))
        return damaged("checksum mismatch");
    ref.frames.resize(values);
    for (size_t i = 0; i < values; ++i)
    {
        // Each value is decoded little-endian and its bits are copied into a float, giving the
        // same result on any host.
        const uint32_t u = get32(h + headerBytes + 4 * i);
        std::memcpy(&ref.frames[i], &u, 4);
    }
    return ref;
}

bool write(const std::string& path, float fs, const std::vector<float>& frames)
{
    // The samples go in first because the checksum in the header is computed over them.
    std::vector<unsigned char> bytes(headerBytes + frames.size() * 4);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        uint32_t u;
        std::memcpy(&u, &frames[i], 4);
        put32(bytes.data() + headerBytes + 4 * i, u);
    }
    unsigned char* h = bytes.data();
    std::memcpy(h, magic, 4);
    put32(h + 4, version);
    put32(h + 8, static_cast<uint32_t>(fs));
    put32(h + 12, static_cast<uint32_t>(stride));
    put32(h + 16, static_cast<uint32_t>(frames.size() / 2));
    put32(h + 20, 2);
    put32(h + 24, fnv1a(h + headerBytes, frames.size() * 4));
    // The last header word is written as zero.
    put32(h + 28, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Returns false if the file could not be opened or the write failed.
    return static_cast<bool>(out);
}

} // namespace golden
