#pragma once

#include <juce_core/juce_core.h>

namespace sprael::offline
{
/** What an audio file is: its container and the form of its samples. */
struct FileFormat
{
    enum class Container
    {
        wav,
        aiff,
        aifc, // AIFF-C: AIFF with a compression type, the only AIFF that holds float
        flac
    };

    Container container = Container::wav;
    int bits = 24; // 8, 16, 24 or 32 (FLAC also reads other depths)
    bool floating = false; // 32-bit float

    bool operator== (const FileFormat&) const = default;

    /** "24-bit WAV", "32-bit float AIFF-C". */
    juce::String describe() const
    {
        static const char* const names[] = { "WAV", "AIFF", "AIFF-C", "FLAC" };
        return juce::String (bits) + "-bit " + (floating ? "float " : "") + names[static_cast<int> (container)];
    }
};
} // namespace sprael::offline
