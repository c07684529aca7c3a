#pragma once

#include "app/Song.h"

#include <functional>

namespace sprael
{
class Processor;
}

namespace sprael::app
{
/** The listening pass: the processor plays the whole song once, offline and as fast as it can,
    in the blocks playback uses. Afterwards it holds what the plug-in holds after a full play in
    a DAW (the learned loudness, the meters, the level history), and the song's lanes hold the
    short-term loudness in and out along it. */
class Listening
{
public:
    /** The processor must be free of any other user while this runs. progress gets 0..1. */
    static void run (Processor& processor, const Song& song, int blockSize, const std::function<void (double)>& progress = {});

    /** Prepares the processor for the song: its channels, its rate and the block size. */
    static void prepare (Processor& processor, const Song& song, int blockSize);

    /** Copies the song's samples from `position` into the block, silence past its end. */
    static void fillBlock (const Song& song, juce::int64 position, juce::AudioBuffer<float>& block) noexcept;
};
} // namespace sprael::app
