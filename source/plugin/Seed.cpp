/*
 * Builds a fixed table of loudness targets on first use, then returns the same one.
 */
#include "plugin/Seed.h"

namespace sprael
{
const std::vector<Seed>& seeds()
{
    static const std::vector<Seed> list {
        { "Streaming", "Spotify, Apple Music, YouTube", -14.0 },
        { "Balanced", "louder, still open", -11.0 },
        { "Club", "loud for DJ sets", -9.0 },
    };
    return list;
}
} // namespace sprael
