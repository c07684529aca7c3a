#pragma once

#include <cstdint>

namespace sprael
{
/** Where the ground and the plant strip lie in a garden of the given size (view pixels). */
struct GardenGeometry
{
    static constexpr int visibleColumns = 200;

    GardenGeometry (float viewWidth, float viewHeight)
        : width (viewWidth),
          height (viewHeight),
          groundY (0.68f * viewHeight),
          stripRight (viewWidth - 90.0f),
          columnSpacing ((viewWidth - 130.0f) / static_cast<float> (visibleColumns))
    {
    }

    /** The x of a column's plant when `scroll` is the column shown at the right end. */
    float columnX (double scroll, std::int64_t column) const
    {
        const auto behind = static_cast<float> (scroll - static_cast<double> (column));
        return stripRight - behind * columnSpacing - 0.5f * columnSpacing;
    }

    float width;
    float height;
    float groundY;
    float stripRight;
    float columnSpacing;
};
} // namespace sprael
