/*
 * Runs the editor window on a hand-written level history and a simulated clock. Playing appends
 * the columns due for a frame before it ticks the garden and refreshes the readouts; idling only
 * ticks. Pouring moves the can through the garden's own mouse handlers and plays one frame per
 * step. The clock, the column count and the fractional column carry persist across calls, so
 * separate plays continue one history.
 */
#include "garden/GardenWindowRig.h"

#include "support/PluginDriving.h"

namespace sprael::test
{
namespace
{
constexpr double sampleRate = 48000.0;
// 25 columns a second over 60 ticks a second come to about 0.417 columns per tick.
constexpr double columnsPerTick = sampleRate / 1920.0 * GardenWindowRig::tickMs / 1000.0; // the engine's 40 ms step
} // namespace

GardenWindowRig::GardenWindowRig()
{
    processor.prepareToPlay (sampleRate, 800);
    editor = std::make_unique<Editor> (processor);
}

GardenWindowRig::~GardenWindowRig()
{
    // A pour leaves the can held, so the drag is ended here while the editor still exists.
    if (garden().isDragging())
        garden().mouseUp (mouseAt (garden(), garden().getCanPos()));
}

void GardenWindowRig::setPlain (const char* id, float plainValue)
{
    test::setPlain (processor, id, plainValue);
}

void GardenWindowRig::addColumn (float momentaryLufs, float peak)
{
    processor.engine.appendHistory (peak, peak, momentaryLufs);
    ++columns;
}

void GardenWindowRig::tick (double stepMs)
{
    nowMs += stepMs;
    garden().tick (nowMs);
    editor->refreshStatus();
}

void GardenWindowRig::play (double seconds, float momentaryLufs, const std::function<float (int)>& peakOf)
{
    const auto ticks = juce::roundToInt (seconds * 1000.0 / tickMs);
    for (int i = 0; i < ticks; ++i)
    {
        // After three ticks the carry is about 1.25: one column is written and 0.25 stays for
        // later. The carry must outlive the call, since pour plays a single tick at a time and
        // would otherwise never reach a whole column.
        for (columnCarry += columnsPerTick; columnCarry >= 1.0; columnCarry -= 1.0)
            addColumn (momentaryLufs, peakOf (columns));
        tick (tickMs);
    }
}

void GardenWindowRig::idle (double seconds)
{
    const auto ticks = juce::roundToInt (seconds * 1000.0 / tickMs);
    for (int i = 0; i < ticks; ++i)
        tick (tickMs);
}

void GardenWindowRig::pour (int frames, int extraTicksPerFrame, float momentaryLufs, const std::function<float (int)>& peakOf)
{
    garden().mouseDown (mouseAt (garden(), garden().getCanPos()));
    for (int frame = 0; frame < frames; ++frame)
    {
        // The sweep goes from x = 120 to 893.5 in 120 frames, then jumps back to the left.
        const auto x = 120.0f + static_cast<float> (frame % 120) * 6.5f;
        garden().mouseDrag (mouseAt (garden(), { x, 60.0f }));
        for (int extra = 0; extra < extraTicksPerFrame; ++extra)
            tick (0.0);
        play (tickMs / 1000.0, momentaryLufs, peakOf);
    }
}

juce::Image GardenWindowRig::render (float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (scale * static_cast<float> (editor->getWidth())),
                       juce::roundToInt (scale * static_cast<float> (editor->getHeight())), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // A few pixels at the ground line's right end are not quite opaque; a black backing keeps
    // every pixel opaque, so the frame survives a round trip through a PNG file unchanged.
    g.fillAll (juce::Colours::black);
    g.addTransform (juce::AffineTransform::scale (scale));
    editor->paintEntireComponent (g, false);
    return image;
}
} // namespace sprael::test
