#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sprael::render
{
/** Keeps a control's last painted look in an image, so that a window repainting every frame
    copies it instead of painting the control again. Whatever the control or one of its children
    repaints is painted afresh on the next paint, as with the framework's own buffering.

    The image holds the control over what its parent paints beneath it, painted on the window's
    own pixel grid, so copying it gives the very pixels that painting the control would; a
    control painted into a transparent image and blended on would be off by a shade wherever its
    layers overlap. What lies beneath must not change while the control stays where it is.

    Only a 1:1 paint uses the image: in a scaled window it would be drawn off the window's pixel
    grid and blur, so there the control paints itself as if it had no cache. */
class CachedLook : public juce::CachedComponentImage
{
public:
    /** paintBeneath paints the parent's look, in the parent's coordinates. */
    using Backdrop = std::function<void (juce::Graphics&)>;

    CachedLook (juce::Component& owner, Backdrop paintBeneath);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    /** Gives `component` a CachedLook of its own. */
    static void keep (juce::Component& component, Backdrop paintBeneath);

private:
    void makeImage (juce::Rectangle<int> bounds, juce::Point<int> origin);
    void repaintStaleParts (juce::Rectangle<int> bounds);

    juce::Component& owner;
    Backdrop backdrop;
    juce::Image image; ///< RGB, from the window's top left to the owner's bottom right and a column
    juce::Image view; ///< the part of `image` the owner covers
    juce::Point<int> imageOrigin; ///< where the owner lies in `image`
    juce::Point<int> imagePosition; ///< where in the parent the image was painted
    juce::RectangleList<int> validArea;
};
} // namespace sprael::render
