#pragma once

#include "garden/GardenGeometry.h"
#include "garden/GardenStatus.h"

#include <juce_graphics/juce_graphics.h>

namespace sprael
{
class GardenView;

/** What the garden says in words and numbers: the water gauge, the status pill, the signpost
    before any music arrives, and the hint cards. */
class GardenReadouts
{
public:
    /** One card of advice; warnings are drawn red with a border. */
    struct HintCard
    {
        juce::Rectangle<float> area;
        juce::String text;
        bool warning = false;
    };

    static GardenStatus statusFor (bool hasSignal, float wilt, float ripeness);
    static juce::Colour statusColour (GardenStatus status);

    /** The pill's text, e.g. "Too loud: -8.3 LUFS  ·  target -11, the plants wilt"; empty for none. */
    static juce::String statusLine (GardenStatus status, float loudness, double targetLufs);

    /** The cards the view shows now, in drawing order (at most two). */
    static juce::Array<HintCard> hintCards (const GardenView& view, float waterPercent);

    static void drawWaterGauge (juce::Graphics& g, const GardenGeometry& geo, float waterPercent);

    /** The status pill or the signpost card, then the hint cards. */
    static void drawMessages (juce::Graphics& g, const GardenView& view, float waterPercent);

    static void drawHintCard (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool warning);

    static const juce::String signpostTitle;
    static const juce::String signpostText;
    static const juce::String pressPlayHint;
    static const juce::String tooMuchWaterWarning;
    static const juce::String startHint;

private:
    static void drawStatusPill (juce::Graphics& g, const juce::String& text, juce::Colour colour);
    static void drawSignpost (juce::Graphics& g, const GardenGeometry& geo);
};
} // namespace sprael
