#pragma once

#include "support/PluginDriving.h"

#include "garden/GardenView.h"
#include "plugin/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sprael::test
{
/** A prepared processor playing into a garden of the editor's size, driven by a 60 Hz clock:
    every tick processes one 800-sample block at 48 kHz, as the host would between two frames.
    For what needs the window (the can, the readouts, what the view feeds the model); the model
    alone is driven without a processor. */
class GardenRig
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 800;
    static constexpr double tickMs = 1000.0 * blockSize / sampleRate;

    GardenRig();

    GardenView& garden() { return *view; }
    void setPlain (const char* id, float plainValue);
    float plain (const char* id) const;

    /** A stereo 1 kHz sine of the given peak amplitude for about `seconds`, one tick per block. */
    void playSine (float amplitude, double seconds);
    /** Audio reaches the engine while the garden does not tick (e.g. a stalled window). */
    void feedSine (float amplitude, int samples);
    /** The host stopped: the clock runs, no audio arrives. */
    void idle (double seconds);
    /** One tick a given number of milliseconds after the previous one, without audio. */
    void tickAfter (double milliseconds);

    /** Peak amplitude of the test sine whose output momentary loudness is `lufs` (Water 0). */
    static float amplitudeFor (double lufs);

    Processor processor;
    std::unique_ptr<GardenView> view;
    double nowMs = 1000.0;

private:
    void processSineBlock (float amplitude, int samples = blockSize);
    double phase = 0.0;
};

/** Counts what a parameter tells its listeners about gestures and values. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    GestureCounter (const GestureCounter&) = delete;
    GestureCounter& operator= (const GestureCounter&) = delete;

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0;
    int ends = 0;
    int changes = 0;
};

/** The view painted into an image of its size. */
juce::Image paintGarden (GardenView& view);
} // namespace sprael::test
