// Loads the built VST3 and LV2 bundles through the framework's own hosting, as a DAW does, and
// checks what a DAW sees of them.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
/** The framework and one host per format, alive for the whole run: an LV2 host only creates
    plug-ins it found in the paths it scanned. */
struct HostEnvironment : ::testing::Environment
{
    void SetUp() override
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        vst3Host = std::make_unique<juce::VST3PluginFormat>();
        lv2Host = std::make_unique<juce::LV2PluginFormat>();
    }
    void TearDown() override
    {
        lv2Host.reset();
        vst3Host.reset();
        gui.reset();
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::VST3PluginFormat> vst3Host;
    std::unique_ptr<juce::LV2PluginFormat> lv2Host;
};

HostEnvironment* environment = nullptr;

/** One plug-in format the module is built in, loaded through the framework's own hosting. */
struct Format
{
    const char* name;
    juce::String path; // the bundle in the build tree

    juce::AudioPluginFormat& host() const
    {
        if (juce::String (name) == "LV2")
            return *environment->lv2Host;
        return *environment->vst3Host;
    }
};

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const Format& format, std::ostream* os) { *os << format.name; }

const Format vst3 { "VST3", SPRAEL_VST3_PATH };
const Format lv2 { "LV2", SPRAEL_LV2_PATH };

juce::PluginDescription describeBundle (const Format& format, const juce::String& path)
{
    auto* pluginFormat = &format.host();
    juce::OwnedArray<juce::PluginDescription> found;
    // An LV2 host finds plug-ins by URI in its search path; a VST3 host opens the bundle.
    for (const auto& identifier : juce::String (format.name) == "LV2"
                                      ? pluginFormat->searchPathsForPlugins (juce::FileSearchPath (juce::File (path).getParentDirectory().getFullPathName()), true, false)
                                      : juce::StringArray (path))
        pluginFormat->findAllTypesForFile (found, identifier);
    for (auto* description : found)
        if (description->name == "KVL Sprael")
            return *description;
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> loadInstance (const Format& format)
{
    juce::String error;
    auto instance = format.host().createInstanceFromDescription (describeBundle (format, format.path), 48000.0, 512, error);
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

/** Stereo white noise of the given peak, the same for a seed. */
juce::AudioBuffer<float> noise (int seed, int numSamples, float peak)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * peak);
    return audio;
}

/** Plays the input through the plug-in in 512-sample blocks, as a host does; `bypassed` says
    for each block whether it goes through the host's bypass. */
juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                               const std::function<bool (int block)>& bypassed = {})
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int b = 0; b * blockSize < input.getNumSamples(); ++b)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, b * blockSize, blockSize);
        if (bypassed && bypassed (b))
            plugin.processBlockBypassed (block, midi);
        else
            plugin.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }
    return output;
}

class HostCheck : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        instance = loadInstance (GetParam());
        ASSERT_NE (instance, nullptr);
    }
    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }
    bool isVst3() const { return juce::String (GetParam().name) == "VST3"; }
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST (HostScan, DescribesTheVst3ModuleAsADawSeesIt)
{
    const auto description = describeBundle (vst3, vst3.path);
    EXPECT_EQ (description.name, "KVL Sprael");
    EXPECT_EQ (description.manufacturerName, "Kavelin");
    EXPECT_EQ (description.version, JucePlugin_VersionString); // from VERSION
    EXPECT_EQ (description.category, "Fx|Mastering");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostScan, DescribesTheLv2ModuleAsADawSeesIt)
{
    const auto description = describeBundle (lv2, lv2.path);
    EXPECT_EQ (description.name, "KVL Sprael");
    EXPECT_EQ (description.manufacturerName, "Kavelin");
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_P (HostCheck, ShowsTheFiveParametersInOrder)
{
    const auto& parameters = instance->getParameters();
    juce::StringArray names;
    for (auto* parameter : parameters)
        names.add (parameter->getName (100));

    // VST3 hosts see the framework's bypass parameter after ours. The framework's LV2 hosting
    // lists the Enabled port as Bypass first, then the control ports in the plug-in's order,
    // then the properties sorted by name: each parameter twice.
    const juce::StringArray ours { "Water", "Seed", "Sun", "Listen", "Match" };
    juce::StringArray expected;
    if (isVst3())
    {
        expected = ours;
        expected.add ("Bypass");
    }
    else
    {
        auto sorted = ours;
        sorted.sort (false);
        expected.add ("Bypass");
        expected.addArray (ours);
        expected.addArray (sorted);
    }
    EXPECT_EQ (names.joinIntoString (", "), expected.joinIntoString (", "));

    EXPECT_EQ (parameterNamed (*instance, "Seed")->getCurrentValueAsText(), "Streaming (-14 LUFS)");
    EXPECT_EQ (parameterNamed (*instance, "Listen")->getCurrentValueAsText(), "After");
    EXPECT_EQ (parameterNamed (*instance, "Match")->getCurrentValueAsText(), "Off");
    for (auto* parameter : parameters)
        EXPECT_TRUE (parameter->isAutomatable()) << parameter->getName (100);
    EXPECT_EQ (parameterNamed (*instance, "Water")->getCurrentValueAsText(), isVst3() ? "0 %" : "0");
    EXPECT_EQ (parameterNamed (*instance, "Sun")->getCurrentValueAsText(), isVst3() ? "Neutral" : "0");
}

TEST_P (HostCheck, FormatsValuesThroughTheHostInterface)
{
    // LV2 carries no value-to-text functions: its hosts show the plain number of a continuous
    // parameter and the labels of the choices.
    struct Case
    {
        const char* name;
        float normalised;
        const char* vst3Text;
        const char* lv2Text;
    };
    const Case cases[] = {
        { "Water", 1.0f, "130 %", "130" },
        { "Water", 0.5f, "65 %", "65" },
        { "Seed", 0.0f, "Streaming (-14 LUFS)", "Streaming (-14 LUFS)" },
        { "Seed", 1.0f, "Club (-9 LUFS)", "Club (-9 LUFS)" },
        { "Sun", 0.0f, "Darker 100 %", "-100" },
        { "Sun", 0.625f, "Brighter 25 %", "25" },
        { "Sun", 0.5f, "Neutral", "0" },
        { "Listen", 0.0f, "Before", "Before" },
        { "Listen", 1.0f, "After", "After" },
        { "Match", 0.0f, "Off", "Off" },
        { "Match", 1.0f, "On", "On" },
    };
    for (const auto& c : cases)
    {
        auto* parameter = parameterNamed (*instance, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        EXPECT_EQ (parameter->getText (c.normalised, 100), isVst3() ? c.vst3Text : c.lv2Text) << c.name << " at " << c.normalised;
    }
    if (isVst3())
    {
        EXPECT_EQ (parameterNamed (*instance, "Seed")->getText (0.5f, 100), "Balanced (-11 LUFS)");
    }
}

TEST_P (HostCheck, AcceptsMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // An LV2 plug-in has a fixed set of ports, so LV2 hosts use it in stereo only.
    const Case cases[] = {
        { Set::mono(), Set::mono(), isVst3() },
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

TEST_P (HostCheck, DelaysAudioByExactlyTheReportedLatencyBitForBit)
{
    instance->prepareToPlay (48000.0, 512);
    const auto input = noise (7, 8 * 512, 0.8f);
    const auto output = play (*instance, input);

    // VST3 announces the latency through an asynchronous component restart, LV2 through its
    // latency port once it has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const int latency = instance->getLatencySamples();
    ASSERT_EQ (latency, 139);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const float expected = i < latency ? 0.0f : input.getSample (c, i - latency);
            ASSERT_EQ (output.getSample (c, i), expected) << "channel " << c << " sample " << i;
        }
}

// The host's own Bypass: the output becomes the input delayed by the same reported latency,
// so the host's delay compensation stays right and nothing jumps in time.
TEST_P (HostCheck, BypassKeepsTheLatencyAndFadesBetweenMasterAndInput)
{
    auto* bypass = instance->getBypassParameter();
    if (bypass == nullptr)
        bypass = parameterNamed (*instance, "Bypass");
    ASSERT_NE (bypass, nullptr);
    // Prepared first, as a DAW does: the framework's LV2 hosting makes a new instance of the
    // plug-in in prepareToPlay and loses a port value set before it.
    instance->prepareToPlay (48000.0, 512);
    parameterNamed (*instance, "Water")->setValueNotifyingHost (1.0f); // After is far from Before

    const int blocks = 64, bypassOn = 8, bypassOff = 40;
    const auto input = noise (11, blocks * 512, 0.25f);
    const auto output = play (*instance, input, [bypass] (int b) {
        // The user switches the host's Bypass on, and later off again.
        if (b == bypassOn || b == bypassOff)
            bypass->setValueNotifyingHost (b == bypassOn ? 1.0f : 0.0f);
        return bypass->getValue() >= 0.5f;
    });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const int latency = instance->getLatencySamples();
    ASSERT_EQ (latency, 139);

    const auto delayedInput = [&] (int c, int i) {
        return input.getSample (c, i - latency);
    };
    const int fade = 48000 / 4; // the fade's 20 ms time constant reaches exactly Before within 250 ms
    int differing = 0;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = bypassOn * 512 + fade; i < bypassOff * 512; ++i)
            ASSERT_EQ (output.getSample (c, i), delayedInput (c, i)) << "channel " << c << " sample " << i;
        for (int i = bypassOff * 512 + fade; i < blocks * 512; ++i)
            differing += output.getSample (c, i) != delayedInput (c, i) ? 1 : 0;
    }
    EXPECT_GT (differing, 512) << "after bypass the master is processed again";
}

TEST_P (HostCheck, StateRoundTripsThroughTheHostsStateCalls)
{
    const std::pair<const char*, float> settings[] = { { "Water", 0.5f }, { "Seed", 1.0f }, { "Sun", 0.25f }, { "Listen", 0.0f }, { "Match", 1.0f } };

    // LV2 hosts hand parameter changes to the plug-in's ports when it runs, as in a session.
    const auto runOneBlock = [] (juce::AudioPluginInstance& plugin) {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (block, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    };
    instance->prepareToPlay (48000.0, 512);
    for (const auto& [name, value] : settings)
        parameterNamed (*instance, name)->setValueNotifyingHost (value);
    runOneBlock (*instance);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadInstance (GetParam());
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    runOneBlock (*restored);

    for (const auto& [name, value] : settings)
    {
        EXPECT_EQ (parameterNamed (*restored, name)->getCurrentValueAsText(),
                   parameterNamed (*instance, name)->getCurrentValueAsText())
            << name;
        // An LV2 host's property shows the restored value too, as the plug-in announces it.
        for (auto* parameter : restored->getParameters())
        {
            if (parameter->getName (100) == name)
            {
                EXPECT_EQ (parameter->getValue(), parameterNamed (*instance, name)->getValue()) << name;
            }
        }
    }
    EXPECT_EQ (parameterNamed (*restored, "Water")->getValue(), 0.5f);
    EXPECT_EQ (parameterNamed (*restored, "Match")->getCurrentValueAsText(), "On");
    restored->releaseResources();
}

// Match raises Before to a louder master; the host's Bypass still plays the input untouched.
TEST_P (HostCheck, BypassStaysTheUnmatchedInputWithMatchOn)
{
    auto* bypass = instance->getBypassParameter();
    if (bypass == nullptr)
        bypass = parameterNamed (*instance, "Bypass");
    ASSERT_NE (bypass, nullptr);
    instance->prepareToPlay (48000.0, 512);
    parameterNamed (*instance, "Water")->setValueNotifyingHost (1.0f);
    parameterNamed (*instance, "Seed")->setValueNotifyingHost (1.0f);
    parameterNamed (*instance, "Listen")->setValueNotifyingHost (0.0f);
    parameterNamed (*instance, "Match")->setValueNotifyingHost (1.0f);

    const int blocks = 560, bypassOn = 470;
    const auto input = noise (13, blocks * 512, 0.05f);
    const auto output = play (*instance, input, [bypass] (int b) {
        if (b == bypassOn)
            bypass->setValueNotifyingHost (1.0f);
        return b >= bypassOn;
    });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const int latency = instance->getLatencySamples();
    ASSERT_EQ (latency, 139);

    // The second before the bypass: Before at the master's loudness, well above the input.
    double matched = 0.0, plain = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = (bypassOn - 94) * 512; i < bypassOn * 512; ++i)
        {
            matched += output.getSample (c, i) * output.getSample (c, i);
            plain += input.getSample (c, i - latency) * input.getSample (c, i - latency);
        }
    EXPECT_GT (10.0 * std::log10 (matched / plain), 3.0);

    const int fade = 48000 / 4;
    for (int c = 0; c < 2; ++c)
        for (int i = bypassOn * 512 + fade; i < blocks * 512; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
}

/** Plays audio on its own thread, as a DAW's audio thread does, until stopped. */
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : juce::Thread ("audio"), plugin (p) {}
    ~AudioThread() override { stopThread (2000); }

    void run() override
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (! threadShouldExit())
        {
            for (int i = 0; i < block.getNumSamples(); ++i, phase += 0.0575)
                for (int c = 0; c < 2; ++c)
                    block.setSample (c, i, 0.3f * static_cast<float> (std::sin (phase)));
            plugin.processBlock (block, midi);
            blocks.fetch_add (1);
            wait (5);
        }
    }

    std::atomic<int> blocks { 0 };

private:
    juce::AudioPluginInstance& plugin;
};

bool displayAvailable()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditor());
    if (editor != nullptr)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    return editor;
}

TEST_P (HostCheck, EditorOpensClosesAndReopensWhileAudioPlays)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // The LV2 module's own copy of the framework, with a window open in this host's process,
    // trips the framework's thread and leak checks when the process shuts down.
    if (! isVst3())
        GTEST_SKIP() << "the LV2 editor is not opened inside this host process";

    instance->prepareToPlay (48000.0, 512);
    auto second = loadInstance (GetParam());
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);

    AudioThread audio (*instance);
    audio.startThread();

    {
        auto editor = openEditor (*instance);
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    {
        auto editor = openEditor (*instance);
        auto other = openEditor (*second);
        ASSERT_NE (editor, nullptr);
        ASSERT_NE (other, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    audio.stopThread (2000);
    EXPECT_GT (audio.blocks.load(), 50);
    second->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostCheck, ::testing::Values (vst3, lv2),
                          [] (const ::testing::TestParamInfo<Format>& testInfo) { return std::string (testInfo.param.name); });

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    environment = new HostEnvironment();
    ::testing::AddGlobalTestEnvironment (environment);
    return RUN_ALL_TESTS();
}
