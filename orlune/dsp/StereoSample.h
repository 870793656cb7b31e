#pragma once

namespace orlune::dsp
{

// One sample of each channel.
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

} // namespace orlune::dsp
