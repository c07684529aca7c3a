/*
 * Gives the garden's painters one shared set of opaque ARGB colours, so the scene's puddle and the
 * gauge show the same water. The two arrays vary the plants, and seedColour turns a seed index
 * into its flower colour.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The garden's own colours: a bright daylight scene inside the dark window.
namespace sprael::garden::colours
{
inline const juce::Colour gardenInk { 0xff23313b };
inline const juce::Colour gardenCream { 0xfff4f1df };
inline const juce::Colour gardenSky { 0xffa9d8ee };
inline const juce::Colour soilTop { 0xff7b5537 };
inline const juce::Colour soilBottom { 0xff4f3423 };
inline const juce::Colour grassGreen { 0xff3c8a46 };
inline const juce::Colour dryOlive { 0xffaab45c };
inline const juce::Colour strawYellow { 0xffb39a48 };
inline const juce::Colour wiltBrown { 0xff7a5634 };
inline const juce::Colour waterBlue { 0xff4fa3e0 };
inline const juce::Colour ripeGreen { 0xff2e8a47 };
inline const juce::Colour warnOrange { 0xffc77a1e };
inline const juce::Colour alarmRed { 0xffc0392b };

/** Water above 100 %: the gauge turns a deeper blue. */
inline const juce::Colour deepWater { 0xff2f6fb8 };

// Picked by the column hash modulo 6 in the scene, so the length and that divisor must change
// together.
inline const std::array<juce::Colour, 6> stems { juce::Colour (0xff2f7a3c), juce::Colour (0xff23633a),
                                                 juce::Colour (0xff3b8a3f), juce::Colour (0xff2a6e4a),
                                                 juce::Colour (0xff4a8a2e), juce::Colour (0xff1f5a36) };

// Picked with the hash divided by 7 before the modulo 6: hash 8 gives stem 2 but leaf 1.
inline const std::array<juce::Colour, 6> leaves { juce::Colour (0xff3f9a48), juce::Colour (0xff2f8a5a),
                                                  juce::Colour (0xff5aa43a), juce::Colour (0xff367d42),
                                                  juce::Colour (0xff4f9e66), juce::Colour (0xff6aa83f) };

/** The flower colour of a seed: pink Streaming, amber Balanced, violet Club. */
inline juce::Colour seedColour (int index)
{
    static const std::array<juce::Colour, 3> flowers { juce::Colour (0xffff6fa5), juce::Colour (0xffffbf3a),
                                                       juce::Colour (0xff9b7bff) };
    // An index outside 0 to 2 is clamped, not refused: -1 gives pink and 7 gives violet.
    return flowers[static_cast<size_t> (juce::jlimit (0, 2, index))];
}
} // namespace sprael::garden::colours
