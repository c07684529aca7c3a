// The cost of one frame of the window with a busy garden: 200 columns of flowering plants and
// 500 drops in the air, painted by the software renderer into a 1100 x 720 image; and the cost of
// the timer's step that moves it.
#include "editor/Editor.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 800; // one 60 Hz frame of audio
constexpr double frameMs = 1000.0 * blockSize / sampleRate;

/** A processor, its window and a 60 Hz clock, brought into a busy state by real input. */
class BusyGarden
{
public:
    BusyGarden()
    {
        processor.prepareToPlay (sampleRate, blockSize);
        editor = std::make_unique<sprael::Editor> (processor);
        grow();
        pour();
    }

    ~BusyGarden()
    {
        auto& garden = editor->getGarden();
        garden.mouseUp (mouseAt (garden.getCanPos()));
    }

    BusyGarden (const BusyGarden&) = delete;
    BusyGarden& operator= (const BusyGarden&) = delete;

    sprael::Editor& window() { return *editor; }

    /** One frame of the window's timer with the can still pouring and a column of the history
        arriving, as at 25 columns a second it does in most frames. */
    void nextFrame()
    {
        processor.engine.appendHistory (0.6f, 0.6f, -14.0f);
        nowMs += frameMs;
        editor->getGarden().tick (nowMs);
    }

private:
    /** Nine seconds of a tone with sharp clicks that sits on the Streaming seed: tall plants in
        every column, and every column flowers. */
    void grow()
    {
        for (int frame = 0; frame < 540; ++frame)
        {
            playFrame();
            tick (frameMs);
        }
    }

    /** The can sweeps over the garden. Ticks at the same instant add a drop each without moving
        anything, which fills the air with the garden's 500 drops spread over the whole strip. */
    void pour()
    {
        auto& garden = editor->getGarden();
        garden.mouseDown (mouseAt (garden.getCanPos()));
        for (int frame = 0; frame < 240; ++frame)
        {
            const auto x = 120.0f + static_cast<float> (frame % 120) * 6.5f;
            garden.mouseDrag (mouseAt ({ x, 60.0f }));
            for (int extra = 0; extra < 12; ++extra)
                tick (0.0);
            playFrame();
            tick (frameMs);
        }
    }

    void playFrame()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = sample++;
            const auto t = static_cast<double> (n) / sampleRate;
            const auto click = n % 480 == 0 ? 0.65f : 0.0f; // every 10 ms: high peaks, little loudness
            const auto value = 0.19f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)) + click;
            block.setSample (0, i, value);
            block.setSample (1, i, value);
        }
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    }

    void tick (double stepMs)
    {
        nowMs += stepMs;
        editor->getGarden().tick (nowMs);
        editor->refreshStatus();
    }

    juce::MouseEvent mouseAt (juce::Point<float> position)
    {
        auto& garden = editor->getGarden();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &garden, &garden, now, position, now, 1, false);
    }

    sprael::Processor processor;
    std::unique_ptr<sprael::Editor> editor;
    double nowMs = 1000.0;
    std::int64_t sample = 0;
};

void GardenPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BusyGarden busy;
    const auto& garden = busy.window().getGarden();

    juce::Image frame (juce::Image::ARGB, 1100, 720, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        busy.window().paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }

    int drops = 0;
    for (const auto& p : garden.model().getParticles())
        drops += p.kind == sprael::Particle::Kind::drop ? 1 : 0;
    state.counters["columns"] = static_cast<double> (std::min<std::int64_t> (garden.model().getNewestColumn() + 1, 200));
    state.counters["particles"] = drops;
    state.counters["ripeness"] = garden.model().getRipeness();
    state.counters["loudness"] = garden.model().getLoudness();
    state.counters["plant"] = garden.model().getPlantHeight (garden.model().getNewestColumn() - 20);
}
BENCHMARK (GardenPaint)->Unit (benchmark::kMillisecond)->Iterations (300);

void GardenTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BusyGarden busy;
    for (auto _ : state)
        busy.nextFrame();
    state.counters["particles"] = busy.window().getGarden().model().getParticles().size();
}
BENCHMARK (GardenTick)->Unit (benchmark::kMicrosecond)->Iterations (3000);
} // namespace
