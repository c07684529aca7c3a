#pragma once

#include <array>
#include <cstddef>

namespace sprael
{
/** A loudness target the user can choose. */
struct Seed
{
    const char* name;
    const char* description;
    double targetLufs;
};

/** How many seeds there are: what sizes anything kept per seed (its colour, its button). */
inline constexpr std::size_t seedCount = 3;

/** The seeds in the order of the Seed parameter's choices. Safe from any thread, and free of
    allocation, so the audio thread may read it from its first block on. */
const std::array<Seed, seedCount>& seeds();
} // namespace sprael
