#pragma once

#include "dsp/engine/ProductRules.h"

#include <juce_graphics/juce_graphics.h>

namespace sprael
{
/** The watering can: where it rests, where it can be caught, where it pours, and its drawing. */
class WateringCan
{
public:
    static constexpr float pourTilt = 0.55f; ///< radians, clockwise: the spout goes down
    static constexpr double tiltTau = 0.14; ///< seconds
    static constexpr float returnTau = 0.15f; ///< seconds
    static constexpr float waterPerSecond = 15.0f;
    static constexpr float maxWater = rules::maxWaterPercent;

    /** Where the can rests, in view pixels. */
    static juce::Point<float> home();

    /** The area that catches a press, 110 x 84 around the can's body and handle. */
    static juce::Rectangle<float> hitArea (juce::Point<float> canPos);

    /** Whether a press at p catches the can: left and top edges catch, right and bottom do not. */
    static bool catches (juce::Point<float> canPos, juce::Point<float> p);

    /** Whether a held can at canPos pours: above the plants and between the strip's ends. */
    static bool inPourZone (juce::Point<float> canPos, float groundY, int viewWidth);

    /** The tip of the spout for the can at canPos turned by tilt. */
    static juce::Point<float> spoutTip (juce::Point<float> canPos, float tilt);

    /** Draws the can at canPos turned by tilt (radians). */
    static void draw (juce::Graphics& g, juce::Point<float> canPos, float tilt);

private:
    static juce::Path bodyOutline();
    static void drawSpout (juce::Graphics& g);
    static void drawRose (juce::Graphics& g);
    static void drawHandle (juce::Graphics& g);
    static void drawBody (juce::Graphics& g, const juce::Path& body);
    static void drawOpeningAndLabel (juce::Graphics& g);
};
} // namespace sprael
