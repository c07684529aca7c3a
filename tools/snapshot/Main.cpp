// sprael-snapshot OUT.png [--seconds S] [--water PERCENT] [--seed INDEX] [--sun PERCENT]
//                         [--before] [--match] [--ticks N] [--level DB]
//                         [--hold X,Y] [--hold-ticks N] [--stop-ticks N] [--silent]
//                         [--area X,Y,W,H] [--scale S]
// Plays a deterministic music-like program through a processor, opens the editor off screen,
// runs its refresh for N ticks of a 60 Hz clock and writes the window to a PNG. --match turns
// Match on (Before at After's loudness).
// --hold grabs the watering can and holds it at (X, Y) in garden pixels for the last
// --hold-ticks ticks (all ticks by default); --stop-ticks stops the music for the last N ticks;
// --silent plays nothing at all; --area and --scale write a part of the window, enlarged.
// With --app SONG it shows the desktop app's window instead (AppSnapshot.h).
#include "AppSnapshot.h"
#include "editor/Editor.h"
#include "offline/DemoTrack.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "support/PluginDriving.h"

#include <iostream>
#include <optional>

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
    bool match = false;
    int ticks = 120;
    float levelDb = 0.0f;
    std::optional<juce::Point<float>> hold;
    int holdTicks = -1;
    int stopTicks = 0;
    bool silent = false;
    std::optional<juce::Rectangle<int>> area;
    float scale = 1.0f;
};

std::optional<juce::Rectangle<int>> parseArea (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", "");
    if (parts.size() != 4)
        return std::nullopt;
    return juce::Rectangle<int> (parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue());
}

std::optional<juce::Point<float>> parsePoint (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ",", "");
    if (parts.size() != 2)
        return std::nullopt;
    return juce::Point<float> (parts[0].getFloatValue(), parts[1].getFloatValue());
}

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
        const auto next = [&] {
            return i + 1 < args.size() ? args[++i] : juce::String();
        };
        if (key == "--seconds")
            options.seconds = next().getDoubleValue();
        else if (key == "--water")
            options.water = next().getFloatValue();
        else if (key == "--seed")
            options.seed = next().getFloatValue();
        else if (key == "--sun")
            options.sun = next().getFloatValue();
        else if (key == "--before")
            options.after = false;
        else if (key == "--match")
            options.match = true;
        else if (key == "--ticks")
            options.ticks = next().getIntValue();
        else if (key == "--level")
            options.levelDb = next().getFloatValue();
        else if (key == "--hold")
        {
            options.hold = parsePoint (next());
            if (! options.hold)
                return false;
        }
        else if (key == "--hold-ticks")
            options.holdTicks = next().getIntValue();
        else if (key == "--stop-ticks")
            options.stopTicks = next().getIntValue();
        else if (key == "--silent")
            options.silent = true;
        else if (key == "--area")
        {
            options.area = parseArea (next());
            if (! options.area)
                return false;
        }
        else if (key == "--scale")
            options.scale = next().getFloatValue();
        else
            return false;
    }
    return true;
}

using sprael::test::mouseAt;
using sprael::test::setPlain;
} // namespace

int main (int argc, char** argv)
{
    if (juce::StringArray args (argv + 1, argc - 1); args.size() > 1 && args.contains ("--app"))
        return appSnapshot (args);
    Options options;
    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: sprael-snapshot OUT.png [--seconds S] [--water PERCENT] [--seed INDEX] [--sun PERCENT]"
                     " [--before] [--match] [--ticks N] [--level DB] [--hold X,Y] [--hold-ticks N] [--stop-ticks N] [--silent] [--area X,Y,W,H] [--scale S]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 800; // one 60 Hz frame of audio per tick

    sprael::Processor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    setPlain (processor, sprael::ids::water, options.water);
    setPlain (processor, sprael::ids::seed, options.seed);
    setPlain (processor, sprael::ids::sun, options.sun);
    setPlain (processor, sprael::ids::listen, options.after ? 1.0f : 0.0f);
    setPlain (processor, sprael::ids::match, options.match ? 1.0f : 0.0f);

    const double tickSeconds = static_cast<double> (blockSize) / sampleRate;
    const double warmUp = std::max (0.0, options.seconds - options.ticks * tickSeconds);
    const double totalSeconds = warmUp + options.ticks * tickSeconds;
    auto program = sprael::offline::DemoTrack::generate (sampleRate, totalSeconds, 1);
    program.applyGain (juce::Decibels::decibelsToGain (options.levelDb));

    juce::MidiBuffer midi;
    const int warmUpSamples = static_cast<int> (warmUp * sampleRate);
    for (int start = 0; ! options.silent && start < warmUpSamples; start += blockSize)
    {
        juce::AudioBuffer<float> block (program.getArrayOfWritePointers(), 2, start, std::min (blockSize, warmUpSamples - start));
        processor.processBlock (block, midi);
    }

    sprael::Editor editor (processor);
    auto& garden = editor.getGarden();
    const int holdFrom = options.holdTicks < 0 ? 0 : std::max (0, options.ticks - options.holdTicks);
    const int stopFrom = options.ticks - options.stopTicks;
    double nowMs = 1000.0;
    for (int tick = 0; tick < options.ticks; ++tick)
    {
        if (options.hold && tick == holdFrom)
        {
            // Grab the can where it rests and carry it to the requested place.
            const auto grip = garden.getCanPos();
            garden.mouseDown (mouseAt (garden, grip));
            garden.mouseDrag (mouseAt (garden, *options.hold));
        }

        const int start = warmUpSamples + tick * blockSize;
        if (! options.silent && tick < stopFrom && start + blockSize <= program.getNumSamples())
        {
            juce::AudioBuffer<float> block (program.getArrayOfWritePointers(), 2, start, blockSize);
            processor.processBlock (block, midi);
        }
        nowMs += tickSeconds * 1000.0;
        editor.getGarden().tick (nowMs);
        editor.refreshStatus();
    }

    const auto image = editor.createComponentSnapshot (options.area.value_or (editor.getLocalBounds()), true, options.scale);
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
