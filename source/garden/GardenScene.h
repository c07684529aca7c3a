#pragma once

#include "garden/GardenGeometry.h"
#include "render/Brush.h"
#include "render/Canvas.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace sprael
{
class GardenModel;

/** Paints the landscape of the garden back to front: sky, sun, clouds, hills, soil, roots,
    meadow, grass, plants and flowers, fireflies, puddle, bee and the flying particles.

    The sky gradient with the hills and the soil band are kept as images of the rows they cover
    completely, because filling half a million gradient pixels every frame is a large part of the
    frame's cost; the images are rebuilt when the size or the sky's or hills' colour changes.

    At 1:1 the frame is painted into a Canvas, where the thousands of small solid shapes
    are filled without the framework's per-shape overhead, and goes to the window in one copy. */
class GardenScene
{
public:
    using Brush = render::Brush;

    /** sun is -1 (darker) .. +1 (brighter); seedIndex picks the flower colour. origin is where
        g's (0, 0) lies in the image it paints on, as far as known; the pixels depend on it only
        through the rounding of coordinates. */
    void paint (juce::Graphics& g, const GardenModel& model, float sun, int seedIndex, juce::Point<int> origin = {});

    /** A fixed pseudo-random value per column (0 .. 2^31 - 1), so a plant keeps its looks while
        it scrolls. */
    static int columnHash (std::int64_t column);

private:
    /** The model values one paint works from. */
    struct Frame
    {
        const GardenModel& model;
        GardenGeometry geo;
        float sun;
        int seedIndex;
        float clock;
        std::int64_t firstColumn;
    };

    void paintLayers (Brush& b, const Frame& f);
    void paintBackdrop (Brush& b, const Frame& f);
    void drawKeptSkyAndHills (Brush& b, const Frame& f, int fullRows, int width);
    static juce::Colour skyTop (const Frame& f);
    static juce::Colour hillColour (const Frame& f, int index);
    static bool hillsClearOfSunAndClouds (const GardenGeometry& geo);
    static void paintSunGlow (Brush& b, const Frame& f);
    static void paintSun (Brush& b, const Frame& f);
    static void paintClouds (Brush& b, const Frame& f);
    static void paintHills (Brush& b, const Frame& f);
    void paintSoil (Brush& b, const Frame& f);
    static void fillSky (Brush& b, const Frame& f, juce::Colour top);
    static void fillSoil (Brush& b, const Frame& f);
    static juce::Range<int> partlyCoveredRows (const GardenGeometry& geo);
    static bool paintsAtImageScale (juce::Graphics& g);
    static void clipToStrip (Brush& b, const Frame& f);
    static void paintRoots (Brush& b, const Frame& f);
    static void paintMeadow (Brush& b, const Frame& f);
    static void paintGrassBand (Brush& b, const Frame& f);
    static void paintPlants (Brush& b, const Frame& f);
    static void paintPlant (Brush& b, const Frame& f, std::int64_t column, float bloomThreshold);
    static void paintFireflies (Brush& b, const Frame& f);
    static void paintPuddle (Brush& b, const Frame& f);
    static void paintBee (Brush& b, const Frame& f);
    static void paintParticles (Brush& b, const Frame& f);

    juce::Image skyRows; ///< the sky, the sun's glow and the hills' fully covered rows, 0 .. floor(groundY) - 1
    std::array<juce::Colour, 3> skyLooks; ///< the sky's top and the two hills' colours skyRows was drawn with
    juce::Point<float> skySize; ///< the garden size skyRows was drawn for
    float skySun = 0.0f; ///< the sun setting skyRows' glow was drawn for
    juce::Image soilRows; ///< the soil's fully covered rows with the specks, ceil(groundY) .. H - 1
    juce::Point<float> soilSize;
    render::Canvas canvas;
};
} // namespace sprael
