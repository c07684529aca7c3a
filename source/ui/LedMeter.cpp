/*
 * Turns each peak reading into a position between 0 and 1 in setLevel, which holds the peak's slow
 * fall, and paints that position as a column of segments. The two methods share only `shown`, so
 * the fall runs at the rate at which setLevel is called.
 */
#include "ui/LedMeter.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"

#include <cmath>

namespace sprael::ui
{
namespace
{
constexpr float floorDb = -60.0f;
constexpr float bottomDb = -48.0f;
constexpr float spanDb = 51.0f;
constexpr float fallPerUpdate = 0.015f;
constexpr float repaintThreshold = 0.001f;

juce::Colour litColour (int segment)
{
    if (segment == LedMeter::segments - 1)
        return theme::colours::ledRed;
    if (segment >= 10)
        return theme::colours::ledAmber;
    return theme::colours::ledGreen;
}
} // namespace

void LedMeter::setLevel (float linear)
{
    // Zero, negative and NaN input fail the comparison and count as silence, so log10 never sees
    // them.
    const auto db = linear > 0.0f ? std::max (20.0f * std::log10 (linear), floorDb) : floorDb;
    // 0 dB gives 48 / 51 = 0.94, and everything below -48 dB gives 0.
    const auto target = juce::jlimit (0.0f, 1.0f, (db - bottomDb) / spanDb);
    const auto next = std::max (shown - fallPerUpdate, target);

    // A steady or silent signal costs no drawing.
    if (std::abs (next - shown) > repaintThreshold)
    {
        // Changes only together with a repaint, so a slow drift adds up against the last drawn
        // value until it passes the threshold.
        shown = next;
        repaint();
    }
}

void LedMeter::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    theme::drawMeterWell (g, b, 3.0f);

    const auto height = std::max (b.getHeight() - 6.0f, 0.0f);
    const auto pitch = height / static_cast<float> (segments);
    const auto width = std::max (b.getWidth() - 6.0f, 0.0f);
    const auto unlit = theme::colours::line.brighter (0.15f);

    for (int i = 0; i < segments; ++i)
    {
        const auto top = b.getY() + 3.0f + height - static_cast<float> (i + 1) * pitch + 1.0f;
        // A segment lights at the middle of its step: 0.94 passes 25/28 and lights segment 12, but
        // the red one needs 27/28, about +1.2 dB.
        const auto lit = shown >= static_cast<float> (2 * i + 1) / static_cast<float> (2 * segments);
        g.setColour (lit ? litColour (i) : unlit);
        g.fillRoundedRectangle (b.getX() + 3.0f, top, width, pitch - 2.0f, 1.0f);
    }
}
} // namespace sprael::ui
