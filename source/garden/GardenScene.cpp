/*
 * Paints the whole garden back to front from a read-only model: sky, sun, clouds and hills, soil,
 * roots and meadow, grass, plants, then the puddle, the bee and the particles. paint() gathers the
 * frame's values once in a Frame, and the layers read their input from it. The sky with its hills
 * and the soil are costly and change rarely, so each is kept as an image and painted again when
 * the values it depends on differ; at other pixel scales they are drawn directly. Movement comes
 * from the model's clock and variety from a hash of the column number, so the same model state
 * gives the same picture.
 */
#include "garden/GardenScene.h"

#include "garden/GardenModel.h"
#include "garden/GardenPalette.h"

#include <cmath>

namespace sprael
{
namespace colours = garden::colours;
using render::Brush;

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

void fillEllipse (Brush& b, juce::Rectangle<float> area)
{
    auto& ellipse = b.newShape();
    ellipse.addEllipse (area);
    b.fill (ellipse);
}

void fillEllipse (Brush& b, float x, float y, float width, float height)
{
    fillEllipse (b, { x, y, width, height });
}

void fillCircle (Brush& b, float cx, float cy, float diameter)
{
    fillEllipse (b, cx - 0.5f * diameter, cy - 0.5f * diameter, diameter, diameter);
}

void drawLine (Brush& b, float x1, float y1, float x2, float y2, float thickness)
{
    auto& line = b.newShape();
    line.addLineSegment ({ x1, y1, x2, y2 }, thickness);
    b.fill (line);
}

// Glow, rays and disc share this centre. The veil in paintSun repeats it in numbers: an ellipse
// with no offset has its middle at width - 170, 74, so moving the sun means changing both.
juce::Point<float> sunCentre (const GardenGeometry& geo)
{
    return { geo.width - 170.0f, 74.0f };
}

/** Thirst dries a plant towards olive, wilt bleaches it to straw and then browns it. */
juce::Colour weathered (juce::Colour base, float thirstAmount, float wilt)
{
    // The order matters, as each step covers the ones before. At wilt 0.5 the straw is at its full
    // 0.6 and half brown lies over it; at wilt 1 the result is plain brown, whatever the thirst.
    return base.interpolatedWith (colours::dryOlive, thirstAmount)
        .interpolatedWith (colours::strawYellow, 0.6f * std::min (2.0f * wilt, 1.0f))
        .interpolatedWith (colours::wiltBrown, wilt);
}
} // namespace

// Gives a column the same number in each frame, so a plant keeps its look while it scrolls. The
// result is never negative and can be used with % as an array index. Column 1 gives 20737779: stem
// colour 3, leaning right, leaf on the left, and no flower because it divides by 3.
int GardenScene::columnHash (std::int64_t column)
{
    const auto product = static_cast<std::uint64_t> (column) * 2654435761ull;
    // Only bits 7 to 37 are kept, so an arithmetic and a logical shift give the same result.
    return static_cast<int> ((product >> 7) & 0x7fffffffull);
}

void GardenScene::paint (juce::Graphics& g, const GardenModel& model, float sun, int seedIndex, juce::Point<int> origin)
{
    const auto scroll = model.getScroll();
    // The last value is the first column to draw, 201 behind the scroll and never below 0: scroll
    // 500.7 gives 299, scroll 100 gives 0.
    const Frame f { model,
                    model.geometry(),
                    sun,
                    seedIndex,
                    static_cast<float> (model.getClockSeconds()),
                    std::max<std::int64_t> (0, static_cast<std::int64_t> (std::floor (scroll)) - 201) };

    // A scaled window would need the canvas at its own pixel size; there the framework's
    // renderer paints everything.
    if (! paintsAtImageScale (g))
    {
        Brush direct (g);
        paintLayers (direct, f);
        return;
    }
    const juce::Point<int> size (juce::roundToInt (f.geo.width), juce::roundToInt (f.geo.height));
    // The lambda refers to the local f, so the canvas has to run it before this call returns.
    canvas.paint (g, origin, size, partlyCoveredRows (f.geo), [this, &f] (Brush& b) { paintLayers (b, f); });
}

// The grass band covers the feet of roots and meadow, and the plants come after it so that their
// stems stand in front. The band spans the full width, so the strip's clip is lifted for it and
// set again. The meadow needs a newest column to close its outline; the loops over roots and
// plants simply run zero times without one.
void GardenScene::paintLayers (Brush& b, const Frame& f)
{
    paintBackdrop (b, f);
    paintSoil (b, f);

    if (f.model.getHasSignal())
    {
        b.saveState();
        clipToStrip (b, f);
        paintRoots (b, f);
        if (f.model.getNewestColumn() >= 0)
            paintMeadow (b, f);
        b.restoreState();
    }

    paintGrassBand (b, f);

    if (f.model.getHasSignal())
    {
        b.saveState();
        clipToStrip (b, f);
        paintPlants (b, f);
        paintFireflies (b, f);
        b.restoreState();

        paintPuddle (b, f);
        paintBee (b, f);
    }

    paintParticles (b, f);
}

// A ground line at 300.4 gives row 300 alone, where sky and soil both cover part of the pixel; a
// ground line at exactly 300 gives an empty range.
juce::Range<int> GardenScene::partlyCoveredRows (const GardenGeometry& geo)
{
    // Sky and soil fill the view with opaque colour, and meet at the ground line; a view of
    // fractional size would leave its last column or row partly covered as well.
    if (geo.width != std::floor (geo.width) || geo.height != std::floor (geo.height))
        return { 0, juce::roundToInt (geo.height) };
    return { static_cast<int> (std::floor (geo.groundY)), static_cast<int> (std::ceil (geo.groundY)) };
}

bool GardenScene::paintsAtImageScale (juce::Graphics& g)
{
    // A scaled window would stretch the kept images; there the background is drawn directly.
    return std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f;
}

void GardenScene::fillSky (Brush& b, const Frame& f, juce::Colour top)
{
    b.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, colours::gardenCream, 0.0f, f.geo.groundY, false));
    b.graphics().fillRect (juce::Rectangle<float> (0.0f, 0.0f, f.geo.width, f.geo.groundY));
}

juce::Colour GardenScene::skyTop (const Frame& f)
{
    // Wilt and a darkened sun add up, but with wilt 1 and sun -1 the mix is 0.85, so some blue
    // remains. A sun above 0 changes nothing here.
    return colours::gardenSky.interpolatedWith (colours::overcastSky, f.model.getWilt() * 0.35f + std::max (0.0f, -f.sun) * 0.5f);
}

juce::Colour GardenScene::hillColour (const Frame& f, int index)
{
    return colours::hills[static_cast<size_t> (index)].interpolatedWith (colours::dryHill, 0.5f * f.model.getWilt()).withAlpha (0.8f);
}

bool GardenScene::hillsClearOfSunAndClouds (const GardenGeometry& geo)
{
    // The sun's glow reaches y 183 at most and the clouds 143; the hills rise 66 above the ground.
    return geo.groundY - 66.0f >= 183.0f;
}

void GardenScene::paintBackdrop (Brush& b, const Frame& f)
{
    const auto fullRows = static_cast<int> (std::floor (f.geo.groundY));
    const auto width = juce::roundToInt (f.geo.width);
    // A scaled window would stretch a kept image, and hills under the sun or a cloud must be
    // painted after them; both cases are drawn directly.
    if (! paintsAtImageScale (b.graphics()) || fullRows < 1 || width < 1 || ! hillsClearOfSunAndClouds (f.geo))
    {
        fillSky (b, f, skyTop (f));
        paintSunGlow (b, f);
        paintSun (b, f);
        paintClouds (b, f);
        paintHills (b, f);
        return;
    }

    drawKeptSkyAndHills (b, f, fullRows, width);
    paintSun (b, f);
    paintClouds (b, f);
}

void GardenScene::drawKeptSkyAndHills (Brush& b, const Frame& f, int fullRows, int width)
{
    const auto top = skyTop (f);
    const juce::Point<float> size (f.geo.width, f.geo.height);
    const std::array<juce::Colour, 3> looks { top, hillColour (f, 0), hillColour (f, 1) };
    // Wilt is compared through the colours it produces, so a change too small to alter them does
    // not cost a repaint. The sun is compared by itself because the glow's size and strength
    // follow it. A new value that affects this picture must join the comparison and be stored
    // below, or the old image stays.
    if (skyRows.isNull() || skyRows.getFormat() != b.keptFormat() || skySize != size || skyLooks != looks || skySun != f.sun)
    {
        // The glow lies under the rays, the clouds and nothing else, and stays while the sun
        // setting does.
        skyRows = juce::Image (b.keptFormat(), width, fullRows, false, juce::SoftwareImageType());
        juce::Graphics g (skyRows);
        Brush onRows (g);
        fillSky (onRows, f, top);
        paintSunGlow (onRows, f);
        paintHills (onRows, f);
        skyLooks = looks;
        skySize = size;
        skySun = f.sun;
    }
    b.drawImageAt (skyRows, 0, 0);

    // The last, partly covered row is blended as the whole shapes would blend it.
    b.saveState();
    // The gradient keeps the end points of the whole sky, so this row continues the image above it
    // without a step. The glow can be left out, since it ends above the hills whenever this path
    // is taken. With a whole-numbered ground line the sky's rectangle has no height.
    if (b.reduceClipRegion (juce::Rectangle<int> (0, fullRows, width, 1)))
    {
        b.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, colours::gardenCream, 0.0f, f.geo.groundY, false));
        b.graphics().fillRect (juce::Rectangle<float> (0.0f, static_cast<float> (fullRows), f.geo.width, f.geo.groundY - static_cast<float> (fullRows)));
        paintHills (b, f);
    }
    b.restoreState();
}

void GardenScene::paintSunGlow (Brush& b, const Frame& f)
{
    const auto c = sunCentre (f.geo);
    // Sun 0 gives 54 and sun 1 gives 68. The gradient fades out at 1.6 times this, which is also
    // the radius of the circle filled below, so the glow ends without an edge.
    const auto radius = 14.0f * (f.sun + 1.0f) + 40.0f;

    const auto glow = colours::sunGlow;
    b.setGradientFill (juce::ColourGradient (glow.withAlpha (0.55f + 0.3f * std::max (0.0f, f.sun)), c.x, c.y,
                                             glow.withAlpha (0.0f), c.x + 1.6f * radius, c.y, true));
    fillCircle (b, c.x, c.y, 3.2f * radius);
}

void GardenScene::paintSun (Brush& b, const Frame& f)
{
    const auto c = sunCentre (f.geo);
    b.setColour (colours::sunYellow);
    const auto rayEnd = 6.0f * (f.sun + 1.0f) + 46.0f;
    for (int i = 0; i < 12; ++i)
    {
        // Twelve rays 30 degrees apart turn at 0.25 radians a second, one round in about 25
        // seconds. They start 36 px out, 8 px clear of the disc, whose radius is 28.
        const auto a = static_cast<float> (i) * twoPi / 12.0f + 0.25f * f.clock;
        drawLine (b, c.x + 36.0f * std::cos (a), c.y + 36.0f * std::sin (a),
                  c.x + rayEnd * std::cos (a), c.y + rayEnd * std::sin (a), 3.0f);
    }
    fillCircle (b, c.x, c.y, 56.0f);

    if (f.sun < -0.05f)
    {
        b.setColour (colours::sunVeil.withAlpha (std::min (1.0f, -1.3f * f.sun)));
        static constexpr float offsets[4][2] = { { -20.0f, 10.0f }, { 8.0f, 2.0f }, { 30.0f, 14.0f }, { 0.0f, 18.0f } };
        for (const auto& o : offsets)
            fillEllipse (b, f.geo.width - 197.0f + o[0], 54.0f + o[1], 54.0f, 40.0f);
    }
}

void GardenScene::paintClouds (Brush& b, const Frame& f)
{
    static constexpr float puffs[4][2] = { { -26.0f, 4.0f }, { 0.0f, -6.0f }, { 26.0f, 4.0f }, { 6.0f, 8.0f } };
    const auto clock = f.model.getClockSeconds();
    const auto wrap = static_cast<double> (f.geo.width) + 240.0;

    b.setColour (juce::Colours::white.withAlpha (0.85f));
    for (int i = 0; i < 3; ++i)
    {
        // The clouds drift at 6, 9 and 12 px a second. Their middle runs from -120 to width + 120
        // while the puffs reach 50 px at most to either side, so the jump back happens out of
        // sight. The modulo is taken in double, which keeps the motion smooth when the clock is
        // large.
        const auto bx = static_cast<float> (std::fmod ((3 * i + 6) * clock + 400.0 * i, wrap) - 120.0);
        const auto by = 38.0f * static_cast<float> (i) + 44.0f;
        for (const auto& p : puffs)
            fillEllipse (b, bx + p[0] - 24.0f, by + p[1] - 15.0f, 48.0f, 30.0f);
    }
}

void GardenScene::paintHills (Brush& b, const Frame& f)
{
    for (int j = 0; j < 2; ++j)
    {
        const auto fj = static_cast<float> (j);
        juce::Path hill;
        hill.startNewSubPath (0.0f, f.geo.groundY);
        for (int step = 0; static_cast<float> (20 * step) <= f.geo.width; ++step)
        {
            const auto x = static_cast<float> (20 * step);
            // The far hill rises 4 to 48 px above the ground, the near one 22 to 66.
            // hillsClearOfSunAndClouds() relies on that 66, so a change here must be made there
            // too.
            hill.lineTo (x, f.geo.groundY - 26.0f - 18.0f * fj - 22.0f * std::sin (x / (70.0f * fj + 180.0f) + 1.7f * fj));
        }
        hill.lineTo (f.geo.width, f.geo.groundY);
        hill.closeSubPath();

        b.setColour (hillColour (f, j));
        b.fillPath (hill);
    }
}

void GardenScene::fillSoil (Brush& b, const Frame& f)
{
    b.setGradientFill (juce::ColourGradient (colours::soilTop, 0.0f, f.geo.groundY, colours::soilBottom, 0.0f, f.geo.height, false));
    b.graphics().fillRect (juce::Rectangle<float> (0.0f, f.geo.groundY, f.geo.width, f.geo.height - f.geo.groundY));

    b.setColour (juce::Colours::black.withAlpha (0.12f));
    // The specks look scattered but follow from k alone, so repainting the image or drawing
    // directly puts them in the same places.
    for (int k = 0; k < 90; ++k)
    {
        const auto fk = static_cast<float> (k);
        fillEllipse (b, std::fmod (97.3f * fk, f.geo.width),
                     f.geo.groundY + 10.0f + std::fmod (53.7f * fk, f.geo.height - f.geo.groundY - 14.0f),
                     static_cast<float> (k % 3 + 3), k % 2 == 0 ? 2.0f : 3.0f);
    }
}

void GardenScene::paintSoil (Brush& b, const Frame& f)
{
    // The specks start 10 px below the ground line, inside the fully covered rows.
    const auto firstRow = static_cast<int> (std::ceil (f.geo.groundY));
    const auto rows = juce::roundToInt (f.geo.height) - firstRow;
    const auto width = juce::roundToInt (f.geo.width);
    if (! paintsAtImageScale (b.graphics()) || rows < 1 || width < 1)
    {
        fillSoil (b, f);
        return;
    }

    const juce::Point<float> size (f.geo.width, f.geo.height);
    // The soil's colours do not follow the moods, so size and format are enough to tell whether
    // the image still fits.
    if (soilRows.isNull() || soilRows.getFormat() != b.keptFormat() || soilSize != size)
    {
        soilRows = juce::Image (b.keptFormat(), width, rows, false, juce::SoftwareImageType());
        juce::Graphics g (soilRows);
        // Shifts the view's coordinates so that firstRow lands on the image's row 0, and fillSoil
        // works here unchanged.
        g.setOrigin (0, -firstRow);
        Brush onBand (g);
        fillSoil (onBand, f);
        soilSize = size;
    }

    b.setGradientFill (juce::ColourGradient (colours::soilTop, 0.0f, f.geo.groundY, colours::soilBottom, 0.0f, f.geo.height, false));
    // Fills the partly covered row between the ground line and the image: ground at 300.4 leaves
    // 0.6 px, a whole number leaves nothing.
    b.graphics().fillRect (juce::Rectangle<float> (0.0f, f.geo.groundY, f.geo.width, static_cast<float> (firstRow) - f.geo.groundY));
    b.drawImageAt (soilRows, 0, firstRow);
}

void GardenScene::clipToStrip (Brush& b, const Frame& f)
{
    // Roots and plants stay inside x 34 .. W - 84, clear of the gauge.
    b.reduceClipRegion (juce::Rectangle<int> (34, 0, juce::roundToInt (f.geo.width - 118.0f), juce::roundToInt (f.geo.height)));
}

void GardenScene::paintRoots (Brush& b, const Frame& f)
{
    const auto scroll = f.model.getScroll();
    const auto depth = f.geo.height - f.geo.groundY - 18.0f;
    const juce::PathStrokeType stroke (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    b.setColour (colours::roots.withAlpha (0.55f));
    for (auto c = f.firstColumn; c <= f.model.getNewestColumn(); ++c)
    {
        const auto d = depth * f.model.getInPeak (c);
        if (d < 1.0f)
            continue;
        const auto x = f.geo.columnX (scroll, c);
        if (x < 40.0f - f.geo.columnSpacing)
            continue;

        const auto h = columnHash (c);
        auto& root = b.newCentreLine();
        root.startNewSubPath (x, f.geo.groundY + 2.0f);
        // The hash bends the root by -4 to 4 px and moves its tip by -6 to 6. Dividing by 9 first
        // keeps the two from moving in step; column 1 gets 2 and 6.
        root.quadraticTo (x + static_cast<float> (h % 9) - 4.0f, f.geo.groundY + d / 2.0f,
                          x + static_cast<float> ((h / 9) % 13) - 6.0f, f.geo.groundY + 2.0f + d);
        b.fillStroke (root, stroke);
    }
}

void GardenScene::paintMeadow (Brush& b, const Frame& f)
{
    const auto& model = f.model;
    const auto scroll = model.getScroll();
    const auto wilt = model.getWilt();
    const auto newest = model.getNewestColumn();
    // The meadow reaches 42 % of a plant's height and half of that at full wilt: with the ground
    // at 350 and plant height 1, it is 126 px, then 63.
    const auto scale = (1.0f - 0.5f * wilt) * (f.geo.groundY - 50.0f) * 0.42f;

    juce::Path meadow;
    meadow.startNewSubPath (f.geo.columnX (scroll, f.firstColumn), f.geo.groundY);
    for (auto c = f.firstColumn; c <= newest; ++c)
        meadow.lineTo (f.geo.columnX (scroll, c), f.geo.groundY - scale * model.getPlantHeight (c));
    meadow.lineTo (f.geo.columnX (scroll, newest), f.geo.groundY);
    meadow.closeSubPath();

    const auto colour = colours::meadowGreen
                            .interpolatedWith (colours::dryOlive, 0.85f * model.getThirst())
                            .interpolatedWith (colours::wiltBrown, wilt);
    b.setColour (colour.withAlpha (0.5f));
    b.fillPath (meadow);
}

void GardenScene::paintGrassBand (Brush& b, const Frame& f)
{
    juce::Path band;
    band.startNewSubPath (0.0f, f.geo.groundY);
    for (int step = 0; static_cast<float> (6 * step) <= f.geo.width; ++step)
    {
        const auto x = static_cast<float> (6 * step);
        // The upper edge waves between 1 and 5 px above the ground line. With the lower edge at 4
        // px below, the band covers the root starts at 2 px.
        band.lineTo (x, f.geo.groundY - 3.0f - 2.0f * std::sin (0.7f * x));
    }
    band.lineTo (f.geo.width, f.geo.groundY + 4.0f);
    band.lineTo (0.0f, f.geo.groundY + 4.0f);
    band.closeSubPath();

    b.setColour (colours::grassGreen.interpolatedWith (colours::wiltBrown, 0.6f * f.model.getWilt()));
    b.fillPath (band);
}

void GardenScene::paintPlants (Brush& b, const Frame& f)
{
    const auto newest = f.model.getNewestColumn();
    // The bar for flowers is relative, so quiet music can bloom too: a tallest plant of 0.5 sets
    // it at 0.3. The small start value keeps it above zero when nothing has grown.
    float tallest = 0.001f;
    for (auto c = std::max<std::int64_t> (0, newest - 199); c <= newest; ++c)
        tallest = std::max (tallest, f.model.getPlantHeight (c));
    // Only the taller plants of the window flower.
    const auto bloomThreshold = 0.6f * tallest;

    for (auto c = f.firstColumn; c <= newest; ++c)
        paintPlant (b, f, c, bloomThreshold);
}

void GardenScene::paintPlant (Brush& b, const Frame& f, std::int64_t column, float bloomThreshold)
{
    const auto& model = f.model;
    const auto height = model.getPlantHeight (column);
    const auto reach = f.geo.groundY - 50.0f;
    const auto e = reach * height;
    if (e < 2.0f)
        return;
    const auto x = f.geo.columnX (model.getScroll(), column);
    if (x < 40.0f - f.geo.columnSpacing)
        return;

    const auto h = columnHash (column);
    const bool leansRight = (h & 1) != 0;
    const bool leafOnLeft = (h & 2) != 0;
    const bool mayBloom = h % 3 != 0;
    const auto wilt = model.getWilt();
    const auto thirst = model.getThirst();
    const auto overwater = model.getOverwater();

    // Too loud stops the sway, leans the plant over and lets it sink; too much water a little.
    const auto sway = std::sin (static_cast<float> (column % 97) * 0.37f + 1.3f * f.clock) * 2.5f * e / reach;
    const auto lean = (0.22f * wilt + 0.1f * overwater) * e * (leansRight ? 1.0f : -1.0f);
    const auto tx = x + sway * (1.0f - wilt) + lean;
    // With the ground at 350 and height 0.5, e is 150. Wilt 0.5 without overwatering then moves
    // the tip 16.5 px sideways, halves the sway and lowers it to about 116 px above the ground.
    const auto ty = f.geo.groundY - (1.0f - 0.45f * wilt - 0.1f * overwater) * e;

    auto& stem = b.newCentreLine();
    stem.startNewSubPath (x, f.geo.groundY);
    // The control point lies straight above the foot, so the stem leaves the ground upright and
    // bends towards its tip.
    stem.quadraticTo (x, f.geo.groundY - 0.6f * e, tx, ty);
    b.setColour (weathered (colours::stems[static_cast<size_t> (h % 6)], 0.85f * thirst, wilt));
    b.fillStroke (stem, juce::PathStrokeType (juce::jlimit (1.4f, 3.0f, 0.45f * f.geo.columnSpacing), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (e > 26.0f)
    {
        const auto ax = x + 0.35f * (tx - x);
        const auto ay = f.geo.groundY - 0.42f * e;
        const auto size = (1.0f - 0.6f * wilt) * std::min (0.04f * e + 3.0f, 9.0f) * (1.0f - 0.35f * thirst);
        // The leaf is 2.2 sizes wide and its middle is one size away, so its inner end overlaps
        // the anchor point by a tenth of a size and does not float free.
        const auto cx = leafOnLeft ? ax - size : ax + size;
        const auto cy = ay + size * wilt;
        b.setColour (weathered (colours::leaves[static_cast<size_t> ((h / 7) % 6)], 0.8f * thirst, wilt));
        fillEllipse (b, cx - 1.1f * size, cy - 0.5f * size, 2.2f * size, size);
    }

    const auto flowering = (1.0f - wilt) * model.getRipeness();
    const bool tallEnough = height > bloomThreshold;
    // Wilt shrinks the flowers even while the garden counts as ripe. The height test and the hash
    // also guard the bud below, so buds appear just on plants that could have flowered.
    if (flowering > 0.03f && tallEnough && mayBloom)
    {
        // A plant of height 1 in full flower gets 7.2: petals 9.4 px across, set 5.8 px from the
        // tip, around a heart of 6.5 px.
        const auto petal = (5.0f * height + 2.2f) * flowering;
        b.setColour (colours::seedColour (f.seedIndex).withAlpha (0.95f));
        for (int m = 0; m < 5; ++m)
        {
            const auto a = static_cast<float> (h % 10) + static_cast<float> (m) * twoPi / 5.0f;
            fillCircle (b, tx + 0.8f * petal * std::cos (a), ty + 0.8f * petal * std::sin (a), 1.3f * petal);
        }
        b.setColour (colours::flowerHeart);
        fillCircle (b, tx, ty, 0.9f * petal);
    }
    else if (wilt > 0.25f && tallEnough && mayBloom)
    {
        b.setColour (colours::witheredBud.withAlpha (wilt));
        fillCircle (b, tx, ty, 4.0f);
    }
}

void GardenScene::paintFireflies (Brush& b, const Frame& f)
{
    const auto ripeness = f.model.getRipeness();
    if (! (ripeness > 0.4f && f.model.getWilt() < 0.2f))
        return;

    const auto clock = f.model.getClockSeconds();
    for (int m = 0; m < 14; ++m)
    {
        const auto fm = static_cast<float> (m);
        // Each light runs through its own cycle of about 1.4 seconds. The sine below makes it
        // invisible at both ends, so its drop back by 18 px is not seen.
        const auto p = std::fmod (0.137 * m + 0.7 * clock, 1.0);
        const auto rise = static_cast<float> (p);
        b.setColour (juce::Colours::white.withAlpha (std::sin (juce::MathConstants<float>::pi * rise) * 0.6f * ripeness));
        fillCircle (b, std::fmod (9.0f * f.clock + 197.0f * fm, f.geo.width - 130.0f) + 40.0f,
                    f.geo.groundY - (0.4f * std::fmod (0.61f * fm, 1.0f) + 0.55f) * (f.geo.groundY - 50.0f) - 18.0f * rise,
                    3.0f);
    }
}

void GardenScene::paintPuddle (Brush& b, const Frame& f)
{
    const auto overwater = f.model.getOverwater();
    if (! (overwater > 0.01f))
        return;

    // The puddle grows from 30 % to 90 % of this width. Its middle at (width - 50) / 2 is also the
    // middle of the clipped strip.
    const auto pw = (0.6f * overwater + 0.3f) * (f.geo.width - 130.0f);
    const auto ph = 18.0f * overwater + 10.0f;
    const juce::Rectangle<float> puddle ((f.geo.width - 50.0f) / 2.0f - pw / 2.0f, f.geo.groundY + 6.0f - ph / 2.0f, pw, ph);
    b.setColour (colours::waterBlue.withAlpha (0.75f));
    fillEllipse (b, puddle);

    b.setColour (juce::Colours::white.withAlpha (0.5f));
    const auto clock = f.model.getClockSeconds();
    for (int m = 0; m < 3; ++m)
    {
        // Three ripples a third of a cycle apart grow from 0.2 to 0.8 of the puddle, so they stay
        // inside its edge.
        const auto k = static_cast<float> (std::fmod (m / 3.0 + 0.6 * clock, 1.0) * 0.6 + 0.2);
        b.graphics().drawEllipse (juce::Rectangle<float> (pw * k, ph * k).withCentre (puddle.getCentre()), 1.0f);
    }
}

void GardenScene::paintBee (Brush& b, const Frame& f)
{
    const auto clock = f.clock;
    const auto bx = f.geo.stripRight - 4.0f + 4.0f * std::sin (1.7f * clock);
    const auto by = f.geo.groundY - 0.9f * (f.geo.groundY - 50.0f) + 6.0f * std::sin (3.0f * clock);
    // The wings buzz while music arrives and slow down when it stops.
    const auto beat = f.model.getIdleSeconds() < 0.3 ? 30.0f : 6.0f;
    // The wing height swings between 7 and 12 px; the beat changes just the speed.
    const auto hw = 5.0f * std::abs (std::sin (beat * clock)) + 7.0f;

    b.setColour (juce::Colours::white.withAlpha (0.8f));
    fillEllipse (b, bx - 9.0f, by - 7.0f - hw / 2.0f, 10.0f, hw);
    fillEllipse (b, bx - 1.0f, by - 7.0f - hw / 2.0f, 10.0f, hw);

    b.setColour (colours::beeYellow);
    fillEllipse (b, bx - 9.0f, by - 6.0f, 18.0f, 12.0f);

    b.setColour (colours::gardenInk);
    b.graphics().fillRect (juce::Rectangle<float> (bx - 4.2f, by - 5.5f, 2.4f, 11.0f));
    b.graphics().fillRect (juce::Rectangle<float> (bx + 1.8f, by - 5.5f, 2.4f, 11.0f));
    fillEllipse (b, bx + 6.0f, by - 4.0f, 6.0f, 6.0f);
}

void GardenScene::paintParticles (Brush& b, const Frame& f)
{
    const auto dropColour = colours::waterBlue.withAlpha (0.85f);
    const auto leafColour = colours::fallingLeaf;

    for (const auto& p : f.model.getParticles())
    {
        if (p.kind == Particle::Kind::drop)
        {
            // A short streak behind the drop, along its motion.
            const auto speed = std::max (1.0f, std::hypot (p.vx, p.vy));
            b.setColour (dropColour);
            // Dividing by the speed gives a 6 px streak: vx 3 and vy 4 end it 3.6 px left and 4.8
            // px up. Below speed 1 the divisor stays 1, which shortens the streak and avoids
            // dividing by zero.
            drawLine (b, p.x, p.y, p.x - 6.0f * p.vx / speed, p.y - 6.0f * p.vy / speed, 1.8f);
        }
        else
        {
            // The changing height makes the leaf seem to turn as it flutters.
            const auto w = 1.8f * p.size;
            const auto h = (0.4f * std::abs (std::sin (p.phase)) + 0.6f) * p.size;
            // The leaf is opaque until its life falls below 1, then fades out with what remains.
            b.setColour (leafColour.withAlpha (std::min (p.life, 1.0f)));
            fillEllipse (b, p.x - 0.5f * w, p.y - 0.5f * h, w, h);
        }
    }
}
} // namespace sprael
