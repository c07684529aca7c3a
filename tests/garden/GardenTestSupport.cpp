/*
 * Drives a prepared processor and a garden view from one simulated clock, so a test decides when
 * audio arrives and when a frame passes. Playing interleaves the two, a block first and then the
 * tick that follows it; feeding advances only the audio, idling only the clock. The sine's phase
 * and the clock value carry over between calls, so a sequence of calls forms one continuous run.
 */
#include "garden/GardenTestSupport.h"

#include "plugin/ParameterIds.h"

#include <cmath>

namespace sprael::test
{
GardenRig::GardenRig()
{
    processor.prepareToPlay (sampleRate, blockSize);
    view = std::make_unique<GardenView> (processor);
    view->setBounds (0, 0, 1072, 470);
}

void GardenRig::setPlain (const char* id, float plainValue)
{
    test::setPlain (processor, id, plainValue);
}

float GardenRig::plain (const char* id) const
{
    return processor.apvts.getRawParameterValue (id)->load();
}

void GardenRig::processSineBlock (float amplitude, int samples)
{
    juce::AudioBuffer<float> block (2, samples);
    // One period is 48 samples, so an 800-sample block ends two thirds of the way through one. The
    // phase is kept between calls because restarting it would put a jump at the block boundary.
    const auto step = juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;
    for (int i = 0; i < samples; ++i)
    {
        const auto sample = amplitude * static_cast<float> (std::sin (phase));
        block.setSample (0, i, sample);
        block.setSample (1, i, sample);
        phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
    }
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

void GardenRig::playSine (float amplitude, double seconds)
{
    const auto ticks = juce::roundToInt (seconds * 1000.0 / tickMs);
    for (int i = 0; i < ticks; ++i)
    {
        processSineBlock (amplitude);
        nowMs += tickMs;
        view->tick (nowMs);
    }
}

void GardenRig::feedSine (float amplitude, int samples)
{
    // The last block is cut to the remainder: 5760 samples run as seven blocks of 800 and one of
    // 160.
    for (int done = 0; done < samples; done += blockSize)
        processSineBlock (amplitude, std::min (blockSize, samples - done));
}

void GardenRig::idle (double seconds)
{
    const auto ticks = juce::roundToInt (seconds * 1000.0 / tickMs);
    for (int i = 0; i < ticks; ++i)
        tickAfter (tickMs);
}

void GardenRig::tickAfter (double milliseconds)
{
    nowMs += milliseconds;
    view->tick (nowMs);
}

float GardenRig::amplitudeFor (double lufs)
{
    // Measured once through a processor of its own: the chain is linear at Water 0, so the
    // loudness of the sine scales with its amplitude.
    static const double reference = [] {
        GardenRig rig;
        rig.playSine (0.1f, 2.0);
        dsp::Engine::LevelHistory history;
        rig.processor.copyHistory (history);
        return static_cast<double> (history.outMomentary[static_cast<size_t> (history.newest)]);
    }();
    // A target 20 above the reference gives ten times 0.1, an amplitude of 1.0.
    return 0.1f * static_cast<float> (std::pow (10.0, (lufs - reference) / 20.0));
}

juce::Image paintGarden (GardenView& view)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    view.paint (g);
    return image;
}
} // namespace sprael::test
