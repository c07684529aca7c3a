#pragma once

#include "editor/Editor.h"
#include "plugin/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sprael::test
{
/** The plug-in window over a processor whose level history is written by the test instead of
    by the engine, so what the garden shows depends only on the garden's own code. A 60 Hz clock
    ticks the garden and refreshes the readouts, as the editor's timer would. */
class GardenWindowRig
{
public:
    static constexpr double tickMs = 1000.0 / 60.0;

    GardenWindowRig();
    ~GardenWindowRig();

    GardenWindowRig (const GardenWindowRig&) = delete;
    GardenWindowRig& operator= (const GardenWindowRig&) = delete;

    Editor& window() { return *editor; }
    GardenView& garden() { return editor->getGarden(); }
    void setPlain (const char* id, float plainValue);

    /** Plays `seconds` of music at the engine's history rate: column k peaks at peakOf (k) and
        sits at `momentaryLufs`. */
    void play (double seconds, float momentaryLufs, const std::function<float (int)>& peakOf);
    /** The host stopped: the clock runs, no history arrives. */
    void idle (double seconds);
    /** Grabs the can and sweeps it over the garden for `frames` frames while the music plays,
        with extra ticks at the same instant that add drops without moving anything. */
    void pour (int frames, int extraTicksPerFrame, float momentaryLufs, const std::function<float (int)>& peakOf);

    /** The whole window painted by the software renderer, enlarged by `scale`. */
    juce::Image render (float scale = 1.0f);

private:
    void addColumn (float momentaryLufs, float peak);
    void tick (double stepMs);

    Processor processor;
    std::unique_ptr<Editor> editor;
    double nowMs = 1000.0;
    double columnCarry = 0.0;
    int columns = 0;
};
} // namespace sprael::test
