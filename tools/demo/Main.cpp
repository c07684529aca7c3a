// sprael-demo OUT.wav [--seconds S] [--rate HZ]: writes the deterministic demo track.
#include "offline/DemoTrack.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <memory>

// Options may come in any order around the one file name. Exit code 2 means the arguments were
// unusable, 1 that the file could not be written, 0 success.
int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    constexpr auto usage = "usage: sprael-demo OUT.wav [--seconds S] [--rate HZ]\n";
    double seconds = 30.0;
    double sampleRate = 48000.0;
    juce::File output;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--help" || args[i] == "-h")
        {
            std::cout << usage;
            return 0;
        }
        // A last --seconds or --rate without a value fails the size test, falls through to the "-"
        // branch and ends with code 2. The ++i consumes the value, so it is not taken for the
        // output file.
        if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = args[++i].getDoubleValue();
        else if (args[i] == "--rate" && i + 1 < args.size())
            sampleRate = args[++i].getDoubleValue();
        else if (args[i].startsWith ("-") || output != juce::File())
        {
            // An option it does not know (or a second file) is a mistake, not a file to write.
            std::cerr << "sprael-demo: unexpected argument " << args[i] << "\n"
                      << usage;
            return 2;
        }
        else
            output = juce::File::getCurrentWorkingDirectory().getChildFile (args[i]);
    }
    // Text that is not a number reads as 0.0, so "--seconds abc" is rejected here too.
    if (output == juce::File() || seconds <= 0.0 || sampleRate < 8000.0)
    {
        std::cerr << usage;
        return 2;
    }

    const auto audio = sprael::offline::DemoTrack::generate (sampleRate, seconds);
    juce::WavAudioFormat wav;
    // A JUCE file stream opens at the end of an existing file, so an old WAV must go first.
    output.deleteFile();
    auto stream = output.createOutputStream();
    // Two channels, 24 bits. On failure the stream still belongs to its unique_ptr.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "sprael-demo: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    static_cast<void> (stream.release()); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
    {
        std::cerr << "sprael-demo: writing failed\n";
        return 1;
    }
    std::cout << output.getFullPathName() << "\n";
    return 0;
}
