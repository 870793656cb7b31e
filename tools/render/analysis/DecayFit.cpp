#include "DecayFit.h"

namespace decay
{
std::optional<double> fitDecayTime (const std::vector<double>& edcDb, double sampleRate, double fromDb, double toDb)
{
    size_t from = 0;
    while (from < edcDb.size() && edcDb[from] > fromDb)
        ++from;
    auto to = from;
    while (to < edcDb.size() && edcDb[to] > toDb)
        ++to;
    if (to >= edcDb.size() || to <= from + 2)
        return std::nullopt;

    // Times relative to the first fitted sample keep the sums well conditioned.
    double st = 0, sy = 0, stt = 0, sty = 0, count = 0;
    for (auto n = from; n <= to; ++n)
    {
        const auto t = (double) (n - from) / sampleRate, y = edcDb[n];
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
        count += 1;
    }
    const auto slope = (count * sty - st * sy) / (count * stt - st * st); // dB per second
    if (! (slope < 0.0))
        return std::nullopt;
    return -60.0 / slope;
}
} // namespace decay
