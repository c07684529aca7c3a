#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::ui
{
/** A small vertical peak meter of 14 segments in a recessed well, -48 to +3 dBFS. It rises at once
    and falls back by a fixed amount per update. */
class LedMeter : public juce::Component
{
public:
    static constexpr int segments = 14;

    /** One update with a linear peak magnitude (1.0 = 0 dBFS). */
    void setLevel (float linear);

    /** The displayed position on the meter's scale, 0 (bottom) to 1 (top). */
    float getShown() const noexcept { return shown; }

    void paint (juce::Graphics& g) override;

private:
    float shown = 0.0f;
};
} // namespace sprael::ui
