/*
 * Holds the colours shared by the drawing code, written as 0xAARRGGBB. All are fully opaque;
 * washes and hover shades are derived where they are used, with withAlpha, brighter or darker, so
 * a change here carries through to them.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The plug-in's palette: one dark, flat look with a warm orange accent.
namespace sprael::theme::colours
{
inline const juce::Colour background { 0xff121519 };
inline const juce::Colour header { 0xff181c21 };
inline const juce::Colour panel { 0xff1a1e23 };
inline const juce::Colour surface { 0xff232830 };
inline const juce::Colour line { 0xff2c323a };
inline const juce::Colour wellTop { 0xff1f262e };
inline const juce::Colour wellBottom { 0xff0b0e12 };
inline const juce::Colour text { 0xffe9edf0 };
inline const juce::Colour textDim { 0xffa9b1b9 };
inline const juce::Colour textMuted { 0xff6e7782 };
inline const juce::Colour accent { 0xffe0673f };
inline const juce::Colour focus { 0xff79b8e6 };
// LedMeter uses green for segments 0 to 9, amber for 10 to 12 and red for 13.
inline const juce::Colour ledGreen { 0xff5fe0bd };
inline const juce::Colour ledAmber { 0xffffbf5e };
inline const juce::Colour ledRed { 0xffff5d6c };
} // namespace sprael::theme::colours
