/*
 * Passes stream calls on to the wrapped destination and records failures in a shared verdict,
 * which outlives the stream. Once failed is set, nothing here clears it.
 */
#include "offline/cli/CheckedStream.h"

namespace sprael::offline
{
CheckedStream::CheckedStream (std::unique_ptr<juce::OutputStream> destinationStream, const juce::File& writtenFile,
                              std::shared_ptr<Verdict> sharedVerdict)
    : destination (std::move (destinationStream)), file (writtenFile), verdict (std::move (sharedVerdict))
{
}

CheckedStream::~CheckedStream()
{
    // Closing writes what is still buffered, and says nothing if that fails: the file's length
    // tells.
    checkStatus();
    // The destination must be closed before the size is read, or bytes still buffered would be
    // missing from it.
    destination.reset();
    check (file.getSize() == end);
}

void CheckedStream::flush()
{
    destination->flush();
    checkStatus();
}

bool CheckedStream::setPosition (juce::int64 newPosition)
{
    const bool ok = destination->setPosition (newPosition);
    check (ok);
    return ok;
}

juce::int64 CheckedStream::getPosition()
{
    return destination->getPosition();
}

bool CheckedStream::write (const void* data, size_t numBytes)
{
    const bool ok = destination->write (data, numBytes);
    check (ok);
    // A writer may go back to fill in its header: after 1000 bytes, writing 4 bytes at position 4
    // leaves the position at 8, and end stays 1000.
    if (ok)
        end = std::max (end, destination->getPosition());
    return ok;
}

void CheckedStream::checkStatus()
{
    if (auto* fileStream = dynamic_cast<juce::FileOutputStream*> (destination.get()))
        check (fileStream->getStatus().wasOk());
}
} // namespace sprael::offline
