// sprael-describe BUNDLE.vst3: loads the VST3 module through the framework's own hosting, as a
// DAW does, and prints what a DAW shows of it: identity, buses, latency and parameters.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <memory>

namespace
{
// Matches on the exact name and returns a copy, since the array deletes its descriptions on
// return. With no match the result is a default description, whose empty name describe() tests
// for.
juce::PluginDescription findIn (juce::AudioPluginFormat& format, const juce::String& path)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    for (auto* description : found)
        if (description->name == "KVL Sprael")
            return *description;
    return {};
}

int describe (const juce::String& path)
{
    juce::VST3PluginFormat vst3;
    const auto description = findIn (vst3, path);
    // A bundle that holds only plug-ins of other names also ends up here.
    if (description.name.isEmpty())
    {
        std::cerr << "sprael-describe: no VST3 plug-in found in " << path << "\n";
        return 1;
    }
    juce::String error;
    auto instance = vst3.createInstanceFromDescription (description, 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "sprael-describe: could not load " << path << ": " << error << "\n";
        return 1;
    }
    // Latency is read only after this call, so the rate here must agree with the "at 48 kHz" text
    // printed below.
    instance->prepareToPlay (48000.0, 512);
    // Nothing else pumps messages in this console program, so 200 ms of dispatching lets queued
    // asynchronous updates arrive before the values are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    std::cout << "Plug-in:   " << description.name << " " << description.version << " by " << description.manufacturerName << "\n"
              << "Format:    " << description.pluginFormatName << ", category " << description.category << "\n"
              << "Buses:     " << description.numInputChannels << " in, " << description.numOutputChannels << " out (mono or stereo)\n"
              << "Latency:   " << instance->getLatencySamples() << " samples at 48 kHz\n"
              << "Parameters:\n";
    // Names are padded to 8 characters, so "Gain" gets four spaces; longer ones stay whole but
    // push their value right.
    for (auto* parameter : instance->getParameters())
        std::cout << "  " << parameter->getName (100).paddedRight (' ', 8) << " " << parameter->getCurrentValueAsText() << "\n";
    instance->releaseResources();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: sprael-describe BUNDLE.vst3\n";
        return 2;
    }
    // Declared before describe() runs so that the message manager outlives the plug-in instance,
    // which is destroyed when describe() returns.
    juce::ScopedJuceInitialiser_GUI framework;
    // The framework takes absolute paths only.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    return describe (bundle.getFullPathName());
}
