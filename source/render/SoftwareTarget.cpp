#include "render/SoftwareTarget.h"

namespace sprael::render
{
namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleClip = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;

/** Reaches the renderer's current state, which it keeps to itself. */
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SoftwareState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&SoftwareRendererState::stack));
    }
};
} // namespace

std::optional<SoftwareTarget> SoftwareTarget::of (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return {};
    auto& state = SoftwareRendererState::of (*renderer);
    if (state.image.getFormat() != juce::Image::ARGB || ! state.transform.isOnlyTranslated
        || state.fillType.colour.getAlpha() != 0xff)
        return {};
    if (state.clip == nullptr)
        return SoftwareTarget { state.image, state.transform.offset, {} };
    // An edge table clip can cover pixels partly, and those the renderer blends.
    const auto* rectangles = dynamic_cast<const RectangleClip*> (state.clip.get());
    if (rectangles == nullptr)
        return {};
    return SoftwareTarget { state.image, state.transform.offset, rectangles->clip };
}
} // namespace sprael::render
