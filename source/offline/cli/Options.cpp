/*
 * Turns the command line's percentages and optional levels into engine settings, from which the
 * loudness target is then worked out too.
 */
#include "offline/cli/Options.h"

#include "dsp/engine/ProductRules.h"
#include "dsp/stages/Limiter.h"

namespace sprael::offline
{
dsp::EngineSettings MasterOptions::settings() const
{
    dsp::EngineSettings settings;
    settings.waterFraction = rules::waterFraction (waterPercent);
    settings.seed = seed;
    settings.sun = sunPercent / 100.0f;
    settings.listenAfter = true;
    settings.targetLufs = targetLufs;
    // Without --ceiling the field keeps its own default, while ceiling() answers with the
    // limiter's.
    if (ceilingDbtp)
        settings.ceiling = rules::ceilingFromDbtp (*ceilingDbtp);
    return settings;
}

double MasterOptions::target() const
{
    return rules::targetOf (settings());
}

double MasterOptions::ceiling() const
{
    return ceilingDbtp.value_or (rules::ceilingDbtpOf (dsp::Limiter::defaultCeiling));
}
} // namespace sprael::offline
