#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace sprael::app
{
/** A song in memory, as the app plays it: its samples at the file's own rate, and its short-term
    loudness along its length (in and out) for the position bar. */
class Song
{
public:
    /** The loudness lanes hold one value per this many seconds. */
    static constexpr double laneStepSeconds = 0.1;

    Song (juce::File source, juce::AudioBuffer<float>&& samples, double sampleRate);

    const juce::File& file() const noexcept { return source; }
    const juce::AudioBuffer<float>& audio() const noexcept { return samples; }
    double sampleRate() const noexcept { return rate; }
    int numChannels() const noexcept { return samples.getNumChannels(); }
    juce::int64 length() const noexcept { return samples.getNumSamples(); }
    double seconds() const noexcept { return static_cast<double> (length()) / rate; }

    int laneLength() const noexcept { return lanes; }
    /** The lane entry at a sample position, clamped to the lane. */
    int laneIndexAt (juce::int64 position) const noexcept;
    /** Short-term loudness at lane entry i, LUFS (-200 none): the input's is measured while the
        song is listened to; the output's is what was last heard there (any thread). */
    float inAt (int i) const noexcept { return inLane[static_cast<size_t> (i)].load (std::memory_order_relaxed); }
    float outAt (int i) const noexcept { return outLane[static_cast<size_t> (i)].load (std::memory_order_relaxed); }
    void setIn (int i, float lufs) const noexcept { inLane[static_cast<size_t> (i)].store (lufs, std::memory_order_relaxed); }
    void setOut (int i, float lufs) const noexcept { outLane[static_cast<size_t> (i)].store (lufs, std::memory_order_relaxed); }

    /** Reads the whole file as sprael-master opens it: one line on why it cannot be, or the song.
        progress receives 0..1 as the samples arrive. */
    static std::unique_ptr<Song> read (const juce::File& file, juce::String& error, const std::function<void (double)>& progress = {});

private:
    juce::File source;
    juce::AudioBuffer<float> samples;
    double rate;
    int lanes;
    std::unique_ptr<std::atomic<float>[]> inLane;
    std::unique_ptr<std::atomic<float>[]> outLane;
};
} // namespace sprael::app
