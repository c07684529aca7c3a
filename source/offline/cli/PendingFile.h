#pragma once

#include "offline/cli/CheckedStream.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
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

    /** Starts the temporary file afresh; empty if it cannot be created. Every write through the
        stream is checked: once the stream is gone, writtenWhole() tells whether all arrived. */
    std::unique_ptr<juce::OutputStream> openStream();

    /** Whether everything written through the last stream (now gone) reached the file. */
    bool writtenWhole() const { return verdict != nullptr && ! verdict->failed; }

    /** Writes the temporary file in one go; false if it cannot be opened or written whole. */
    template <typename Write>
    bool writeWith (Write&& write)
    {
        {
            const auto stream = openStream();
            if (stream == nullptr || ! write (*stream))
                return false;
            stream->flush();
        }
        return writtenWhole();
    }

    /** Moves the finished file into place (checked first: the framework asserts on a missing one).
        A file it replaces (--force) is kept aside until this object goes, so takeBack() can
        return it. Without mayReplace, a file that appeared at the target while the run worked
        (another run's, say) is left alone and this fails. */
    bool commit (bool mayReplace = true);

    /** Undoes commit(): the new file goes and the one it replaced, if any, is back in place. */
    void takeBack();

    ~PendingFile();

    /** What the temporary files are written through: the file itself, or in tests a stream that
        fails as a full disk does. Set it before any file is written. */
    using StreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;
    static void openStreamsWith (StreamOpener opener);

private:
    juce::TemporaryFile temporary;
    std::shared_ptr<CheckedStream::Verdict> verdict;
    juce::File replaced; // what was at the target before commit(), kept aside
    bool committed = false;
};

/** Moves files into place together: if one cannot be moved, the others are taken back (and what
    they replaced is back in place). Returns the error, if any. */
juce::String commitTogether (const std::vector<PendingFile*>& files, bool mayReplace);
} // namespace sprael::offline
