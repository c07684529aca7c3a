#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sprael::offline
{
/** A file written beside its target under a hidden temporary name, moved into place only by
    commit(): an interrupted or failed run never leaves a half-written file under the final name,
    and a temporary file that is not committed goes away with this object. */
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target);

    const juce::File& file() const { return temporary.getFile(); }
    const juce::File& target() const { return temporary.getTargetFile(); }

    /** Writes the temporary file in one go; false if it cannot be opened or written whole. */
    template <typename Write>
    bool writeWith (Write&& write)
    {
        juce::FileOutputStream stream (file());
        if (! stream.openedOk() || ! write (stream))
            return false;
        stream.flush();
        return stream.getStatus().wasOk();
    }

    /** Moves the finished file into place (checked first: the framework asserts on a missing one). */
    bool commit();

private:
    juce::TemporaryFile temporary;
};

/** Moves files into place together: if one cannot be moved, the others are taken back. Returns
    the error, if any. */
juce::String commitTogether (const std::vector<PendingFile*>& files);
} // namespace sprael::offline
