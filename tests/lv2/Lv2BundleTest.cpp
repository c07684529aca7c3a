// The built LV2 bundle as LV2 hosts meet it: its description read through lilv, the library
// the common hosts are built on, against the parameters the processor really has; and the
// plug-in driven through lilv as a DAW drives it (properties, ports, saved states).
#include "lv2/host/Lv2TestHost.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace sprael
{
namespace
{
const std::string pluginUri = JucePlugin_LV2URI;
const std::string propertyPrefix = pluginUri + ":";
const std::string lv2Core = "http://lv2plug.in/ns/lv2core#";
using Control = test::Lv2TestHost::Control;

const juce::RangedAudioParameter& ranged (const juce::AudioProcessorParameter& parameter)
{
    return dynamic_cast<const juce::RangedAudioParameter&> (parameter);
}

std::string idOf (const juce::AudioProcessorParameter& parameter)
{
    return ranged (parameter).getParameterID().toStdString();
}

/** The plain values and names of the processor's own parameter, as a host must see them. */
Control expectedControl (const juce::AudioProcessorParameter& parameter)
{
    const auto& p = ranged (parameter);
    Control control { p.convertFrom0to1 (0.0f), p.convertFrom0to1 (1.0f), p.convertFrom0to1 (p.getDefaultValue()), {} };
    if (parameter.isDiscrete())
        for (int i = 0; i < parameter.getNumSteps(); ++i)
        {
            const auto normalised = static_cast<float> (i) / static_cast<float> (parameter.getNumSteps() - 1);
            control.scalePoints.push_back ({ parameter.getText (normalised, 1024).toStdString(), p.convertFrom0to1 (normalised) });
        }
    return control;
}

void expectSameControl (const std::optional<Control>& described, const Control& expected, const std::string& what)
{
    ASSERT_TRUE (described.has_value()) << what;
    EXPECT_FLOAT_EQ (described->minimum, expected.minimum) << what;
    EXPECT_FLOAT_EQ (described->maximum, expected.maximum) << what;
    EXPECT_FLOAT_EQ (described->defaultValue, expected.defaultValue) << what;
    ASSERT_EQ (described->scalePoints.size(), expected.scalePoints.size()) << what;
    for (size_t i = 0; i < expected.scalePoints.size(); ++i)
    {
        EXPECT_EQ (described->scalePoints[i].label, expected.scalePoints[i].label) << what;
        EXPECT_FLOAT_EQ (described->scalePoints[i].value, expected.scalePoints[i].value) << what << ": " << expected.scalePoints[i].label;
    }
}

class Lv2Bundle : public ::testing::Test
{
protected:
    test::Lv2TestHost host { SPRAEL_LV2_BUNDLE, pluginUri };
    Processor processor;

    /** Every parameter's plain value by property URI, as the plug-in announces them. */
    std::map<std::string, float> defaultValues() const
    {
        std::map<std::string, float> values;
        for (auto* parameter : processor.getParameters())
            values[propertyPrefix + idOf (*parameter)] = ranged (*parameter).convertFrom0to1 (parameter->getDefaultValue());
        return values;
    }
};
} // namespace

// The properties and the ports describe each parameter in the plain values hosts send: a host
// that offers a named value sends that scale point's value, which must select that name.
TEST_F (Lv2Bundle, DescribesEveryParameterInTheValuesHostsSend)
{
    ASSERT_FALSE (processor.getParameters().isEmpty());
    for (auto* parameter : processor.getParameters())
    {
        const auto name = parameter->getName (100).toStdString();
        const auto expected = expectedControl (*parameter);
        const auto property = host.property (propertyPrefix + idOf (*parameter));
        expectSameControl (property, expected, name + " (property)");
        expectSameControl (host.port (idOf (*parameter)), expected, name + " (port)");
        if (! property.has_value())
            continue;

        auto& p = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        for (const auto& point : property->scalePoints)
        {
            p.setValueNotifyingHost (p.convertTo0to1 (point.value));
            EXPECT_EQ (p.getCurrentValueAsText().toStdString(), point.label) << name << " at " << point.value;
        }
    }
}

TEST_F (Lv2Bundle, FilesThePluginUnderAClassALicenceAndTheProjectsVersion)
{
    EXPECT_EQ (host.pluginClass(), lv2Core + SPRAEL_LV2_PLUGIN_CLASS);
    EXPECT_EQ (host.pluginValue ("http://usefulinc.com/ns/doap#license"), SPRAEL_LV2_LICENSE);
    EXPECT_EQ (host.pluginValue (lv2Core + "minorVersion"), std::to_string (SPRAEL_VERSION_MINOR));
    EXPECT_EQ (host.pluginValue (lv2Core + "microVersion"), std::to_string (SPRAEL_VERSION_PATCH));
}

// The plainest hosts (lv2apply) offer no features at all.
TEST_F (Lv2Bundle, InstantiatesWithoutAnyHostFeature)
{
    ASSERT_TRUE (host.instantiate (48000.0, false, 4096));
    host.setControl (ids::listen, 0.0f);
    host.run (4096);
    host.run (4096 * 3); // longer than the block it prepared for
}

// A host shows the plug-in's values only once told them: at instantiation, and whenever it asks.
TEST_F (Lv2Bundle, AnnouncesEveryValueAtInstantiationAndWhenAsked)
{
    ASSERT_TRUE (host.instantiate (48000.0, true));
    host.run (512);
    const auto defaults = defaultValues();
    EXPECT_EQ (host.announced(), defaults);

    host.run (512);
    EXPECT_TRUE (host.announced().empty()) << "nothing changed";
    host.queuePatchGet();
    host.run (512);
    EXPECT_EQ (host.announced(), defaults);
}

// A port's value applies when the host moves it; a value set through the property holds until
// then, and every change the host did not make itself is announced.
TEST_F (Lv2Bundle, PortsApplyWhenMovedAndPropertiesHoldUntilThen)
{
    ASSERT_TRUE (host.instantiate (48000.0, true));
    const auto water = propertyPrefix + ids::water;
    host.run (512);

    host.setControl (ids::water, 100.0f);
    host.run (512);
    EXPECT_EQ (host.announced(), (std::map<std::string, float> { { water, 100.0f } }));

    host.queuePatchSet (water, 50.0f);
    host.run (512);
    host.run (512);
    host.queuePatchGet();
    host.run (512);
    EXPECT_EQ (host.announced().at (water), 50.0f) << "the unmoved port does not undo the property";

    host.setControl (ids::water, 80.0f);
    host.run (512);
    EXPECT_EQ (host.announced(), (std::map<std::string, float> { { water, 80.0f } }));
}

// A state saved by the release before the ports restores whole, the host learns its values, and
// the ports it left at their defaults do not override them.
TEST_F (Lv2Bundle, RestoresAStateSavedBeforeThePortsAndAnnouncesIt)
{
    std::ifstream file (SPRAEL_SOURCE_DIR "/tests/lv2/fixtures/state-1.0.0.ttl");
    std::stringstream saved;
    saved << file.rdbuf();
    const std::map<std::string, float> savedValues { { propertyPrefix + ids::water, 100.0f },
                                                     { propertyPrefix + ids::seed, 2.0f },
                                                     { propertyPrefix + ids::sun, 25.0f },
                                                     { propertyPrefix + ids::listen, 0.0f },
                                                     { propertyPrefix + ids::match, 1.0f } };

    ASSERT_TRUE (host.instantiate (48000.0, true));
    host.run (512);
    host.restoreState (saved.str());
    host.run (512);
    EXPECT_EQ (host.announced(), savedValues);
    host.run (512);
    host.queuePatchGet();
    host.run (512);
    EXPECT_EQ (host.announced(), savedValues);

    // Saved again and restored into a new instance, with its ports: the same values.
    const auto resaved = host.saveState();
    test::Lv2TestHost second (SPRAEL_LV2_BUNDLE, pluginUri);
    ASSERT_TRUE (second.instantiate (48000.0, true));
    second.restoreState (resaved);
    second.run (512);
    EXPECT_EQ (second.announced(), savedValues);
}

// Hosts that save and restore the plug-in to prepare it again: a port the host moved before the
// save applies after the restore, a port it left alone does not undo the property.
TEST_F (Lv2Bundle, APortMovedBeforeASaveAppliesAfterTheRestore)
{
    const auto water = propertyPrefix + ids::water, sun = propertyPrefix + ids::sun;
    ASSERT_TRUE (host.instantiate (48000.0, true));
    host.run (512);
    host.queuePatchSet (sun, 40.0f);
    host.run (512);
    host.setControl (ids::water, 90.0f); // not yet run
    const auto saved = host.saveState();

    test::Lv2TestHost second (SPRAEL_LV2_BUNDLE, pluginUri);
    ASSERT_TRUE (second.instantiate (48000.0, true));
    second.restoreState (saved);
    second.run (512);
    second.queuePatchGet();
    second.run (512);
    EXPECT_EQ (second.announced().at (water), 90.0f);
    EXPECT_EQ (second.announced().at (sun), 40.0f);
}
// A state string that cannot be a saved state (a byte count that is no count, or more than the
// string carries) is ignored, as any bad state is: the host goes on, and learns the values as
// they were.
TEST_F (Lv2Bundle, IgnoresAStateStringThatIsNoState)
{
    std::ifstream file (SPRAEL_SOURCE_DIR "/tests/lv2/fixtures/state-1.0.0.ttl");
    std::stringstream fixture;
    fixture << file.rdbuf();
    const auto saved = fixture.str();
    const auto valueStart = saved.find ("StateString> \"") + 14, valueEnd = saved.find ('"', valueStart);
    ASSERT_NE (valueEnd, std::string::npos);

    ASSERT_TRUE (host.instantiate (48000.0, true));
    host.run (512);
    host.queuePatchGet();
    host.run (512);
    const auto defaults = host.announced();
    for (const char* bad : { "-1.", "3000000000.AA", "99999999999.AAAA", "12.", ".AAAA", "x1.AAAA" })
    {
        SCOPED_TRACE (bad);
        auto damaged = saved;
        damaged.replace (valueStart, valueEnd - valueStart, bad);
        host.restoreState (damaged);
        host.run (512);
        host.queuePatchGet();
        host.run (512);
        EXPECT_EQ (host.announced(), defaults);
    }
}
} // namespace sprael
