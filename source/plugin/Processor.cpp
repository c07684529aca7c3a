#include "plugin/Processor.h"

#include "dsp/engine/ProductRules.h"
#include "plugin/ParameterIds.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace sprael
{
namespace
{
juce::String waterText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + " %";
}

juce::String sunText (float value, int)
{
    const auto magnitude = std::abs (value);
    if (magnitude < 0.5f)
        return "Neutral";
    return juce::String (value < 0.0f ? "Darker " : "Brighter ") + juce::String (juce::roundToInt (magnitude)) + " %";
}

juce::String listenText (bool after, int)
{
    return after ? "After" : "Before";
}

juce::String matchText (bool on, int)
{
    return on ? "On" : "Off";
}

juce::StringArray seedChoices()
{
    juce::StringArray choices;
    for (const auto& seed : seeds())
        choices.add (juce::String (seed.name) + " (" + juce::String (static_cast<int> (seed.targetLufs)) + " LUFS)");
    return choices;
}

// Damaged blocks the framework's XML reader cannot be trusted with are refused before it gets
// them: text that is not valid UTF-8 (it reads past the end of a lead byte without its
// continuation) and processing instructions or declarations anywhere but the opening line (one
// inside a broken attribute sent it into an endless loop). Our state never holds either.
bool holdsReadableText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)) & 0x7fffffffu);
    const int textBytes = juce::jmin (sizeInBytes - 8, length);
    const auto* text = static_cast<const char*> (data) + 8;
    if (textBytes <= 0 || ! juce::CharPointer_UTF8::isValidString (text, textBytes))
        return false;

    const auto xml = juce::String::fromUTF8 (text, textBytes);
    const int declaration = xml.indexOf ("<?");
    if (declaration >= 0 && (xml.substring (0, declaration).trim().isNotEmpty() || xml.indexOf (declaration + 2, "<?") >= 0))
        return false;
    return ! xml.contains ("<!");
}

// A number as the state writes it: the whole text, finite, its exponent of at most three digits.
// (The framework's own reader overflows on an exponent of ten digits, which a zero or a long
// fraction keeps finite, so nothing else reaches it.)
bool isPlainNumber (const juce::String& text)
{
    std::istringstream in (text.toStdString());
    in.imbue (std::locale::classic());
    double value = 0.0;
    in >> value;
    if (in.fail() || ! (in >> std::ws).eof() || ! std::isfinite (value))
        return false;
    const auto exponent = text.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-").trimCharactersAtStart ("0");
    return exponent.length() <= 3;
}

// A name as XML allows it, of the letters our state is written in. The framework's reader also
// takes a digit, a dash or a dot first, and its writer then refuses the name.
bool isXmlName (const juce::String& name)
{
    const auto starts = [] (juce::juce_wchar c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    };
    const auto continues = [&starts] (juce::juce_wchar c) {
        return starts (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    };
    if (name.isEmpty() || ! starts (name[0]))
        return false;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! continues (*p))
            return false;
    return true;
}

// Makes a restored state safe for the framework's readers and writers: text elements (which
// its value trees assert on) go, and so do names XML does not allow (every later save would
// carry them) and any number attribute that is not a plain number.
void tidy (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (int i = element.getNumAttributes(); --i >= 0;)
    {
        const auto name = element.getAttributeName (i);
        if (! isXmlName (name) || ((name == "value" || name.startsWith ("learned")) && ! isPlainNumber (element.getAttributeValue (i))))
            element.removeAttribute (name);
    }
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (isXmlName (child->getTagName()))
            tidy (*child);
        else
            element.removeChildElement (child, true);
        child = next;
    }
}

// A project saved before a parameter existed holds none for it: it takes the parameter's default
// (and so sounds as it did), where the framework would keep the value of the moment.
void addMissingParameters (juce::XmlElement& state, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (state.getChildByAttribute ("id", ranged->paramID) == nullptr)
            {
                auto* added = state.createNewChildElement ("PARAM");
                added->setAttribute ("id", ranged->paramID);
                added->setAttribute ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()));
            }
}

// A restored value is outside input: a non-finite one counts as missing, and each is kept
// inside the range the engine itself can produce, so a damaged project cannot poison the
// gain, the learning merge or the editor's texts.
double sanitised (double value, double fallback, double lowest, double highest)
{
    if (! std::isfinite (value))
        return fallback;
    return juce::jlimit (lowest, highest, value);
}
} // namespace

Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, ids::stateType, createParameterLayout())
{
    // Hosts ask for the latency as soon as the plug-in exists: report the 48 kHz value, which
    // prepareToPlay then only has to change (and the host to restart for) at other rates.
    setLatencySamples (engine.latencySamples());
}

juce::AudioProcessorValueTreeState::ParameterLayout Processor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::water, 1 }, "Water", juce::NormalisableRange<float> (0.0f, rules::maxWaterPercent, 0.1f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("%").withStringFromValueFunction (waterText)));

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::seed, 1 }, "Seed", seedChoices(), 0));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::sun, 1 }, "Sun", juce::NormalisableRange<float> (-100.0f, 100.0f, 0.1f), 0.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (sunText)));

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ids::listen, 1 }, "Listen", true,
        juce::AudioParameterBoolAttributes().withStringFromValueFunction (listenText)));

    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ids::match, 1 }, "Match", false,
        juce::AudioParameterBoolAttributes().withStringFromValueFunction (matchText)));

    return layout;
}

const juce::String Processor::getName() const { return "KVL Sprael"; }

void Processor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto kept = engine.learnedState();
    const auto* input = getBus (true, 0);
    const int numChannels = (input != nullptr && input->isEnabled()) ? input->getNumberOfChannels() : 0;

    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, numChannels);
    engine.setLearnedState (restoreOnPrepare ? restoredLearned : kept);

    restoreOnPrepare = false;
    restorePending.exchange (false);
    setLatencySamples (engine.latencySamples());
}

void Processor::releaseResources() {}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Bypassed is Before: the host keeps compensating the same latency, so switching costs no
    // jump in time, and the engine's 20 ms Before/After fade makes the switch click-free.
    process (buffer, true);
}

void Processor::process (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    if (newTrackRequested.exchange (false))
        engine.forgetLearned();
    if (restorePending.exchange (false))
        engine.setLearnedState (restoredLearned);

    auto settings = currentSettings();
    if (bypassed)
    {
        settings.listenAfter = false;
        settings.matchBefore = false;
    }
    engine.process (buffer, settings, true);

    displayLearnedIn.exchange (static_cast<float> (engine.learnedState().learnedIn));

    float blockPeak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            blockPeak = std::max (blockPeak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

    if (blockPeak > peakHold.load())
        peakHold.exchange (blockPeak);
}

float Processor::waterPercent() const
{
    return apvts.getRawParameterValue (ids::water)->load();
}

juce::RangedAudioParameter& Processor::waterParameter() const
{
    return *apvts.getParameter (ids::water);
}

dsp::EngineSettings Processor::currentSettings() const
{
    dsp::EngineSettings settings;
    settings.waterFraction = rules::waterFraction (apvts.getRawParameterValue (ids::water)->load());
    settings.seed = static_cast<int> (apvts.getRawParameterValue (ids::seed)->load());
    settings.sun = apvts.getRawParameterValue (ids::sun)->load() / 100.0f;
    settings.listenAfter = apvts.getRawParameterValue (ids::listen)->load() > 0.5f;
    settings.matchBefore = apvts.getRawParameterValue (ids::match)->load() > 0.5f;
    return settings;
}

void Processor::requestNewTrack()
{
    newTrackRequested.exchange (true);
    displayLearnedIn.exchange (static_cast<float> (rules::noReading));
}

double Processor::getTailLengthSeconds() const { return 0.0; }
bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }
bool Processor::isMidiEffect() const { return false; }

bool Processor::hasEditor() const { return true; }

int Processor::getNumPrograms() { return 1; }
int Processor::getCurrentProgram() { return 0; }
void Processor::setCurrentProgram (int) {}
const juce::String Processor::getProgramName (int) { return "Default"; }
void Processor::changeProgramName (int, const juce::String&) {}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    // A restore still waiting for the audio thread is newer than what the engine holds;
    // saving the engine's values here would drop it.
    const auto learned = restorePending.load() ? restoredLearned : engine.learnedState();

    auto state = apvts.copyState();
    state.setProperty ("learnedIn", learned.learnedIn, nullptr);
    state.setProperty ("learnedPre", learned.learnedPre, nullptr);
    state.setProperty ("learnedLoss", learned.learnedLoss, nullptr);
    state.setProperty ("learnedSeconds", learned.learnedSeconds, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! holdsReadableText (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // Exactly our tag: the framework's own test ignores case, and a tree installed under another
    // spelling would be saved under it from then on.
    if (xml == nullptr || xml->getTagName() != ids::stateType)
        return;
    tidy (*xml);
    addMissingParameters (*xml, getParameters());

    const auto tree = juce::ValueTree::fromXml (*xml);
    apvts.replaceState (tree);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getValue());

    restoredLearned = learnedStateFrom (tree);
    restoreOnPrepare = true;
    restorePending.exchange (true);
    displayLearnedIn.exchange (static_cast<float> (restoredLearned.learnedIn));
}

dsp::LearnedState Processor::learnedStateFrom (const juce::ValueTree& tree)
{
    const auto read = [&tree] (const char* key, double fallback, double lowest, double highest) {
        return sanitised (static_cast<double> (tree.getProperty (key, fallback)), fallback, lowest, highest);
    };

    dsp::LearnedState learned;
    learned.learnedIn = read ("learnedIn", rules::noReading, rules::noReading, 100.0);
    learned.learnedPre = read ("learnedPre", rules::noReading, rules::noReading, 100.0);
    learned.learnedLoss = read ("learnedLoss", 0.0, dsp::LearnedState::lowestLoss, dsp::LearnedState::highestLoss);
    learned.learnedSeconds = read ("learnedSeconds", 30.0, 0.0, 1.0e8);
    return learned;
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto output = layout.outputBuses.isEmpty() ? juce::AudioChannelSet() : layout.getMainOutputChannelSet();
    const auto input = layout.inputBuses.isEmpty() ? juce::AudioChannelSet() : layout.getMainInputChannelSet();

    const bool outputOk = output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
    return outputOk && input == output;
}
} // namespace sprael

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new sprael::Processor();
}
