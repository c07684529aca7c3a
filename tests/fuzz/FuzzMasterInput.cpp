// Fuzzes sprael-master's file-reading path: the bytes become an input file (WAV, AIFF or FLAC by
// the first byte) that the command opens, checks, reads and masters.
#include "offline/MasterCommand.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::TemporaryFile folder;
    static const bool created = folder.getFile().createDirectory().wasOk();
    if (! created || size < 1)
        return 0;

    const char* extensions[] = { ".wav", ".aiff", ".flac" };
    const auto input = folder.getFile().getChildFile (juce::String ("in") + extensions[data[0] % 3]);
    const auto output = folder.getFile().getChildFile ("out.wav");
    input.replaceWithData (data + 1, size - 1);

    std::ostringstream out, err;
    const int status = sprael::offline::MasterCommand::run ({ input.getFullPathName(), "-o", output.getFullPathName(), "--force" },
                                                            out, err, false);
    // A refusal is one line, and leaves nothing behind.
    if (status != 0 && (err.str().rfind ("sprael-master: ", 0) != 0 || output.exists()))
        __builtin_trap();

    input.deleteFile();
    output.deleteFile();
    return 0;
}
