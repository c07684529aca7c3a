/*
 * Holds the can's geometry and painting, all measured from one point, canPos. Outside the drawing,
 * the can turns into plain tests and points: whether a press catches it, whether it hangs where it
 * may pour, and where its drops leave. GardenView keeps the position and tilt and passes them in,
 * so nothing is stored here between calls. Painting moves the origin to canPos, turns by the tilt
 * and then layers the parts from back to front in fixed local coordinates.
 */
#include "garden/WateringCan.h"

#include "garden/GardenPalette.h"
#include "ui/Fonts.h"

#include <cmath>

namespace sprael
{
namespace colours = garden::colours;

namespace
{
constexpr float hitWidth = 110.0f;
constexpr float hitHeight = 84.0f;
} // namespace

juce::Point<float> WateringCan::home()
{
    return { 96.0f, 104.0f };
}

juce::Rectangle<float> WateringCan::hitArea (juce::Point<float> canPos)
{
    // Centred on (x + 8, y - 6): the body, the handle above it and the spout to the right.
    return { canPos.x - 47.0f, canPos.y - 48.0f, hitWidth, hitHeight };
}

// Left and top edges count, right and bottom do not: with the can at home the box spans x 49 to
// 159 and y 56 to 140, so x = 49 catches and x = 159 misses. The box ignores the tilt.
bool WateringCan::catches (juce::Point<float> canPos, juce::Point<float> p)
{
    const auto area = hitArea (canPos);
    return p.x >= area.getX() && p.y >= area.getY() && p.x < area.getX() + hitWidth && p.y < area.getY() + hitHeight;
}

bool WateringCan::inPourZone (juce::Point<float> canPos, float groundY, int viewWidth)
{
    // Tests canPos, not the spout's tip. A view 100 pixels wide or less leaves no x that passes.
    return canPos.y < groundY - 30.0f && canPos.x > 40.0f && canPos.x < static_cast<float> (viewWidth - 60);
}

juce::Point<float> WateringCan::spoutTip (juce::Point<float> canPos, float tilt)
{
    const auto c = std::cos (tilt);
    const auto s = std::sin (tilt);
    // This is the local point (61, -25) turned by the tilt, the same rotation draw() applies, so
    // drops start at the painted rose. At tilt 0.5 the offset becomes about (65.5, 7.3): a
    // positive tilt lowers the tip.
    return { canPos.x + 61.0f * c + 25.0f * s, canPos.y + 61.0f * s - 25.0f * c };
}

//==============================================================================
juce::Path WateringCan::bodyOutline()
{
    // A tub about 53 wide at the top and 62 at the bottom, with rounded corners.
    juce::Path b;
    b.startNewSubPath (-27.0f, -17.0f);
    b.lineTo (17.0f, -17.0f);
    b.quadraticTo (21.0f, -17.0f, 21.5f, -13.0f);
    b.lineTo (25.0f, 20.0f);
    b.quadraticTo (25.5f, 26.0f, 19.0f, 26.0f);
    b.lineTo (-31.0f, 26.0f);
    b.quadraticTo (-37.5f, 26.0f, -37.0f, 20.0f);
    b.lineTo (-31.5f, -13.0f);
    b.quadraticTo (-31.0f, -17.0f, -27.0f, -17.0f);
    b.closeSubPath();
    return b;
}

void WateringCan::draw (juce::Graphics& g, juce::Point<float> canPos, float tilt)
{
    g.saveState();
    // Rotation comes before translation, so the can turns about canPos and not about the view's
    // corner.
    g.addTransform (juce::AffineTransform::rotation (tilt).translated (canPos));

    const auto body = bodyOutline();
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.fillPath (body, juce::AffineTransform::translation (4.0f, 6.0f));

    // The spout's base reaches into the tub and the handle's feet end on its top edge, so the body
    // and rim must be painted after them to cover the joints.
    drawSpout (g);
    drawRose (g);
    drawHandle (g);
    drawBody (g, body);
    drawOpeningAndLabel (g);

    g.restoreState();
}

void WateringCan::drawSpout (juce::Graphics& g)
{
    juce::Path spout;
    spout.startNewSubPath (16.0f, 8.0f);
    spout.lineTo (57.0f, -27.0f);
    spout.lineTo (61.0f, -22.0f);
    spout.lineTo (22.0f, 18.0f);
    spout.closeSubPath();
    g.setGradientFill (juce::ColourGradient (colours::can::steel, 20.0f, 0.0f, colours::can::darkSteel, 50.0f, 0.0f, false));
    g.fillPath (spout);

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawLine (18.0f, 9.0f, 57.0f, -25.0f, 1.0f);
}

void WateringCan::drawRose (juce::Graphics& g)
{
    // The sprinkler head, turned to face along the spout.
    g.saveState();
    g.addTransform (juce::AffineTransform::rotation (-0.72f, 60.0f, -25.0f));

    const juce::Rectangle<float> rose (57.0f, -34.0f, 8.0f, 18.0f);
    g.setGradientFill (juce::ColourGradient (colours::can::roseLight, 57.0f, -34.0f, colours::can::roseShade, 65.0f, -16.0f, false));
    g.fillEllipse (rose);
    g.setColour (colours::can::roseRim);
    g.drawEllipse (rose, 1.0f);

    g.setColour (colours::can::roseHoles);
    // The holes' centres run from y = -31 to -19, inside the rose's -34 to -16.
    for (int i = -2; i <= 2; ++i)
        g.fillEllipse (61.2f, 3.0f * static_cast<float> (i) - 25.8f, 1.6f, 1.6f);

    g.restoreState();
}

void WateringCan::drawHandle (juce::Graphics& g)
{
    juce::Path handle;
    handle.startNewSubPath (-25.0f, -17.0f);
    handle.cubicTo (-24.0f, -46.0f, 10.0f, -46.0f, 12.0f, -17.0f);

    g.setColour (colours::can::darkSteel);
    g.strokePath (handle, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.strokePath (handle, juce::PathStrokeType (1.2f), juce::AffineTransform::translation (-0.8f, -1.2f));
}

void WateringCan::drawBody (juce::Graphics& g, const juce::Path& body)
{
    // A metal sheen across the tub.
    juce::ColourGradient metal (colours::can::tubLeft, -37.0f, 0.0f, colours::can::tubRight, 25.0f, 0.0f, false);
    metal.addColour (0.32, colours::can::tubSheen);
    metal.addColour (0.55, colours::can::tubMiddle);
    g.setGradientFill (metal);
    g.fillPath (body);

    // The bands are wider than the tub and are cut to its outline. The clip must be gone before
    // the outline is stroked, or the stroke's outer half would be lost.
    g.saveState();
    g.reduceClipRegion (body);
    juce::ColourGradient copper (colours::can::bandLeft, -37.0f, 0.0f, colours::can::bandRight, 25.0f, 0.0f, false);
    // The same 0.32 stop as the tub's sheen, so both highlights fall at x of about -17.
    copper.addColour (0.32, colours::can::bandSheen);
    g.setGradientFill (copper);
    g.fillRect (juce::Rectangle<float> (-40.0f, 19.0f, 70.0f, 3.5f));
    g.fillRect (juce::Rectangle<float> (-40.0f, -11.5f, 70.0f, 2.5f));
    g.restoreState();

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.strokePath (body, juce::PathStrokeType (1.0f));
}

void WateringCan::drawOpeningAndLabel (juce::Graphics& g)
{
    const juce::Rectangle<float> rim (-32.0f, -21.0f, 54.0f, 8.0f);
    g.setColour (colours::can::steel);
    g.fillEllipse (rim);
    g.setColour (colours::can::opening);
    g.fillEllipse (-26.0f, -19.5f, 40.0f, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawEllipse (rim, 0.8f);

    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.setFont (theme::makeFont (theme::fonts().interSemiBold, 8.0f).withExtraKerningFactor (0.1f));
    g.drawText ("KVL", juce::Rectangle<float> (-28.0f, 2.0f, 44.0f, 12.0f), juce::Justification::centred, false);
}
} // namespace sprael
