#include "offline/cli/PendingFile.h"

namespace sprael::offline
{
PendingFile::PendingFile (const juce::File& target) : temporary (target, juce::TemporaryFile::useHiddenFile)
{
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
