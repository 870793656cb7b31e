#pragma once

#include "vesk/FxProcessor.h"

#include <memory>

/** A fresh instance of the product's effect, as the plug-in entry creates it. */
inline std::unique_ptr<vesk::FxProcessor> makePlugin()
{
    auto* processor = createPluginFilter();
    auto* fx = dynamic_cast<vesk::FxProcessor*> (processor);
    if (fx == nullptr)
        delete processor;
    return std::unique_ptr<vesk::FxProcessor> (fx);
}
