#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace sprael::offline
{
/** A stream to a file that notes every write that does not reach the file. The framework's audio
    writers own and delete their stream and ignore how their last writes went, and a file stream's
    buffered bytes fail only when flushed, unreported: so the verdict is kept apart from the stream
    and, when the stream goes, the file must be as long as the furthest byte written to it. */
class CheckedStream : public juce::OutputStream
{
public:
    /** What became of the writes; shared with whoever checks the file after the stream is gone. */
    struct Verdict
    {
        bool failed = false;
    };

    CheckedStream (std::unique_ptr<juce::OutputStream> destination, const juce::File& file, std::shared_ptr<Verdict> verdict);
    ~CheckedStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    void check (bool ok) { verdict->failed = verdict->failed || ! ok; }
    void checkStatus();

    std::unique_ptr<juce::OutputStream> destination;
    juce::File file;
    std::shared_ptr<Verdict> verdict;
    juce::int64 end = 0; // one past the furthest byte written
};
} // namespace sprael::offline
