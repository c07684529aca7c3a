#include "garden/GardenPalette.h"
#include "dsp/engine/Seed.h"

#include <gtest/gtest.h>

#include <set>

namespace sprael
{
// Every seed flowers in a colour of its own: a seed added to the table without one would bloom in
// transparent black, or in another seed's colour.
TEST (GardenPalette, EverySeedHasAnOpaqueFlowerColourOfItsOwn)
{
    std::set<juce::uint32> seen;
    for (int i = 0; i < static_cast<int> (seeds().size()); ++i)
    {
        const auto colour = garden::colours::seedColour (i);
        EXPECT_TRUE (colour.isOpaque()) << seeds()[static_cast<size_t> (i)].name;
        EXPECT_TRUE (seen.insert (colour.getARGB()).second) << seeds()[static_cast<size_t> (i)].name;
    }
    // An index out of the table takes the nearest seed's colour, as the parameter clamps it.
    EXPECT_EQ (garden::colours::seedColour (-1), garden::colours::seedColour (0));
    EXPECT_EQ (garden::colours::seedColour (99), garden::colours::seedColour (static_cast<int> (seeds().size()) - 1));
}
} // namespace sprael
