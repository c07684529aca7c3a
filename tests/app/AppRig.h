#pragma once

#include "app/AppSettings.h"
#include "app/AppView.h"
#include "app/Player.h"
#include "plugin/Processor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace sprael::test
{
/** The app's window and player without a sound card: the test pulls the device's blocks itself,
    at 48 kHz in blocks of 256, and keeps what it pulled. */
class AppRig
{
public:
    static constexpr double deviceRate = 48000.0;
    static constexpr int deviceBlock = 256;

    explicit AppRig (const juce::File& folder);
    ~AppRig();

    /** Opens the file as the window does and waits until it is ready (or refused). */
    void openAndWait (const juce::File& file);
    /** Pulls this many seconds of device blocks; returns them (stereo). */
    juce::AudioBuffer<float> pull (double seconds);
    /** Presses a key on the window, as the user would. */
    bool press (const juce::KeyPress& key) { return view->keyPressed (key); }
    /** Waits for the export under way to end and takes its outcome into the view. */
    void waitForExport();

    juce::File folder;
    app::AppSettings settings;
    Processor processor;
    app::Player player { processor };
    std::unique_ptr<app::AppView> view;
};

/** The processor's output over a song as the app plays it from its start after opening it: one
    pass to listen in the app's blocks, then the song again from its first sample, in a fresh
    processor driven by hand. */
juce::AudioBuffer<float> playedAfterListening (const juce::AudioBuffer<float>& song, double rate, float waterPercent,
                                               int seed, float sunPercent, juce::int64 length);
} // namespace sprael::test
