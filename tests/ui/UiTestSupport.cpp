/*
 * Implements the shared test support: a processor with a small parameter set, a listener that
 * counts parameter notifications, helpers that paint into an image, and a colour comparison with
 * tolerance. Tests bind controls to the processor's state, pump the message loop where a change is
 * asynchronous, and then read parameters or pixels.
 */
#include "ui/UiTestSupport.h"

#include <cstdlib>

namespace sprael::test
{
namespace
{
// The ids and defaults here are what the tests rely on, such as seed starting at index 0 and
// listen starting on.
juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout params;
    params.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "sp_water", 1 }, "Water",
                                                             juce::NormalisableRange<float> (0.0f, 130.0f, 0.1f), 0.0f));
    params.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "sp_seed", 1 }, "Seed",
        juce::StringArray { "Streaming (-14 LUFS)", "Balanced (-11 LUFS)", "Club (-9 LUFS)" }, 0));
    params.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "sp_sun", 1 }, "Sun",
                                                             juce::NormalisableRange<float> (-100.0f, 100.0f, 0.1f), 0.0f));
    params.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sp_listen", 1 }, "Listen", true));
    params.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sp_match", 1 }, "Match", false));
    return params;
}
} // namespace

// The base class is built first, as the state registers its parameters with this processor.
UiTestProcessor::UiTestProcessor()
    : juce::AudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())),
      state (*this, nullptr, "KVLSprael", layout())
{
}

float UiTestProcessor::plain (const juce::String& id)
{
    // The id must belong to the layout, since JUCE returns null for an unknown one. Choices read
    // as their index, switches as 0 or 1.
    return state.getRawParameterValue (id)->load();
}

GestureCounter::GestureCounter (juce::AudioProcessorParameter& p) : parameter (p)
{
    parameter.addListener (this);
}

GestureCounter::~GestureCounter()
{
    // The parameter is held by reference, so it must outlive the counter.
    parameter.removeListener (this);
}

juce::Image UiTest::render (juce::Component& component, juce::Colour background)
{
    return draw (
        component.getWidth(), component.getHeight(),
        [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); },
        background);
}

juce::Image UiTest::draw (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                          juce::Colour background)
{
    // The software image type keeps pixels readable on the CPU. Width and height must be positive,
    // so a component needs its bounds before it is rendered.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

void UiTest::pumpMessages (int milliseconds)
{
    // Runs for the whole time even if the queue empties early, and has to be called on the message
    // thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

::testing::AssertionResult near (juce::Colour a, juce::Colour b, int tolerance)
{
    const auto close = [tolerance] (juce::uint8 x, juce::uint8 y) {
        // The limit is inclusive: with a tolerance of 3, 35 and 38 match but 35 and 39 do not.
        return std::abs (int (x) - int (y)) <= tolerance;
    };
    if (close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue())
        && close (a.getAlpha(), b.getAlpha()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "0x" << a.toDisplayString (true) << " is not near 0x"
                                         << b.toDisplayString (true);
}
} // namespace sprael::test
