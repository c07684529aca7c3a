#pragma once

#include <vector>

namespace sprael
{
/** A loudness target the user can choose. */
struct Seed
{
    const char* name;
    const char* description;
    double targetLufs;
};

/** The seeds in the order of the Seed parameter's choices. Safe from any thread. */
const std::vector<Seed>& seeds();
} // namespace sprael
