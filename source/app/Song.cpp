/*
 * Builds a song from an audio file and sets up the loudness lanes that other code fills in later.
 * read() opens the file, copies its samples piece by piece and hands the buffer to the
 * constructor, which derives the lane count from it. Failure at any stage returns null with the
 * reason in error.
 */
#include "app/Song.h"

#include "offline/cli/InputCheck.h"

#include <cmath>

namespace sprael::app
{
// The initialisers depend on member order: the lane count reads the moved-in samples, and both
// arrays are sized by it. At 48 kHz, 12000 samples over 4800 per entry gives 2.5, rounded up to 3;
// an empty song still gets one entry.
Song::Song (juce::File sourceFile, juce::AudioBuffer<float>&& audio, double sampleRate)
    : source (std::move (sourceFile)), samples (std::move (audio)), rate (sampleRate),
      lanes (std::max (1, static_cast<int> (std::ceil (static_cast<double> (samples.getNumSamples()) / (laneStepSeconds * sampleRate))))),
      inLane (new std::atomic<float>[static_cast<size_t> (lanes)]), outLane (new std::atomic<float>[static_cast<size_t> (lanes)])
{
    for (int i = 0; i < lanes; ++i)
    {
        setIn (i, -200.0f);
        setOut (i, -200.0f);
    }
}

int Song::laneIndexAt (juce::int64 position) const noexcept
{
    const auto index = static_cast<juce::int64> (static_cast<double> (position) / (laneStepSeconds * rate));
    // One second at 48 kHz has entries 0 to 9, but its end position, 48000, computes to 10; the
    // clamp brings it back to 9.
    return static_cast<int> (juce::jlimit<juce::int64> (0, lanes - 1, index));
}

std::unique_ptr<Song> Song::read (const juce::File& file, juce::String& error, const std::function<void (double)>& progress)
{
    offline::OpenedInput opened;
    error = offline::openInput (file, opened);
    if (error.isNotEmpty())
        return nullptr;
    auto& reader = *opened.reader;
    const auto length = static_cast<int> (reader.lengthInSamples);
    juce::AudioBuffer<float> samples (static_cast<int> (reader.numChannels), length);

    // In pieces, so the window can show how far the reading has come.
    const int piece = static_cast<int> (reader.sampleRate) * 10;
    // The last piece is whatever remains: 25 seconds are read as 10, 10 and 5, reporting 0.4, 0.8
    // and 1. An empty file skips the loop and reports nothing.
    for (int start = 0; start < length; start += piece)
    {
        const int count = std::min (piece, length - start);
        if (! reader.read (&samples, start, count, start, true, true))
        {
            error = offline::readingFault (reader, "cannot be read to its end");
            return nullptr;
        }
        if (progress)
            progress (static_cast<double> (start + count) / length);
    }
    // Asked again after the loop, since a fault may be known even when each read returned true.
    if (const auto fault = offline::readingFault (reader, {}); fault.isNotEmpty())
    {
        error = fault;
        return nullptr;
    }
    return std::make_unique<Song> (file, std::move (samples), reader.sampleRate);
}
} // namespace sprael::app
