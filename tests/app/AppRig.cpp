/*
 * Drives the app's view and player by hand, with no device thread. A file goes in through the
 * view, which is polled until its loader is idle; audio then comes out by calling the player's
 * device callback directly. playedAfterListening works out the expected output apart from the app,
 * with a Processor of its own, so that tests can compare the two.
 */
#include "app/AppRig.h"

#include "plugin/ParameterIds.h"
#include "support/PluginDriving.h"

#include <thread>

namespace sprael::test
{
AppRig::AppRig (const juce::File& where) : folder (where), settings (where.getChildFile ("settings.xml"))
{
    view = std::make_unique<app::AppView> (processor, player, nullptr, settings);
    view->showReports = false;
    player.prepareForDevice (deviceBlock, deviceRate);
}

// The view was built on the processor, the player and the settings, so it goes before them.
AppRig::~AppRig() { view.reset(); }

void AppRig::openAndWait (const juce::File& file)
{
    view->open (file);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Gives up after 60 s without failing, so the caller has to check what is open.
    while (view->getLoader().stage() != app::SongLoader::Stage::idle && juce::Time::getMillisecondCounterHiRes() - start < 60000.0)
    {
        view->poll();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // The loader may turn idle after the loop's last poll, or before its first; this poll covers
    // both.
    view->poll();
}

juce::AudioBuffer<float> AppRig::pull (double seconds)
{
    // Rounds up to whole blocks, so the result can be longer than asked: 1 s is 187.5 blocks,
    // which gives 188 and 48128 samples.
    const int blocks = static_cast<int> (std::ceil (seconds * deviceRate / deviceBlock));
    juce::AudioBuffer<float> pulled (2, blocks * deviceBlock);
    for (int b = 0; b < blocks; ++b)
    {
        std::array<float*, 2> outputs { pulled.getWritePointer (0, b * deviceBlock), pulled.getWritePointer (1, b * deviceBlock) };
        player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), 2, deviceBlock, {});
    }
    return pulled;
}

void AppRig::waitForExport()
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (view->getExporter().busy() && juce::Time::getMillisecondCounterHiRes() - start < 120000.0)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    view->poll();
}

juce::AudioBuffer<float> playedAfterListening (const juce::AudioBuffer<float>& song, double rate, float waterPercent, int seed,
                                               float sunPercent, juce::int64 length)
{
    constexpr int block = app::Player::renderBlock;
    Processor reference;
    setPlain (reference, ids::water, waterPercent);
    setPlain (reference, ids::seed, static_cast<float> (seed));
    setPlain (reference, ids::sun, sunPercent);
    reference.prepareToPlay (rate, block);
    reference.requestNewTrack();

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> piece (song.getNumChannels(), block);
    // Feeds the song from its first sample in whole blocks, with silence after its end. With
    // blocks of 256, a song of 600 samples puts 88 samples and 168 zeros in the third.
    const auto pass = [&] (juce::AudioBuffer<float>* keep, juce::int64 samples) {
        for (juce::int64 position = 0; position < samples; position += block)
        {
            piece.clear();
            const auto count = static_cast<int> (std::clamp<juce::int64> (song.getNumSamples() - position, 0, block));
            for (int c = 0; c < song.getNumChannels(); ++c)
                if (count > 0)
                    piece.copyFrom (c, 0, song, c, static_cast<int> (position), count);
            reference.processBlock (piece, midi);
            if (keep != nullptr)
                for (int c = 0; c < song.getNumChannels(); ++c)
                    keep->copyFrom (c, static_cast<int> (position), piece, c, 0,
                                    static_cast<int> (std::min<juce::int64> (block, keep->getNumSamples() - position)));
        }
    };
    // The processor isn't reset between the passes, so the second starts with what the first
    // taught it.
    pass (nullptr, song.getNumSamples());
    juce::AudioBuffer<float> played (song.getNumChannels(), static_cast<int> (length));
    pass (&played, length);
    return played;
}
} // namespace sprael::test
