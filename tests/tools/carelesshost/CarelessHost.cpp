// A careless host: loads one plug-in bundle (VST3 or LV2) through the framework's hosting, hands
// it damaged saved states, plays a block and exits without deleting the plug-in. Whatever the
// plug-in's own copy of the framework prints reaches this process's output; what this host's copy
// prints is marked "[host] ", so a check can tell the two apart.
//
//   sprael_careless_host <bundle>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

namespace
{
class MarkedLog final : public juce::Logger
{
    void logMessage (const juce::String& message) override { std::cerr << "[host] " << message << std::endl; }
};

// Never destroyed, as this host's copy of the framework reports its own leaks at exit.
alignas (MarkedLog) unsigned char logStorage[sizeof (MarkedLog)];

/** The framework's block around any text: magic, length, the text and its zero. */
juce::MemoryBlock rawBlock (const juce::String& text)
{
    const auto length = static_cast<juce::uint32> (text.getNumBytesAsUTF8() + 1);
    juce::MemoryBlock block ("VC2!", 4);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    block.append (&littleEndian, 4);
    block.append (text.toRawUTF8(), length);
    return block;
}

/** Damaged and foreign state blocks as a project file, a preset or a crashed save leave them. */
std::vector<juce::MemoryBlock> damagedBlocks()
{
    std::vector<juce::MemoryBlock> blocks;
    // Names the framework's reader takes but its elements refuse.
    blocks.push_back (rawBlock ("<KVLSprael 1earnedIn=\"-18\"><PARAM id=\"sp_water\" value=\"50\"/></KVLSprael>"));
    blocks.push_back (rawBlock ("<KVLSprael><PARAM -id=\"sp_water\" value=\"50\"/><9PARAM/></KVLSprael>"));
    blocks.push_back (rawBlock ("<kvlsprael learnedIn=\"-18\"/>"));
    blocks.push_back (rawBlock ("<KVLSprael learnedIn=\"-18\""));
    blocks.push_back (rawBlock ("not XML at all"));
    blocks.push_back (juce::MemoryBlock ("VC2!\xff\xff\xff\x7f<KVLSprael/>", 20));

    // A good block's bytes overwritten here and there, or cut short.
    const auto good = rawBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KVLSprael learnedIn=\"-18.5\" learnedPre=\"-18.5\" "
                                "learnedLoss=\"1.25\" learnedSeconds=\"95.0\"><PARAM id=\"sp_water\" value=\"80.0\"/>"
                                "<PARAM id=\"sp_seed\" value=\"2.0\"/><PARAM id=\"sp_sun\" value=\"-20.0\"/>"
                                "<PARAM id=\"sp_listen\" value=\"1.0\"/><PARAM id=\"sp_match\" value=\"0.0\"/></KVLSprael>");
    juce::Random random (30);
    for (int round = 0; round < 200; ++round)
    {
        auto block = good;
        auto* bytes = static_cast<unsigned char*> (block.getData());
        for (int flips = random.nextInt ({ 1, 6 }); flips > 0; --flips)
            bytes[random.nextInt ({ 8, static_cast<int> (block.getSize()) })] = static_cast<unsigned char> (random.nextInt (256));
        if (random.nextBool())
            block.setSize (static_cast<size_t> (random.nextInt ({ 9, static_cast<int> (block.getSize()) + 1 })));
        blocks.push_back (block);
    }
    return blocks;
}

/** The format's host: it finds, loads and keeps the plug-ins of one kind of bundle. */
std::unique_ptr<juce::AudioPluginFormat> hostFor (const juce::File& bundle)
{
    if (bundle.hasFileExtension ("lv2"))
        return std::make_unique<juce::LV2PluginFormat>();
    return std::make_unique<juce::VST3PluginFormat>();
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& host, const juce::File& bundle, juce::String& error)
{
    // An LV2 host finds plug-ins by URI in its search path; a VST3 host opens the bundle.
    const auto identifiers = host.getName() == "LV2" ? host.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false)
                                                     : juce::StringArray (bundle.getFullPathName());
    juce::OwnedArray<juce::PluginDescription> found;
    for (const auto& identifier : identifiers)
        host.findAllTypesForFile (found, identifier);
    for (auto* description : found)
        if (description->name == "KVL Sprael")
            return host.createInstanceFromDescription (*description, 48000.0, 512, error);
    error = "no KVL Sprael in " + bundle.getFullPathName();
    return {};
}

/** How the format's host carries the plug-in's own block: it hands the plug-in exactly `block`. */
juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    juce::MemoryBlock wrapped;
    if (plugin.getPluginDescription().pluginFormatName == "VST3")
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (state, wrapped);
        return wrapped;
    }

    // The LV2 host's state is a document naming the plug-in's state string: its text is swapped.
    plugin.getStateInformation (wrapped);
    const auto document = wrapped.toString();
    const int key = document.indexOf ("StateString");
    const int open = document.indexOfChar (key, '"');
    const int close = document.indexOfChar (open + 1, '"');
    if (key < 0 || open < 0 || close < 0)
        return {};
    const auto swapped = document.substring (0, open + 1) + block.toBase64Encoding() + document.substring (close);
    return { swapped.toRawUTF8(), swapped.getNumBytesAsUTF8() };
}
} // namespace

int main (int argc, char** argv)
{
    juce::Logger::setCurrentLogger (new (logStorage) MarkedLog());
    if (argc != 2)
    {
        std::cerr << "usage: sprael_careless_host <bundle>" << std::endl;
        return 2;
    }
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    juce::ScopedJuceInitialiser_GUI framework;
    auto host = hostFor (bundle);
    juce::String error;
    auto plugin = load (*host, bundle, error);
    if (plugin == nullptr)
    {
        std::cerr << "sprael_careless_host: " << error << std::endl;
        return 1;
    }

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    for (const auto& block : damagedBlocks())
    {
        const auto state = hostState (*plugin, block);
        if (state.isEmpty())
        {
            std::cerr << "sprael_careless_host: the host's state names no plug-in state" << std::endl;
            return 1;
        }
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        audio.clear();
        plugin->processBlock (audio, midi);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    std::cerr << "[host] every damaged state handed over; leaving without deleting the plug-in" << std::endl;

    // Exits as a host that forgets to delete its plug-ins: the module is torn down with them alive.
    plugin.release();
    host.release();
    return 0;
}
