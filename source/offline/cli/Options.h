#pragma once

#include "dsp/engine/EngineSettings.h"
#include "offline/LoudnessPlot.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace sprael::offline
{
/** What one run of sprael-master was asked to do. */
struct MasterOptions
{
    juce::Array<juce::File> inputs;
    juce::File output; // -o, one input only
    juce::File outDir; // --out-dir
    int seed = 0; // with --target, the seed nearest to it
    std::optional<double> targetLufs; // --target, in place of the seed's
    std::optional<double> ceilingDbtp; // --ceiling; empty: the limiter's default
    float waterPercent = 100.0f;
    float sunPercent = 0.0f;
    juce::File report; // --report FILE.json
    juce::File plot; // --plot FILE.png
    bool force = false;
    bool album = false; // --album: one level for all inputs
    bool seedGiven = false; // --seed named, not only implied by --target
    PlotStyle plotStyle; // not an argument: the caller's look for the plots

    dsp::EngineSettings settings() const;
    /** The loudness Water 100 % aims at and the ceiling, as the render uses them. */
    double target() const;
    double ceiling() const;
};
} // namespace sprael::offline
