#include "dsp/engine/Seed.h"

namespace sprael
{
const std::array<Seed, seedCount>& seeds()
{
    // Constant-initialised: nothing runs, locks or allocates on first use.
    static constexpr std::array<Seed, seedCount> list { {
        { "Streaming", "Spotify, Apple Music, YouTube", -14.0 },
        { "Balanced", "louder, still open", -11.0 },
        { "Club", "loud for DJ sets", -9.0 },
    } };
    return list;
}
} // namespace sprael
