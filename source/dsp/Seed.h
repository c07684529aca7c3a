#pragma once

#include <array>

namespace sprael
{
/** A loudness target the user can choose. */
struct Seed
{
    const char* name;
    const char* description;
    double targetLufs;
};

/** The seeds in the order of the Seed parameter's choices. Safe from any thread, and free of
    allocation, so the audio thread may read it from its first block on. */
const std::array<Seed, 3>& seeds();
} // namespace sprael
