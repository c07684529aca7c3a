/*
 * Pairs a pending file with the codec its name implies, and writes bytes encoded elsewhere into
 * it.
 */
#include "offline/cli/LossyOutput.h"

namespace sprael::offline
{
LossyOutput::LossyOutput (const juce::File& target, int bitrateKbps)
    : pending (target), lossyCodec (LossyCodec::formatForFile (target).value_or (LossyCodec::Format::mp3), bitrateKbps)
{
}

juce::String LossyOutput::write (const std::vector<std::uint8_t>& bytes)
{
    // Empty bytes count as a failure and leave the pending file untouched.
    const bool written = ! bytes.empty() && pending.writeWith ([&bytes] (juce::OutputStream& stream) {
        return stream.write (bytes.data(), bytes.size());
    });
    return written ? juce::String() : "cannot write " + pending.target().getFullPathName() + " (disk full?)";
}
} // namespace sprael::offline
