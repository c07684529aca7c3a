#pragma once

#include "app/Song.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <memory>

namespace sprael
{
class Processor;
}

namespace sprael::app
{
/** Plays the song through the processor to the sound card: play and pause, seeking and the loop,
    each with a short fade so nothing clicks. The processor runs at the song's rate in blocks of
    renderBlock samples, whatever the device asks for; its output is converted to the device's
    rate when that differs.

    The transport calls and attach/detach run on the message thread; the device callback never
    allocates, locks or waits. */
class Player : public juce::AudioIODeviceCallback
{
public:
    /** The processor's block size, in playback and in the listening pass alike. */
    static constexpr int renderBlock = 512;
    /** How long a fade out or in lasts at a pause, a seek or the loop's turn. */
    static constexpr double fadeSeconds = 0.01;
    /** The device's rate may differ from the song's by this factor at most. */
    static constexpr double maximumRateRatio = 8.0;
    static constexpr int maximumOutputChannels = 2;

    explicit Player (Processor& processorToPlay);
    ~Player() override;

    /** Lets go of the song: fades out if it is playing, and returns once the device callback no
        longer touches the song or the processor. */
    void detach();
    /** Plays this song from now on (stopped, at its start); the processor must be prepared for
        it in renderBlock blocks. */
    void attach (std::shared_ptr<const Song> song);
    const std::shared_ptr<const Song>& currentSong() const noexcept { return song; }

    void setPlaying (bool shouldPlay) noexcept;
    /** Whether the transport is running (it stops by itself at the song's end without the loop). */
    bool isPlaying() const noexcept { return playing.load(); }
    void setLooping (bool shouldLoop) noexcept { looping.store (shouldLoop); }
    bool isLooping() const noexcept { return looping.load(); }
    /** Moves the play position, fading out before and in after. */
    void seek (double seconds) noexcept;
    /** Where the song is heard now, seconds. */
    double positionSeconds() const noexcept;
    /** Whether anything but silence reaches the device (false once a pause has faded out). */
    bool isSounding() const noexcept { return sounding.load(); }

    /** The device's rate while it runs, 0 otherwise. */
    double deviceRate() const noexcept { return outputRate.load(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Sizes the buffers for a device of this block size and rate, as the device's start does;
        for driving the player without a device. */
    void prepareForDevice (int maximumBlockSize, double rate);

private:
    void renderNext() noexcept;
    void applyTransport (int length) noexcept;
    void beginJump (juce::int64 target) noexcept;
    void compactStaging() noexcept;
    void produce (float* const* outputs, int numOutputs, int numSamples) noexcept;

    Processor& processor;
    std::shared_ptr<const Song> song; // kept alive here; the callback reads `live`
    std::atomic<const Song*> live { nullptr };
    std::atomic<bool> inCallback { false };

    // Requests from the message thread
    std::atomic<bool> playing { false };
    std::atomic<bool> looping { false };
    std::atomic<juce::int64> seekRequest { -1 };
    // Published for the message thread
    std::atomic<juce::int64> heardPosition { 0 };
    std::atomic<bool> sounding { false };
    std::atomic<double> outputRate { 0.0 };
    std::atomic<bool> deviceRunning { false };

    // Owned by the callback (or whoever drives it while no device runs)
    juce::AudioBuffer<float> block; // one render block
    juce::AudioBuffer<float> staging; // rendered output at the song's rate, not yet played
    int stagedStart = 0, stagedEnd = 0;
    juce::MidiBuffer midi;
    std::array<juce::WindowedSincInterpolator, maximumOutputChannels> interpolators;
    const Song* current = nullptr;
    juce::int64 readPosition = 0; // the next input sample the processor takes
    float gain = 0.0f; // the fade applied to the processor's output
    float fadeStep = 1.0f;
    juce::int64 jumpTarget = -1; // a seek or the loop's turn waiting for the fade out
    int holdSamples = 0; // silence while the processor's latency still holds the old place
    bool rendering = false; // whether the processor is playing (false once a pause has faded)
    bool holdOnStart = true; // the processor holds another place than readPosition

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Player)
};
} // namespace sprael::app
