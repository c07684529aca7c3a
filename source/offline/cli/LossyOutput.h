#pragma once

#include "offline/cli/PendingFile.h"
#include "offline/delivery/LossyCodec.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace sprael::offline
{
/** A lossy file of the master (MP3, AAC, Opus or Vorbis, by its name's extension). It is encoded
    whole once the master is final: the codec check encodes it as it measures it (CodecCheck keeps
    the file), and these bytes are what is written, under a temporary name. */
class LossyOutput
{
public:
    /** `target` names a lossy format (LossyCodec::formatForFile); bitrateKbps 0 takes its default. */
    LossyOutput (const juce::File& target, int bitrateKbps);

    const LossyCodec& codec() const { return lossyCodec; }

    /** Writes the encoded file under its temporary name; returns the error, if any. */
    juce::String write (const std::vector<std::uint8_t>& bytes);

    PendingFile pending;

private:
    LossyCodec lossyCodec;
};
} // namespace sprael::offline
