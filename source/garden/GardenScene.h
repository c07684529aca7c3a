#pragma once

#include "garden/GardenGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace sprael
{
class GardenView;

/** Paints the landscape of the garden back to front: sky, sun, clouds, hills, soil, roots,
    meadow, grass, plants and flowers, fireflies, puddle, bee and the flying particles. */
class GardenScene
{
public:
    /** sun is -1 (darker) .. +1 (brighter); seedIndex picks the flower colour. */
    static void paint (juce::Graphics& g, const GardenView& view, float sun, int seedIndex);

    /** A fixed pseudo-random value per column (0 .. 2^31 - 1), so a plant keeps its looks while
        it scrolls. */
    static int columnHash (std::int64_t column);

private:
    /** The model values one paint works from. */
    struct Frame
    {
        const GardenView& view;
        GardenGeometry geo;
        float sun;
        int seedIndex;
        float clock;
        std::int64_t firstColumn;
    };

    static void paintSky (juce::Graphics& g, const Frame& f);
    static void paintSun (juce::Graphics& g, const Frame& f);
    static void paintClouds (juce::Graphics& g, const Frame& f);
    static void paintHills (juce::Graphics& g, const Frame& f);
    static void paintSoil (juce::Graphics& g, const Frame& f);
    static void clipToStrip (juce::Graphics& g, const Frame& f);
    static void paintRoots (juce::Graphics& g, const Frame& f);
    static void paintMeadow (juce::Graphics& g, const Frame& f);
    static void paintGrassBand (juce::Graphics& g, const Frame& f);
    static void paintPlants (juce::Graphics& g, const Frame& f);
    static void paintPlant (juce::Graphics& g, const Frame& f, std::int64_t column, float bloomThreshold);
    static void paintFireflies (juce::Graphics& g, const Frame& f);
    static void paintPuddle (juce::Graphics& g, const Frame& f);
    static void paintBee (juce::Graphics& g, const Frame& f);
    static void paintParticles (juce::Graphics& g, const Frame& f);
};
} // namespace sprael
