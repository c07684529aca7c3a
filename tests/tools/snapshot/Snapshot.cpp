// sprael_snapshot OUT.png [--seconds S] [--water PERCENT] [--seed INDEX] [--sun PERCENT]
//                         [--before] [--ticks N] [--level DB]
// Plays a deterministic music-like program through a processor, opens the editor off screen,
// runs its refresh for N ticks of a 60 Hz clock and writes the window to a PNG.
#include "editor/Editor.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "support/TestSignals.h"

#include <iostream>

namespace
{
struct Options
{
    juce::File output;
    double seconds = 20.0;
    float water = 0.0f;
    float seed = 0.0f;
    float sun = 0.0f;
    bool after = true;
    int ticks = 120;
    float levelDb = 0.0f;
};

// Fills options from the command line. The first argument is taken as the output path whatever it
// looks like; false means no arguments or an unknown flag, and main then prints the usage.
bool parse (int argc, char** argv, Options& options)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    if (args.isEmpty())
        return false;

    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& key = args[i];
        // Takes the value after a flag and moves the loop's own i past it, so that the value isn't
        // tested as a flag in the next round.
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };
        if (key == "--seconds") options.seconds = next().getDoubleValue();
        else if (key == "--water") options.water = next().getFloatValue();
        else if (key == "--seed") options.seed = next().getFloatValue();
        else if (key == "--sun") options.sun = next().getFloatValue();
        else if (key == "--before") options.after = false;
        else if (key == "--ticks") options.ticks = next().getIntValue();
        else if (key == "--level") options.levelDb = next().getFloatValue();
        else return false;
    }
    return true;
}

// Sets a parameter in its own units, such as percent. The host call expects 0 to 1, hence the
// conversion through the parameter's range. The id must exist in apvts, because the pointer is
// used directly.
void setPlain (sprael::Processor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: sprael_snapshot OUT.png [--seconds S] [--water PERCENT] [--seed INDEX] [--sun PERCENT]"
                     " [--before] [--ticks N] [--level DB]\n";
        return 2;
    }

    // Declared before the processor and the editor so that JUCE's message manager exists before
    // them and is shut down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 800; // one 60 Hz frame of audio per tick

    sprael::Processor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    setPlain (processor, sprael::ids::water, options.water);
    setPlain (processor, sprael::ids::seed, options.seed);
    setPlain (processor, sprael::ids::sun, options.sun);
    setPlain (processor, sprael::ids::listen, options.after ? 1.0f : 0.0f);

    const double tickSeconds = static_cast<double> (blockSize) / sampleRate;
    // The ticks form the end of the requested time. By default 120 ticks take 2 s, which leaves 18
    // s of warm-up. With --seconds 1 the warm-up is 0 and the program grows to 2 s to cover the
    // ticks.
    const double warmUp = std::max (0.0, options.seconds - options.ticks * tickSeconds);
    const double totalSeconds = warmUp + options.ticks * tickSeconds;
    auto program = sprael::test::makeMusicProgram (sampleRate, totalSeconds);
    program.applyGain (juce::Decibels::decibelsToGain (options.levelDb));

    juce::MidiBuffer midi;
    const int warmUpSamples = static_cast<int> (warmUp * sampleRate);
    for (int start = 0; start < warmUpSamples; start += blockSize)
    {
        // The block refers to the program's own memory at this offset, so nothing is copied and
        // the output overwrites the input. The last block may be shorter than blockSize.
        juce::AudioBuffer<float> block (program.getArrayOfWritePointers(), 2, start, std::min (blockSize, warmUpSamples - start));
        processor.processBlock (block, midi);
    }

    sprael::Editor editor (processor);
    // A simulated clock instead of the real one: the picture doesn't depend on how fast the
    // machine runs. It advances by 16.67 ms per tick, in step with the 800 samples processed.
    double nowMs = 1000.0;
    for (int tick = 0; tick < options.ticks; ++tick)
    {
        const int start = warmUpSamples + tick * blockSize;
        // Rounding can leave the last block incomplete. Its audio is then skipped, but the clock
        // and the editor still advance, so the number of ticks holds.
        if (start + blockSize <= program.getNumSamples())
        {
            juce::AudioBuffer<float> block (program.getArrayOfWritePointers(), 2, start, blockSize);
            processor.processBlock (block, midi);
        }
        nowMs += tickSeconds * 1000.0;
        editor.getGarden().tick (nowMs);
        editor.refreshStatus();
    }

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // FileOutputStream appends to an existing file, which would leave the old picture in front of
    // the new one.
    options.output.deleteFile();
    juce::FileOutputStream stream (options.output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << options.output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << options.output.getFullPathName() << "\n";
    return 0;
}
