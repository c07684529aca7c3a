/*
 * Carries a finished file from its temporary name to its target and can undo that move.
 * openStream() writes through a checked stream whose shared verdict outlives it, commit() then
 * sets an existing target aside before moving the new file in, and the destructor or takeBack()
 * settles what becomes of the old one. commitTogether() builds on these so that a group of files
 * lands whole or is taken back.
 */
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
    // A fresh verdict for each stream, so an earlier stream's outcome cannot pass for this one's.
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

PendingFile::~PendingFile()
{
    // Once the run keeps the new file, what it replaced goes for good; if it could not be put
    // back, it stays where it was kept, rather than be lost.
    if (committed && replaced != juce::File())
        replaced.deleteFile();
}

bool PendingFile::commit (bool mayReplace)
{
    if (! file().existsAsFile() || target().isDirectory())
        return false;
    // exists() follows links, so a link whose destination is gone needs the second test.
    if (! mayReplace && (target().exists() || target().isSymbolicLink()))
        return false;
    if (target().existsAsFile())
    {
        // "song.wav" is kept as ".song.wav.replaced", or under a numbered name if that is taken.
        replaced = target().getSiblingFile ("." + target().getFileName() + ".replaced").getNonexistentSibling (false);
        if (! target().moveFileTo (replaced))
        {
            replaced = juce::File();
            return false;
        }
    }
    committed = file().moveFileTo (target());
    if (! committed && replaced != juce::File() && replaced.moveFileTo (target()))
        replaced = juce::File();
    return committed;
}

void PendingFile::takeBack()
{
    if (! committed)
        return;
    target().deleteFile();
    if (replaced != juce::File() && replaced.moveFileTo (target()))
        replaced = juce::File();
    // Cleared even if the old file could not be moved back, so that the destructor does not delete
    // it.
    committed = false;
}

juce::String commitTogether (const std::vector<PendingFile*>& files, bool mayReplace)
{
    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& target = files[i]->target();
        const bool appeared = ! mayReplace && (target.exists() || target.isSymbolicLink());
        if (! files[i]->commit (mayReplace))
        {
            // The file that failed has undone its own move: if the third of three fails, only the
            // first two are taken back.
            for (size_t done = 0; done < i; ++done)
                files[done]->takeBack();
            if (appeared)
                return target.getFullPathName() + " appeared while this run worked (add --force to overwrite)";
            return "cannot move the result to " + target.getFullPathName();
        }
    }
    return {};
}
} // namespace sprael::offline
