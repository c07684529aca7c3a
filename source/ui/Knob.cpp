/*
 * Stacks a painted caption above a child slider and leaves the tint and the bipolar flag in the
 * slider's properties, where the drawing code looks for them.
 */
#include "ui/Knob.h"

#include "ui/Drawing.h"

namespace sprael::ui
{
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
            const juce::String& captionText, juce::Colour tint, bool bipolar)
    : slider (state, parameterID), caption (captionText)
{
    // Stored as a signed int holding the same 32 ARGB bits.
    slider.getProperties().set ("tint", static_cast<int> (tint.getARGB()));
    slider.getProperties().set ("bipolar", bipolar);
    addAndMakeVisible (slider);
}

Knob::~Knob() = default;

void Knob::paint (juce::Graphics& g)
{
    const auto top = getLocalBounds().removeFromTop (std::min (15, getHeight())).toFloat();
    theme::drawCaption (g, caption, top, juce::Justification::centred, 10.5f);
}

void Knob::resized()
{
    auto area = getLocalBounds();
    // One pixel more than the caption's 15, so the two stay apart.
    area.removeFromTop (std::min (16, area.getHeight()));
    slider.setBounds (area);
}
} // namespace sprael::ui
