/*
 * Declares a fixed set of parameters, with their ranges and value texts, on a stereo processor,
 * and lets a caller set them in their own units. The two text functions are handed to the
 * parameters and called whenever a value is shown as text.
 */
#include "GalleryProcessor.h"

namespace sprael::gallery
{
namespace
{
juce::String percent(float value, int)
{
    return juce::String(juce::roundToInt(value)) + " %";
}

juce::String sunText(float value, int)
{
    // Rounding comes before the test for zero, so -0.4 reads "Neutral" rather than "Darker 0 %",
    // while -35.2 reads "Darker 35 %".
    const auto whole = juce::roundToInt(std::abs(value));
    if (whole == 0)
        return "Neutral";
    return (value < 0.0f ? "Darker " : "Brighter ") + juce::String(whole) + " %";
}

juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    using Attributes = juce::AudioParameterFloatAttributes;
    // The order of the choices matters, because a choice parameter's value is the index into its
    // list.
    juce::AudioProcessorValueTreeState::ParameterLayout params;
    params.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { "sp_water", 1 }, "Water", juce::NormalisableRange<float>(0.0f, 130.0f, 0.1f), 0.0f,
        Attributes().withLabel("%").withStringFromValueFunction(percent)));
    params.add(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID { "sp_seed", 1 }, "Seed",
        juce::StringArray { "Streaming (-14 LUFS)", "Balanced (-11 LUFS)", "Club (-9 LUFS)" }, 0));
    params.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { "sp_sun", 1 }, "Sun", juce::NormalisableRange<float>(-100.0f, 100.0f, 0.1f), 0.0f,
        Attributes().withStringFromValueFunction(sunText)));
    params.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "sp_listen", 1 }, "Listen", true));
    return params;
}
} // namespace

GalleryProcessor::GalleryProcessor()
    : juce::AudioProcessor(BusesProperties().withInput("In", juce::AudioChannelSet::stereo())
                               .withOutput("Out", juce::AudioChannelSet::stereo())),
      state(*this, nullptr, "KVLSprael", layout())
{
}

void GalleryProcessor::set(const juce::String& id, float value)
{
    // The parameter takes 0 to 1, so the value is mapped through its own range first: -50 for
    // sp_sun becomes 0.25, and 65 for sp_water becomes 0.5.
    auto* parameter = state.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace sprael::gallery
