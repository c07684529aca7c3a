// sprael_hard_material DIR [--rate HZ] [--seconds S] [--mono]: writes every piece of the
// hard-material set as DIR/<name>.wav (32-bit float, so nothing is clipped on the way).
#include "support/HardMaterial.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: sprael_hard_material DIR [--rate HZ] [--seconds S] [--mono]\n");
        return 2;
    }
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    double rate = 48000.0, seconds = 20.0;
    bool mono = false;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // A flag that needs a value matches only when another argument follows, and ++i steps over
        // that value. A trailing --rate therefore falls through to the last branch and exits with
        // 2.
        if (arg == "--rate" && i + 1 < argc)
            rate = std::atof (argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (arg == "--mono")
            mono = true;
        else
        {
            std::fprintf (stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // An existing directory counts as success, so a second run into the same DIR goes on and
    // replaces the files.
    if (! dir.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", dir.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::WavAudioFormat wav;
    for (auto& piece : sprael::test::HardMaterial::all (rate, seconds))
    {
        const auto file = dir.getChildFile (juce::String (piece.name) + ".wav");
        // JUCE opens an existing file for appending, so the old one has to go first.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        const unsigned channels = mono ? 1u : 2u;
        // The writer takes over the stream only if it is created. Until then the unique_ptr owns
        // it, so the release below has to wait for the null check.
        std::unique_ptr<juce::AudioFormatWriter> writer (stream == nullptr ? nullptr : wav.createWriterFor (stream.get(), rate, channels, 32, {}, 0));
        if (writer == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        stream.release();
        writer->writeFromAudioSampleBuffer (piece.audio, 0, piece.audio.getNumSamples());
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
    return 0;
}
