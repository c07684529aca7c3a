/*
 * Declares the overrides through which JUCE asks for fonts, layouts and painting. JUCE calls them
 * on the instance installed on a component or its nearest parent that has one. The class adds no
 * data of its own, so anything that differs between widgets has to come from the widget passed in.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::theme
{
/** The plug-in's look: flat rounded surfaces, a tint wash for "on" states and a shared focus ring.
    The editor installs one instance on itself and on its tooltip window. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    // drawButtonText calls this too, so a change here reaches the painted text.
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // Only labels with the "lcd" property set are drawn differently from the base class.
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    // Applies to every slider using this look, rotary or not.
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    // Must leave room for the margins and font that drawTooltip uses.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
};
} // namespace sprael::theme
