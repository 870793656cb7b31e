#include "orlune/dsp/DelayLine.h"

#include <algorithm>

namespace orlune::dsp
{

namespace detail
{
float readSincBaseline(const DelayLine& line, double pos) noexcept { return line.readSincInline(pos); }
void readSinc4Baseline(const DelayLine* lines, const double* pos, float* out) noexcept
{
    DelayLine::readSinc4(lines, pos, out);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("avx2,fma"))) float readSincAvx2Fma(const DelayLine& line, double pos) noexcept
{
    return line.readSincInline(pos);
}

__attribute__((target("avx2,fma"))) void readSinc4Avx2Fma(const DelayLine* lines, const double* pos, float* out) noexcept
{
    DelayLine::readSinc4(lines, pos, out);
}

bool hasAvx2Fma() noexcept
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
}
#else
float readSincAvx2Fma(const DelayLine& line, double pos) noexcept { return line.readSincInline(pos); }
void readSinc4Avx2Fma(const DelayLine* lines, const double* pos, float* out) noexcept { DelayLine::readSinc4(lines, pos, out); }
bool hasAvx2Fma() noexcept { return false; }
#endif

} // namespace detail

DelayLine::DelayLine() : sinc(&SincTable::instance()), buffer(16, 0.0f), data(buffer.data()) {}

DelayLine::DelayLine(const DelayLine& other)
    : sinc(other.sinc), buffer(other.buffer), data(buffer.data()), writeIndex(other.writeIndex), mask(other.mask),
      linearHi(other.linearHi), sincHi(other.sincHi)
{
}

DelayLine& DelayLine::operator=(const DelayLine& other)
{
    if (this != &other)
    {
        sinc = other.sinc;
        buffer = other.buffer;
        data = buffer.data();
        writeIndex = other.writeIndex;
        mask = other.mask;
        linearHi = other.linearHi;
        sincHi = other.sincHi;
    }
    return *this;
}

void DelayLine::allocate(int n)
{
    size_t len = 64;
    const auto needed = static_cast<size_t>(std::max(n, 0)) + 2;
    while (len < needed)
        len *= 2;
    buffer.assign(len, 0.0f);
    data = buffer.data();
    mask = len - 1;
    linearHi = static_cast<float>(len) - 2.0f;
    sincHi = static_cast<double>(len) - 25.0;
    writeIndex = 0;
    sinc = &SincTable::instance();
}

void DelayLine::clear() noexcept { std::fill(buffer.begin(), buffer.end(), 0.0f); }

float DelayLine::readSinc(double pos) const noexcept
{
    // Chosen on first use (not at static initialisation, so calls from other static
    // initialisers are safe).
    using ReadSinc = float (*)(const DelayLine&, double) noexcept;
    static const ReadSinc impl = detail::hasAvx2Fma() ? detail::readSincAvx2Fma : detail::readSincBaseline;
    return impl(*this, pos);
}

float DelayLine::readSincScalar(double pos) const noexcept
{
    const double hi = static_cast<double>(mask + 1) - 25.0;
    double p = pos;
    if (p > hi)
        p = hi;
    else if (!(p >= 24.0))
        p = 24.0;
    const auto i = static_cast<int64_t>(p);
    const double phase = (p - static_cast<double>(i)) * SincTable::phases;
    const int k = static_cast<int>(phase);
    const float f = static_cast<float>(phase - k);
    float sum = 0.0f;
    for (int t = 0; t < SincTable::taps; ++t)
    {
        const float a = sinc->tap(k, t);
        const float b = sinc->tap(k + 1, t);
        const float c = a + (b - a) * f;
        const float s = data[(writeIndex - static_cast<uint64_t>(i) + 23 - static_cast<uint64_t>(t)) & mask];
        sum += c * s;
    }
    return sum;
}

} // namespace orlune::dsp
