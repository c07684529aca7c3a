#include "offline/cli/PendingFile.h"

namespace sprael::offline
{
namespace
{
PendingFile::StreamOpener& streamOpener()
{
    static PendingFile::StreamOpener opener;
    return opener;
}
} // namespace

PendingFile::PendingFile (const juce::File& target) : temporary (target, juce::TemporaryFile::useHiddenFile)
{
}

std::unique_ptr<juce::OutputStream> PendingFile::openStream()
{
    verdict = std::make_shared<CheckedStream::Verdict>();
    verdict->failed = true; // until a stream is open and gone
    file().deleteFile(); // a file stream would append to what is there
    std::unique_ptr<juce::OutputStream> destination;
    if (streamOpener())
        destination = streamOpener() (file());
    else if (auto stream = std::make_unique<juce::FileOutputStream> (file()); stream->openedOk())
        destination = std::move (stream);
    if (destination == nullptr)
        return nullptr;
    verdict->failed = false;
    return std::make_unique<CheckedStream> (std::move (destination), file(), verdict);
}

void PendingFile::openStreamsWith (StreamOpener opener)
{
    streamOpener() = std::move (opener);
}

bool PendingFile::commit()
{
    return temporary.getFile().existsAsFile() && temporary.overwriteTargetFileWithTemporary();
}

juce::String commitTogether (const std::vector<PendingFile*>& files)
{
    for (size_t i = 0; i < files.size(); ++i)
        if (! files[i]->commit())
        {
            for (size_t done = 0; done < i; ++done)
                files[done]->target().deleteFile();
            return "cannot move the result to " + files[i]->target().getFullPathName();
        }
    return {};
}
} // namespace sprael::offline
