#include "offline/LoudnessPlot.h"

#include "dsp/engine/ProductRules.h"

#include <cmath>
#include <mutex>

namespace sprael::offline
{
namespace
{
const juce::Colour inputColour { 0xff8a949e };
const juce::Colour outputColour { 0xff4fa3e0 };
const juce::Colour targetColour { 0xff5fe0bd };
const juce::Colour ceilingColour { 0xffff5d6c };

// A missing typeface falls back to the framework's default font at the same height, so a style
// without fonts still gives a labelled plot.
juce::Font fontOf (const juce::Typeface::Ptr& typeface, float height)
{
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

/** Maps seconds and dB into a plot rectangle. */
struct Axes
{
    juce::Rectangle<float> area;
    double seconds;
    double lowDb;
    double highDb;

    // Divides by the time span, which must not be zero; render passes at least one second.
    float x (double t) const { return area.getX() + static_cast<float> (t / seconds) * area.getWidth(); }
    float y (double db) const
    {
        // Values off the scale land on the nearest edge instead of outside the plot. On a scale
        // from -24 to 0, -6 dB sits 0.75 of the height above the bottom, and +2 dB is drawn at the
        // top. Needs lowDb below highDb.
        const auto clamped = juce::jlimit (lowDb, highDb, db);
        return area.getBottom() - static_cast<float> ((clamped - lowDb) / (highDb - lowDb)) * area.getHeight();
    }
};

void drawGrid (juce::Graphics& g, const PlotStyle& style, const Axes& axes, double stepDb, const juce::String& unit)
{
    g.setFont (fontOf (style.regular, 12.0f));
    // Starts at the first multiple of the step at or above the low end, so the lines fall on round
    // values even if the scale doesn't begin on one.
    for (double db = std::ceil (axes.lowDb / stepDb) * stepDb; db <= axes.highDb; db += stepDb)
    {
        g.setColour (style.grid);
        g.drawHorizontalLine (juce::roundToInt (axes.y (db)), axes.area.getX(), axes.area.getRight());
        g.setColour (style.scale);
        g.drawText (juce::String (juce::roundToInt (db)) + " " + unit,
                    juce::Rectangle<float> (axes.area.getX() - 78.0f, axes.y (db) - 8.0f, 70.0f, 16.0f),
                    juce::Justification::centredRight);
    }

    // Wider ticks for longer tracks keep the time labels apart: 240 seconds gets a tick every 30,
    // which is nine from 0:00 to 4:00.
    const double tickSeconds = axes.seconds > 600.0 ? 120.0 : axes.seconds > 120.0 ? 30.0
                                                          : axes.seconds > 30.0    ? 10.0
                                                                                   : 2.0;
    for (double t = 0.0; t <= axes.seconds; t += tickSeconds)
    {
        g.setColour (style.grid.withAlpha (0.5f));
        g.drawVerticalLine (juce::roundToInt (axes.x (t)), axes.area.getY(), axes.area.getBottom());
        g.setColour (style.scale);
        const auto seconds = static_cast<int> (t);
        g.drawText (juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2),
                    juce::Rectangle<float> (axes.x (t) - 30.0f, axes.area.getBottom() + 4.0f, 60.0f, 16.0f),
                    juce::Justification::centred);
    }
}

void drawCurve (juce::Graphics& g, const Axes& axes, const std::vector<float>& values, double secondsPerPoint,
                double floorDb, juce::Colour colour, float thickness)
{
    juce::Path path;
    bool drawing = false;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const double value = values[i];
        // A value at or below the floor breaks the curve, and the next one above it starts a new
        // sub-path, so silence shows as a gap and not as a line bridging it.
        if (value <= floorDb)
        {
            drawing = false;
            continue;
        }
        const auto point = juce::Point<float> (axes.x (static_cast<double> (i) * secondsPerPoint), axes.y (value));
        if (drawing)
            path.lineTo (point);
        else
            path.startNewSubPath (point);
        drawing = true;
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawLevelLine (juce::Graphics& g, const PlotStyle& style, const Axes& axes, double db, juce::Colour colour,
                    const juce::String& label)
{
    const float y = axes.y (db);
    const float dashes[] = { 8.0f, 5.0f };
    g.setColour (colour);
    g.drawDashedLine ({ axes.area.getX(), y, axes.area.getRight(), y }, dashes, 2, 1.5f);
    g.setFont (fontOf (style.semiBold, 12.0f));
    // The label sits just above its line and ends 6 pixels short of the right edge.
    g.drawText (label, juce::Rectangle<float> (axes.area.getRight() - 260.0f, y - 18.0f, 254.0f, 16.0f),
                juce::Justification::centredRight);
}

void drawLegend (juce::Graphics& g, const PlotStyle& style, juce::Rectangle<float> area)
{
    const std::pair<juce::Colour, const char*> entries[] = {
        { inputColour, "input short-term" },
        { outputColour, "output short-term" },
        { targetColour, "target" },
        { ceilingColour, "true-peak ceiling" },
    };
    g.setFont (fontOf (style.medium, 13.0f));
    for (const auto& [colour, text] : entries)
    {
        g.setColour (colour);
        // Each removeFromLeft takes its strip off the area, so an entry uses 168 pixels and the
        // next starts after it.
        g.fillRoundedRectangle (area.removeFromLeft (18.0f).withSizeKeepingCentre (18.0f, 4.0f), 2.0f);
        g.setColour (style.legend);
        g.drawText (text, area.removeFromLeft (150.0f).withTrimmedLeft (8.0f), juce::Justification::centredLeft);
    }
}
} // namespace

juce::Image LoudnessPlot::render (const LoudnessReport& in, const LoudnessReport& out, double targetLufs,
                                  double ceilingDbtp, const juce::String& title, const PlotStyle& style, int width,
                                  int height)
{
    // The framework's typefaces load a glyph the first time it is drawn, with no lock of their
    // own: plots of files mastered side by side would load into the same typeface at once.
    static std::mutex drawingText;
    // Held until the method returns, so whole renders take turns, not just their text.
    const std::scoped_lock oneAtATime (drawingText);

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (style.background);

    auto bounds = image.getBounds().toFloat().reduced (24.0f);
    auto header = bounds.removeFromTop (56.0f);
    g.setColour (style.title);
    g.setFont (fontOf (style.bold, 22.0f));
    g.drawText (title, header.removeFromTop (28.0f), juce::Justification::centredLeft);
    drawLegend (g, style, header.withTrimmedTop (8.0f));

    // The longer of the two curves sets the span; the minimum covers reports without points.
    const double seconds = std::max (1.0, static_cast<double> (std::max (in.shortTerm.size(), out.shortTerm.size())) * out.secondsPerPoint);
    bounds.removeFromLeft (70.0f);
    bounds.removeFromBottom (22.0f);
    // Each cut shrinks what the next one sees, so the order matters. At a height of 600, 474
    // pixels are left here: 142.2 go to the peaks, 34 to the gap that holds the upper plot's time
    // labels, and 297.8 to the loudness plot.
    auto peakArea = bounds.removeFromBottom (bounds.getHeight() * 0.3f);
    bounds.removeFromBottom (34.0f);

    // Rounds the lower of target and input loudness down to a multiple of 6, then adds 12 dB of
    // room: -14 and -20 give -24, so the scale starts at -36.
    const Axes loudness { bounds, seconds, std::floor (std::min (targetLufs, in.integrated) / 6.0) * 6.0 - 12.0, 0.0 };
    drawGrid (g, style, loudness, 6.0, "LUFS");
    drawCurve (g, loudness, in.shortTerm, in.secondsPerPoint, rules::presenceThresholdLufs, inputColour, 1.5f);
    drawCurve (g, loudness, out.shortTerm, out.secondsPerPoint, rules::presenceThresholdLufs, outputColour, 2.0f);
    drawLevelLine (g, style, loudness, targetLufs, targetColour, "target " + juce::String (targetLufs, 1) + " LUFS");

    const Axes peaks { peakArea, seconds, -24.0, 0.0 };
    drawGrid (g, style, peaks, 6.0, "dBTP");
    // With a floor far below the scale's -24, quiet peaks run along the bottom edge instead of
    // breaking the curve.
    drawCurve (g, peaks, out.truePeak, out.secondsPerPoint, -100.0, outputColour, 1.5f);
    drawLevelLine (g, style, peaks, ceilingDbtp, ceilingColour, "ceiling " + juce::String (ceilingDbtp, 2) + " dBTP");
    return image;
}
} // namespace sprael::offline
