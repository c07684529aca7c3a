/*
 * Checks the two-stage gating of integrated loudness on hand-made groups of blocks, with no audio
 * involved. Each group becomes a level, an energy and a count, and the result is compared with a
 * figure worked out by hand.
 */
#include "dsp/meters/LoudnessGate.h"

#include <gtest/gtest.h>

#include <vector>

using sprael::dsp::LoudnessGate;
using sprael::dsp::LoudnessMeter;

namespace
{
struct Group
{
    double lufs;
    int blocks;
};

double gate (const std::vector<Group>& groups)
{
    // The energy handed over is the group's total, mean square times block count, so three blocks
    // at -20 pull three times as hard as one.
    return LoudnessGate::gatedLoudness ([&groups] (const auto& visit) {
        for (const auto& g : groups)
            visit (g.lufs, g.blocks * LoudnessMeter::meanSquareOf (g.lufs), g.blocks);
    });
}

TEST (LoudnessGate, LeavesOutBlocksAtTheAbsoluteAndUnderTheRelativeGate)
{
    struct Case
    {
        const char* name;
        std::vector<Group> groups;
        double expected;
    };
    // With -20 and -30 the mean energy is (0.01 + 0.001) / 2 = 0.0055, or -22.596. The relative
    // gate then sits near -32.6, so both stay.
    const Case cases[] = {
        { "no blocks", {}, LoudnessMeter::noReading },
        { "one block", { { -20.0, 1 } }, -20.0 },
        { "a block at -70 LUFS", { { -70.0, 1 } }, LoudnessMeter::noReading },
        { "a block just above -70 LUFS", { { -69.99, 1 } }, -69.99 },
        { "within 10 LU both count", { { -20.0, 1 }, { -30.0, 1 } }, -22.596 },
        { "20 LU under the rest", { { -20.0, 1 }, { -40.0, 1 } }, -20.0 },
        { "groups weigh by their blocks", { { -20.0, 3 }, { -26.0, 1 } }, -20.900 },
        // Were the blocks under -70 counted in the mean, the threshold would fall to -70 and
        // let the -40 block in.
        { "the relative gate ignores what the absolute one left out", { { -20.0, 1 }, { -40.0, 1 }, { -80.0, 10000 } }, -20.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (gate (c.groups), c.expected, 1e-3);
    }
}

TEST (LoudnessGate, MeanSquareIsTheInverseOfLoudness)
{
    for (const double lufs : { -69.5, -23.0, -0.691, 3.0 })
        EXPECT_NEAR (LoudnessMeter::loudnessOf (LoudnessMeter::meanSquareOf (lufs)), lufs, 1e-12) << lufs;
}
} // namespace
