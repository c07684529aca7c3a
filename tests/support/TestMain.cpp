#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// One main for the whole test binary: the framework is initialised once (message manager
// included) so that processor and editor tests can create components and timers.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
