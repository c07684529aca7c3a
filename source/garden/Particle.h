#pragma once

#include <cstdint>

namespace sprael
{
/** A drop from the can or a leaf falling from a wilting plant, in view pixels. */
struct Particle
{
    enum class Kind : std::int32_t
    {
        drop = 0,
        leaf = 1
    };

    float x = 0.0f;
    float y = 0.0f;
    float vx = 0.0f; ///< pixels per second
    float vy = 0.0f; ///< pixels per second, downwards
    float life = 1.0f; ///< removed at 0 or below
    float size = 1.0f; ///< leaf size; drops carry 1
    float phase = 0.0f; ///< flutter phase of a leaf; drops carry 0
    Kind kind = Kind::drop;
};
} // namespace sprael
