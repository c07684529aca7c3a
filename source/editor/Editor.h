#pragma once

#include "garden/GardenView.h"
#include "render/KeptBackdrop.h"
#include "ui/Knob.h"
#include "ui/LedMeter.h"
#include "ui/LookAndFeel.h"
#include "ui/Selector.h"
#include "ui/Toggle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace sprael
{
class Processor;

/** The plug-in window: header, garden, control panel, readouts and status line. */
class Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit Editor (Processor& processorToEdit);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the readouts and the status line, feeds the peak meter, repaints their areas. */
    void refreshStatus();

    const std::array<juce::String, 3>& getReadouts() const noexcept { return readouts; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    GardenView& getGarden() noexcept { return garden; }

    static const juce::Rectangle<int> gardenArea;
    static const juce::Rectangle<int> panelArea;
    /** Where the seed's description is written, in the backdrop. */
    static const juce::Rectangle<int> seedDescriptionArea;
    static const juce::Colour waterTint;
    static const juce::Colour sunTint;

    /** "—" below -69, otherwise the value with one decimal and " LUFS". */
    static juce::String loudnessText (float lufs);
    /** Whole seconds as minutes:seconds, e.g. 75 -> "1:15". */
    static juce::String timeText (int seconds);
    /** What the status line adds while Before is level-matched; empty when it is not. */
    static juce::String matchText (const dsp::Engine::Readings& meters);

private:
    void timerCallback() override;
    /** The header, the panel and its titles: what the controls sit on. */
    void paintBackdrop (juce::Graphics& g) const;
    void paintSeedDescription (juce::Graphics& g) const;
    void paintReadouts (juce::Graphics& g) const;
    /** The Seed choice the backdrop shows: its key. */
    juce::int64 currentSeed() const;

    Processor& processor;
    theme::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::Drawable> logo;
    render::KeptBackdrop backdrop;
    juce::int64 paintedSeed = -1; ///< the seed the window's backdrop was last painted with
    GardenView garden;
    juce::TextButton newTrackButton { "NEW TRACK" };
    juce::TextButton resetButton { "RESET" };
    ui::Selector listenSelector;
    ui::Toggle matchToggle;
    ui::Selector seedSelector;
    ui::Knob waterKnob;
    ui::Knob sunKnob;
    ui::LedMeter peakMeter;
    std::array<juce::String, 3> readouts;
    juce::String statusText;
    juce::TooltipWindow tooltipWindow { this, 600 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace sprael
