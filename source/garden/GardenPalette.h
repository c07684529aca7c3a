#pragma once

#include "dsp/engine/Seed.h"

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

/** Thirsty: the status turns a dry ochre. */
inline const juce::Colour thirstyOchre { 0xff8a7a1e };

// The scene.
inline const juce::Colour overcastSky { 0xff9aa7ad }; // the sky greys towards it as the garden wilts or the sun darkens
inline const std::array<juce::Colour, 2> hills { juce::Colour (0xffb9dca0), juce::Colour (0xffa6d08f) }; // far, near
inline const juce::Colour dryHill { 0xffc9b98a };
inline const juce::Colour sunGlow { 0xffffe27a };
inline const juce::Colour sunYellow { 0xffffcf3a };
inline const juce::Colour sunVeil { 0xffe9eef2 }; // the clouds over a darkened sun
inline const juce::Colour roots { 0xffd9b98a };
inline const juce::Colour meadowGreen { 0xff2f7a3c };
inline const juce::Colour flowerHeart { 0xfffff2a8 };
inline const juce::Colour witheredBud { 0xff5e4128 };
inline const juce::Colour beeYellow { 0xffffc83d };
inline const juce::Colour fallingLeaf { 0xff8a5d30 };

// The signs the garden holds up.
inline const juce::Colour signPost { 0xff8a5a35 };
inline const juce::Colour signCard { 0xfff7e6c4 };
inline const juce::Colour warningCard { 0xfffff1f0 };

/** The watering can: steel, a copper rose and copper bands. */
namespace can
{
inline const juce::Colour steel { 0xff59636c };
inline const juce::Colour darkSteel { 0xff2c3339 };
inline const juce::Colour opening { 0xff15191d };
inline const juce::Colour tubLeft { 0xff262c31 };
inline const juce::Colour tubRight { 0xff22282d };
inline const juce::Colour tubSheen { 0xff6d7882 };
inline const juce::Colour tubMiddle { 0xff47515a };
inline const juce::Colour roseLight { 0xffe0a070 };
inline const juce::Colour roseShade { 0xff9a5a30 };
inline const juce::Colour roseRim { 0xff6e3f22 };
inline const juce::Colour roseHoles { 0xff5a3018 };
inline const juce::Colour bandLeft { 0xff8f5530 };
inline const juce::Colour bandRight { 0xff8a502c };
inline const juce::Colour bandSheen { 0xffe6a46e };
} // namespace can

/** The flowers of the seeds, one for each in the order of seeds(): pink Streaming, amber
    Balanced, violet Club. */
inline const std::array<juce::Colour, seedCount> flowers { juce::Colour (0xffff6fa5), juce::Colour (0xffffbf3a),
                                                           juce::Colour (0xff9b7bff) };

/** The flower colour of a seed, its index clamped to the seeds there are. */
inline juce::Colour seedColour (int index)
{
    return flowers[static_cast<size_t> (juce::jlimit (0, static_cast<int> (seedCount) - 1, index))];
}
} // namespace sprael::garden::colours
