// Loads the built VST3 bundle through the framework's VST3 hosting, as a DAW does, and checks
// what a DAW sees of it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace
{
struct HostEnvironment : ::testing::Environment
{
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

juce::PluginDescription describeBundle (const juce::String& path = SPRAEL_VST3_PATH)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    if (found.isEmpty())
        return {};
    return *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> loadInstance()
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describeBundle(), 48000.0, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

class HostCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        instance = loadInstance();
        ASSERT_NE (instance, nullptr);
    }
    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST (HostScan, DescribesTheModuleAsADawSeesIt)
{
    const auto description = describeBundle();
    EXPECT_EQ (description.name, "KVL Sprael");
    EXPECT_EQ (description.manufacturerName, "Kavelin");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx|Mastering");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (HostCheck, ShowsTheFourParametersInOrderPlusTheHostBypass)
{
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 5);

    const char* names[] = { "Water", "Seed", "Sun", "Listen", "Bypass" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[i]) << "parameter " << i;

    EXPECT_EQ (parameters[0]->getCurrentValueAsText(), "0 %");
    EXPECT_EQ (parameters[1]->getCurrentValueAsText(), "Streaming (-14 LUFS)");
    EXPECT_EQ (parameters[2]->getCurrentValueAsText(), "Neutral");
    EXPECT_EQ (parameters[3]->getCurrentValueAsText(), "After");
}

TEST_F (HostCheck, FormatsValuesThroughTheHostInterface)
{
    struct Case { const char* name; float normalised; const char* text; };
    const Case cases[] = {
        { "Water", 1.0f, "130 %" },
        { "Water", 0.5f, "65 %" },
        { "Seed", 0.5f, "Balanced (-11 LUFS)" },
        { "Seed", 1.0f, "Club (-9 LUFS)" },
        { "Sun", 0.0f, "Darker 100 %" },
        { "Sun", 0.625f, "Brighter 25 %" },
        { "Sun", 0.5f, "Neutral" },
        { "Listen", 0.0f, "Before" },
        { "Listen", 1.0f, "After" },
    };
    for (const auto& c : cases)
    {
        auto* parameter = parameterNamed (*instance, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        EXPECT_EQ (parameter->getText (c.normalised, 100), c.text) << c.name << " at " << c.normalised;
    }
}

TEST_F (HostCheck, AcceptsMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (HostCheck, DelaysAudioByExactlyTheReportedLatencyBitForBit)
{
    instance->prepareToPlay (48000.0, 512);
    // The module announces its latency through an asynchronous component restart, as hosts expect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const int latency = instance->getLatencySamples();
    EXPECT_EQ (latency, 75);

    juce::Random random (7);
    const int blocks = 8;
    juce::AudioBuffer<float> input (2, 512 * blocks);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, random.nextFloat() * 1.6f - 0.8f);

    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, b * 512, 512);
        instance->processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, b * 512, block, c, 0, 512);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const float expected = i < latency ? 0.0f : input.getSample (c, i - latency);
            ASSERT_EQ (output.getSample (c, i), expected) << "channel " << c << " sample " << i;
        }
}

TEST_F (HostCheck, StateRoundTripsThroughTheVst3StateCalls)
{
    const std::pair<const char*, float> settings[] = { { "Water", 0.5f }, { "Seed", 1.0f }, { "Sun", 0.25f }, { "Listen", 0.0f } };
    for (const auto& [name, value] : settings)
        parameterNamed (*instance, name)->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    for (const auto& [name, value] : settings)
        EXPECT_EQ (parameterNamed (*restored, name)->getCurrentValueAsText(),
                   parameterNamed (*instance, name)->getCurrentValueAsText())
            << name;
    EXPECT_EQ (parameterNamed (*restored, "Water")->getCurrentValueAsText(), "65 %");
}

// Prints what a DAW shows of the module at `path`: its identity, buses, latency and parameters.
int describe (const juce::String& path)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto description = describeBundle (path);
    if (description.name.isEmpty())
    {
        std::cerr << "No VST3 plug-in found in " << path << "\n";
        return 1;
    }
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "Could not load " << path << ": " << error << "\n";
        return 1;
    }
    instance->prepareToPlay (48000.0, 512);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    std::cout << "Plug-in:   " << description.name << " " << description.version << " by " << description.manufacturerName << "\n"
              << "Format:    " << description.pluginFormatName << ", category " << description.category << "\n"
              << "Buses:     " << description.numInputChannels << " in, " << description.numOutputChannels << " out (mono or stereo)\n"
              << "Latency:   " << instance->getLatencySamples() << " samples at 48 kHz\n"
              << "Parameters:\n";
    for (auto* parameter : instance->getParameters())
        std::cout << "  " << parameter->getName (100).paddedRight (' ', 8) << " " << parameter->getCurrentValueAsText() << "\n";
    instance->releaseResources();
    return 0;
}

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--describe")
        return describe (argv[2]);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new HostEnvironment());
    return RUN_ALL_TESTS();
}
