#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace sprael::render
{
/** A window's opaque backdrop, painted once into an image of the window's size and copied into
    every frame until the size or what it shows (`key`) changes. Painted on opaque ground, its
    pixels stay opaque, and the copy sets them as drawing the image would. */
class KeptBackdrop
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    /** Draws the backdrop of a window of `size` into g at its origin; `paint` must cover every
        pixel with opaque paint. Scaled contexts are painted directly. */
    void draw (juce::Graphics& g, juce::Point<int> size, juce::int64 key, const Painter& paint);

private:
    juce::Image image;
    juce::int64 keptKey = 0;
};
} // namespace sprael::render
