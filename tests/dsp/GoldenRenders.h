#pragma once

// Reference renders of the output stage: the settings and signals they are made from, how they are
// rendered, and the files that hold them (tests/dsp/golden, README.md there).

#include "orlune/dsp/KernelBuild.h"

#include <cstdint>
#include <string>
#include <vector>

namespace golden
{

// Every `stride`th stereo frame of a render is kept (see README.md for why).
constexpr int stride = 4;
// Rendered length, seconds.
constexpr double seconds = 0.5;
// The rates every scenario is rendered at.
constexpr float rates[] = {48000.0f, 44100.0f};

struct Scenario
{
    const char* name;
    const char* what;
};

// The scenarios, in a fixed order.
const std::vector<Scenario>& scenarios();

// The kept frames of a scenario's render at fs in the given build, interleaved left/right.
std::vector<float> render(const Scenario& scenario, float fs, orlune::dsp::KernelBuild build);

// The file name of a scenario's render at fs, e.g. "defaults-impulse-48000.orlg".
std::string fileName(const Scenario& scenario, float fs);

struct Reference
{
    std::vector<float> frames; // interleaved left/right
    std::string error;         // empty when the file was read whole and intact; else names the file
};

// Reads a reference file, checking its header (magic, version, rate, stride, length) and its
// checksum against what a render of the scenario at fs must hold.
Reference read(const std::string& path, float fs, size_t expectedValues);

// Writes frames (interleaved, already decimated) with a header and checksum; false on failure.
bool write(const std::string& path, float fs, const std::vector<float>& frames);

} // namespace golden
