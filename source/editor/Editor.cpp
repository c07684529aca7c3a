/*
 * Draws the plug-in window and keeps it in step with the processor. The constructor binds the
 * controls to the processor's parameters, and a 60 Hz timer drives the rest: a tick moves the
 * garden, turns the meter readings into readouts and statusText, and asks for repaints of the
 * areas that show them. paint() lays a kept backdrop first and the changing text over it.
 * paintedSeed links the two paths: paint() records it, and refreshStatus() compares it to notice a
 * seed changed elsewhere.
 */
#include "editor/Editor.h"

#include "dsp/engine/ProductRules.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "render/CachedLook.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include "SpraelResources.h"

namespace sprael
{
const juce::Rectangle<int> Editor::gardenArea { 14, 66, 1072, 470 };
const juce::Rectangle<int> Editor::panelArea { 14, 546, 1072, 160 };
// Statics in one file are initialised in order of definition, so panelArea has to stay above this
// line, which reads its y: 546 + 82 = 628.
const juce::Rectangle<int> Editor::seedDescriptionArea { 262, panelArea.getY() + 82, 356, 36 };
const juce::Colour Editor::waterTint { 0xff4fa3e0 };
const juce::Colour Editor::sunTint { 0xffffbf3a };

namespace
{
// Has to equal the y of panelArea: controls and text are placed from this constant, the panel and
// its repaint areas from the rectangle.
constexpr int panelTop = 546;

juce::String oneDecimal (double value)
{
    return juce::String (value, 1);
}

// "STREAMING  -14": each seed's name and target, from the one table.
juce::StringArray seedLabels()
{
    juce::StringArray labels;
    for (const auto& seed : seeds())
        labels.add (juce::String (seed.name).toUpperCase() + "  " + juce::String (static_cast<int> (seed.targetLufs)));
    return labels;
}
} // namespace

Editor::Editor (Processor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      garden (processorToEdit),
      listenSelector (processorToEdit.apvts, ids::listen, { "BEFORE", "AFTER" }),
      matchToggle (processorToEdit.apvts, ids::match, "MATCH"),
      seedSelector (processorToEdit.apvts, ids::seed, seedLabels()),
      waterKnob (processorToEdit.apvts, ids::water, "Water", waterTint, false),
      sunKnob (processorToEdit.apvts, ids::sun, "Sun", sunTint, true)
{
    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);

    logo = juce::Drawable::createFromImageData (SpraelResources::kvllogo_svg, static_cast<size_t> (SpraelResources::kvllogo_svgSize));

    addAndMakeVisible (newTrackButton);
    addAndMakeVisible (resetButton);
    newTrackButton.setTooltip ("Working on another song? Let the plug-in forget what it drank, then water again while the new track plays.");
    resetButton.setTooltip ("Reset the integrated loudness and the true-peak hold.");
    newTrackButton.onClick = [this] {
        processor.requestNewTrack();
    };
    resetButton.onClick = [this] {
        processor.requestMeterReset();
    };

    addAndMakeVisible (garden);

    listenSelector.horizontal = true;
    seedSelector.horizontal = true;
    addAndMakeVisible (listenSelector);
    addAndMakeVisible (seedSelector);
    addAndMakeVisible (matchToggle);
    matchToggle.setTooltip ("Match: Before plays as loud as After, so you compare tone and punch, not loudness.");

    addAndMakeVisible (waterKnob);
    addAndMakeVisible (sunKnob);
    waterKnob.slider.setTooltip ("How much you water: 0 % = your track as it is, 100 % = mastered to the seed's loudness, above 100 % = too much (louder, squashed).");
    sunKnob.slider.setTooltip ("Sun: darker (less highs, a bit more low end) or brighter (more highs).");

    addAndMakeVisible (peakMeter);

    // The window repaints every frame for the garden; the controls only change when used. They
    // sit on the fixed backdrop, clear of the readouts and the status line. The meter and the
    // garden move all the time and paint themselves.
    for (juce::Component* control : std::initializer_list<juce::Component*> { &newTrackButton, &resetButton, &listenSelector, &matchToggle,
                                                                              &seedSelector, &waterKnob, &sunKnob })
        render::CachedLook::keep (*control, [this] (juce::Graphics& g) { paintBackdrop (g); });

    // Setting the size calls resized(), which places the controls. refreshStatus() then fills the
    // texts before the first paint, and the timer starts last, when there is a complete window to
    // update.
    setSize (1100, 720);
    sendLookAndFeelChange();
    refreshStatus();
    startTimerHz (60);
}

Editor::~Editor()
{
    // The timer stops first, so no tick reaches a window being torn down. lookAndFeel is a member
    // and is destroyed before the Component base class, so both components have to let go of it
    // here.
    stopTimer();
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Fixed positions for the 1100 x 720 window. The x values go with the section titles in
// paintBackdrop(): the seed selector and its title both start at 262, so move them together.
void Editor::resized()
{
    newTrackButton.setBounds (962, 12, 124, 32);
    garden.setBounds (gardenArea);
    listenSelector.setBounds (30, panelTop + 34, 210, 34);
    matchToggle.setBounds (31, panelTop + 78, 72, 24);
    seedSelector.setBounds (262, panelTop + 34, 356, 40);
    waterKnob.setBounds (640, panelTop + 28, 104, 116);
    sunKnob.setBounds (750, panelTop + 28, 104, 116);
    resetButton.setBounds (980, panelTop + 74, 62, 24);
    peakMeter.setBounds (1052, panelTop + 30, 14, 104);
}

void Editor::paint (juce::Graphics& g)
{
    // The seed's description is part of the backdrop.
    paintedSeed = currentSeed();
    // The seed is part of the key because the description in the kept image depends on it. Text
    // that changes by itself has to be drawn after this call, as the status line and the readouts
    // are.
    backdrop.draw (g, { getWidth(), getHeight() }, paintedSeed, [this] (juce::Graphics& onImage) { paintBackdrop (onImage); });

    g.setFont (theme::makeFont (theme::fonts().interRegular, 12.5f));
    g.setColour (theme::colours::text.withAlpha (0.85f));
    g.drawFittedText (statusText, { 30, panelTop + 120, 588, 34 }, juce::Justification::centredLeft, 2);

    paintReadouts (g);
}

// Also paints the ground beneath the cached controls, through the lambda given to them in the
// constructor, so a change here shows behind them too.
void Editor::paintBackdrop (juce::Graphics& g) const
{
    g.fillAll (theme::colours::background);
    theme::drawHeader (g, getWidth(), logo.get(), "Sprael", juce::String::fromUTF8 ("Water your master  \xc2\xb7  free"));
    theme::drawPanel (g, panelArea.toFloat(), 8.0f);

    const auto titleY = static_cast<float> (panelTop + 10);
    theme::drawSectionTitle (g, "Listen", { 30.0f, titleY, 210.0f, 16.0f });
    theme::drawSectionTitle (g, "Seed", { 262.0f, titleY, 356.0f, 16.0f });
    theme::drawSectionTitle (g, "Care", { 636.0f, titleY, 220.0f, 16.0f });
    theme::drawSectionTitle (g, "Loudness", { 874.0f, titleY, 196.0f, 16.0f });

    paintSeedDescription (g);
}

juce::int64 Editor::currentSeed() const
{
    // The host may write the parameter from another thread, hence the atomic load. The float holds
    // the index of the choice, and the cast drops any fraction.
    return static_cast<juce::int64> (processor.apvts.getRawParameterValue (ids::seed)->load());
}

void Editor::paintSeedDescription (juce::Graphics& g) const
{
    const auto& seed = rules::seedAt (static_cast<int> (currentSeed()));
    const auto text = juce::String (seed.name) + ": " + juce::String (static_cast<int> (seed.targetLufs)) + " LUFS, "
                      + seed.description + ". The flowers bloom in the seed's colour at 100 %.";

    g.setFont (theme::makeFont (theme::fonts().interRegular, 12.5f));
    g.setColour (theme::colours::textDim);
    g.drawFittedText (text, seedDescriptionArea, juce::Justification::topLeft, 2);
}

void Editor::paintReadouts (juce::Graphics& g) const
{
    static const char* const labels[] = { "SHORT-TERM  IN > OUT", "INTEGRATED OUT", "TRUE PEAK" };
    const auto labelFont = theme::makeFont (theme::fonts().interSemiBold, 9.5f).withExtraKerningFactor (0.1f);
    const auto valueFont = theme::makeFont (theme::fonts().groteskMedium, 13.5f);

    for (int i = 0; i < 3; ++i)
    {
        // Rows are 38 pixels apart, at y 578, 616 and 654, with the value 13 pixels below its
        // label. labels and readouts share the index, so their order has to match.
        const auto y = static_cast<float> (panelTop + 32 + 38 * i);
        g.setFont (labelFont);
        g.setColour (theme::colours::textMuted);
        g.drawText (labels[i], juce::Rectangle<float> (874.0f, y, 170.0f, 12.0f), juce::Justification::centredLeft, false);

        g.setFont (valueFont);
        g.setColour (theme::colours::text);
        g.drawText (readouts[static_cast<size_t> (i)], juce::Rectangle<float> (874.0f, y + 13.0f, 170.0f, 18.0f),
                    juce::Justification::centredLeft, true);
    }
}

void Editor::timerCallback()
{
    garden.tick (juce::Time::getMillisecondCounterHiRes());
    refreshStatus();
}

juce::String Editor::loudnessText (float lufs)
{
    if (lufs < rules::presenceThresholdLufs)
        return juce::String::fromUTF8 ("\xe2\x80\x94");
    return oneDecimal (lufs) + " LUFS";
}

juce::String Editor::timeText (int seconds)
{
    // The padding keeps two digits of seconds: 65 gives 1:05 rather than 1:5.
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

juce::String Editor::matchText (const dsp::Engine::Readings& meters)
{
    if (! meters.beforeMatched)
        return {};
    if (meters.beforeHeldDb >= 0.5f)
        return "Before is level-matched up to the ceiling, " + oneDecimal (meters.beforeHeldDb) + " dB under After.";
    return "Before is level-matched to After (" + juce::String (meters.beforeGainDb >= 0.0f ? "+" : "")
           + oneDecimal (meters.beforeGainDb) + " dB).";
}

void Editor::refreshStatus()
{
    const auto meters = processor.readings();
    readouts[0] = loudnessText (meters.shortTermIn) + juce::String::fromUTF8 ("  \xe2\x86\x92  ") + loudnessText (meters.shortTermOut);
    readouts[1] = loudnessText (meters.integratedOut);
    const auto truePeak = meters.truePeakOut;
    readouts[2] = truePeak < -100.0f ? juce::String::fromUTF8 ("\xe2\x80\x94") : oneDecimal (truePeak) + " dBTP";

    const auto settings = processor.currentSettings();
    // Restored values are limited to 1e8 s, far inside the range of int.
    const auto heard = static_cast<int> (juce::jlimit (0.0f, 1.0e9f, meters.heardSeconds));
    const auto learned = processor.displayLearnedIn.load();

    // The order sets the priority: a missing learned loudness comes first, since the last two
    // texts print that value. Once it is present, 45 seconds heard still shows the listening text
    // with 0:45; from 60 seconds on, a water fraction below 0.005 asks for water, and otherwise
    // the target is named.
    if (! rules::isPresent (learned))
        statusText = "Press play in your DAW: KVL Sprael listens to your track while it plays. Then pour the watering can over the garden.";
    else if (heard < 60)
        statusText = "Listening, heard " + timeText (heard) + ". Play the whole song once so it knows how loud it is overall.";
    else if (settings.waterFraction < 0.005f)
        statusText = "Your track: " + oneDecimal (learned) + " LUFS (heard " + timeText (heard) + "). Water it to sprael the master.";
    else
        statusText = "Your track: " + oneDecimal (learned) + " LUFS (heard " + timeText (heard) + "). Aiming for "
                     + oneDecimal (processor.targetLoudness (settings)) + " LUFS.";

    if (const auto matched = matchText (meters); matched.isNotEmpty() && ! settings.listenAfter)
        statusText << " " << matched;

    // Takes the held peak and clears it in one atomic step, so a peak stored by another thread
    // cannot fall between a read and a separate reset.
    peakMeter.setLevel (processor.peakHold.exchange (0.0f));

    // The first area starts at x 874, the left edge of the readouts, and takes in the meter. The
    // second starts at y 666 and covers the status text, so moving either text means changing
    // these offsets too.
    repaint (panelArea.getX() + 860, panelArea.getY(), std::max (0, panelArea.getWidth() - 860), panelArea.getHeight());
    repaint (panelArea.getX(), panelArea.getY() + 120, 620, std::max (0, panelArea.getHeight() - 120));
    // A seed chosen by the host (automation, its own controls) changes the backdrop, which the
    // window repaints only where asked.
    if (currentSeed() != paintedSeed)
        repaint (seedDescriptionArea);
}

// The processor's window is made here, in the one layer that knows both: the processor itself
// stays below the window.
juce::AudioProcessorEditor* Processor::createEditor()
{
    // The caller owns the new window and deletes it. The window keeps a reference to this
    // processor, so it has to go first.
    return new Editor (*this);
}
} // namespace sprael
