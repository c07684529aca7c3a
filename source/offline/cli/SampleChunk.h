#pragma once

#include <juce_core/juce_core.h>

namespace sprael::offline
{
/** Where an uncompressed WAV's or AIFF's samples start, found by walking its chunks from the
    file's start and checking each on the way: the framework's readers step over a chunk whose
    odd length lacks its pad byte, or find no samples at all, and then read other bytes (a text
    chunk, the header) as audio. */
struct SampleChunk
{
    juce::int64 start = 0; // the first sample's byte
    bool aifc = false; // an AIFF's form is AIFF-C
    int bits = 0; // the sample size its format chunk gives
    juce::int64 promisedFrames = -1; // an AIFF's COMM frame count (WAV: -1, its data size says it)
    juce::int64 chunkBytes = -1; // an AIFF's sample bytes as its SSND chunk's size gives them

    /** Walks the chunks of a WAV (RIFF or RF64) or an AIFF; returns what is wrong with them, as
        the end of a line naming the file ("holds no audio (it has no data chunk)"), or nothing. */
    static juce::String find (juce::InputStream& stream, bool aiff, SampleChunk& found);
};
} // namespace sprael::offline
