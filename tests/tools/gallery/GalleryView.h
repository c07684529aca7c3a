#pragma once

#include "plugin/Processor.h"

#include "ui/Knob.h"
#include "ui/LedMeter.h"
#include "ui/LookAndFeel.h"
#include "ui/Selector.h"
#include "ui/Toggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::gallery
{
/** One window-sized sheet with every custom control of the plug-in in its main states. */
class GalleryView : public juce::Component
{
public:
    GalleryView();
    ~GalleryView() override;

    void paint (juce::Graphics& g) override;

    /** Renders the sheet. Where a display lets components take keyboard focus, the focus samples are
        rendered one at a time with the focus on them; returns how many of them got it. */
    juce::Image render (float scale, int& focusedSamples);

private:
    struct Note
    {
        juce::Rectangle<int> area;
        juce::String text;
    };

    Processor& processorWith (std::initializer_list<std::pair<const char*, float>> values);
    template <typename ComponentType>
    ComponentType& place (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds, const juce::String& note);
    void note (juce::Rectangle<int> sample, const juce::String& text);

    void buildButtons();
    void buildSelectors();
    void buildKnobs();
    void buildMeters();

    void paintSurfaces (juce::Graphics& g);
    void paintDrawnKnobs (juce::Graphics& g);
    void paintTooltipsAndMenu (juce::Graphics& g);

    juce::Image snapshot (float scale);

    theme::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::Drawable> logo;
    std::vector<std::unique_ptr<Processor>> processors;
    std::vector<std::unique_ptr<juce::Component>> controls;
    std::vector<Note> notes;
    std::vector<juce::Component*> focusSamples;
    ui::ParamSlider* editingSlider = nullptr;
};
} // namespace sprael::gallery
