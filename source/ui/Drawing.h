#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing routines shared by the look and feel, the controls and the editor's own painting.
namespace sprael::theme
{
/** The colour in the component's "tint" property, or the accent when it has none. */
juce::Colour tintOf (const juce::Component& component);

/** The keyboard-focus outline, drawn half a pixel inside r. */
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize);

/** A rotary knob: track, value arc with glow, shaded cap and indicator. */
void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float proportion, float startAngle,
               float endAngle, juce::Colour tint, bool hover, bool bipolar);

/** A flat panel with a hairline outline; corners are never tighter than 10. */
void drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize);

/** The recessed well behind the LED meter. */
void drawMeterWell (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize);

/** A small letter-spaced upper-case caption. */
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification, float maxHeight);

/** A centred upper-case title with a hairline rule on each side. */
void drawSectionTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

/** The window's header band with logo, title and tagline; logo may be null. */
void drawHeader (juce::Graphics& g, int width, const juce::Drawable* logo, const juce::String& title,
                 const juce::String& tagline);
} // namespace sprael::theme
