#include "orlune/Parameters.h"

#include "vesk/FxProcessor.h"

namespace
{
constexpr double defaultTailSeconds = 20.0;

/** The reverb effect. Until the engine is in place the chunk passes through unchanged. */
class OrlunePlugin final : public vesk::FxProcessor
{
public:
    OrlunePlugin() : vesk::FxProcessor (orlune::createParameterLayout(), "Orlune", defaultTailSeconds) {}

    void prepareEffect (double, int) override {}
    void processEffect (juce::AudioBuffer<float>&) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrlunePlugin();
}
