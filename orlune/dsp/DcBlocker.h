#pragma once

namespace orlune::dsp
{

// First-order DC blocker: y = (r + 1) / 2 x (x - x1) + r x y1, a zero at DC and a pole at r.
struct DcBlocker
{
    float r = 0.9985f;
    float x1 = 0.0f;
    float y1 = 0.0f;

    float process(float x) noexcept
    {
        const float y = (r + 1.0f) * 0.5f * (x - x1) + r * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void clear() noexcept { x1 = y1 = 0.0f; }
};

} // namespace orlune::dsp
