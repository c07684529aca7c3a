// sprael_fuzz_seeds DIR: writes the fuzzers' seed corpus into DIR/input and DIR/state: small
// WAV, AIFF and FLAC files (mono and stereo, 16, 24 and 32 bits, one cut short, one with an open
// length) and the plug-in's state blocks (default and with something learned).
#include "plugin/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
// Renders `samples` frames of sine at 48 kHz and encodes them in memory. Channel c runs at c + 1
// times the base frequency, so the right channel of a stereo file is an octave above the left. If
// the format offers no writer for the combination, the returned block is empty.
juce::MemoryBlock audioFile (juce::AudioFormat& format, int channels, int bits, int samples)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, 0.6f * std::sin (0.07f * static_cast<float> (i * (c + 1))));
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), 48000.0,
                                                                             static_cast<unsigned int> (channels), bits, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, samples);
    // Deleting the writer completes the header and closes its stream, which trims `bytes` to what
    // was written. Returning before this could hand out an unfinished file.
    writer.reset();
    return bytes;
}

/** The fuzz input is one byte choosing the extension (0 WAV, 1 AIFF, 2 FLAC), then the file. */
void writeSeed (const juce::File& file, char kind, const juce::MemoryBlock& bytes)
{
    // The first byte of the seed is the one the file fuzzer takes modulo 3 to choose an extension.
    juce::MemoryBlock seed (&kind, 1);
    seed.append (bytes.getData(), bytes.getSize());
    file.replaceWithData (seed.getData(), seed.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: sprael_fuzz_seeds DIR\n");
        return 2;
    }
    // Declared before the processor, so it is destroyed after it: the plug-in needs the framework
    // for its whole life.
    const juce::ScopedJuceInitialiser_GUI framework;
    // A relative DIR resolves against the working directory, and an absolute one is taken as it
    // is.
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto inputs = dir.getChildFile ("input"), states = dir.getChildFile ("state");
    inputs.createDirectory();
    states.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    writeSeed (inputs.getChildFile ("stereo16.wav"), 0, audioFile (wav, 2, 16, 2400));
    writeSeed (inputs.getChildFile ("mono24.wav"), 0, audioFile (wav, 1, 24, 2400));
    writeSeed (inputs.getChildFile ("stereo32.wav"), 0, audioFile (wav, 2, 32, 1200));
    writeSeed (inputs.getChildFile ("stereo16.aiff"), 1, audioFile (aiff, 2, 16, 2400));
    writeSeed (inputs.getChildFile ("stereo16.flac"), 2, audioFile (flac, 2, 16, 4800));
    auto cut = audioFile (wav, 2, 16, 2400);
    // The header still announces all 2400 frames, 9600 bytes of samples, but the file ends about
    // halfway through them.
    cut.setSize (cut.getSize() / 2);
    writeSeed (inputs.getChildFile ("cut.wav"), 0, cut);
    auto open = audioFile (wav, 2, 16, 2400);
    const auto at = juce::String::createStringFromData (open.getData(), static_cast<int> (open.getSize())).indexOf ("data");
    if (at > 0)
    {
        const juce::uint32 unknown = 0xffffffffu;
        open.copyFrom (&unknown, at + 4, 4);
        writeSeed (inputs.getChildFile ("open.wav"), 0, open);
    }

    sprael::Processor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    states.getChildFile ("default.bin").replaceWithData (state.getData(), state.getSize());
    // Called only after the default state is saved, and before the first block is processed.
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // 200 blocks of 512 samples are about 2.1 s of sound at 48 kHz.
    for (int b = 0; b < 200; ++b)
    {
        // The phase counts on from block to block (b * 512 + i), so the sine has no jumps at block
        // borders.
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, 0.3f * std::sin (0.03f * static_cast<float> (b * 512 + i)));
        processor.processBlock (block, midi);
    }
    state.reset();
    processor.getStateInformation (state);
    states.getChildFile ("learned.bin").replaceWithData (state.getData(), state.getSize());
    std::printf ("%s\n", dir.getFullPathName().toRawUTF8());
    return 0;
}
