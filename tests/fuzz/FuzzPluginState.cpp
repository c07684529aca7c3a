// Fuzzes the plug-in's state block: whatever a host hands to setStateInformation, the plug-in
// restores what it can, saves a state again and processes audio to finite samples.
#include "plugin/Processor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Made once and never destroyed: the fuzzer ends the process with exit(), after the
    // framework's own statics are gone.
    static auto* const framework = new juce::ScopedJuceInitialiser_GUI();
    static auto* const plugin = [] {
        auto* p = new sprael::Processor();
        p->prepareToPlay (48000.0, 256);
        return p;
    }();
    (void) framework;
    auto& processor = *plugin;

    processor.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, 1 << 20)));
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    juce::AudioBuffer<float> block (2, 256);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 2; ++c)
            block.setSample (c, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            if (! std::isfinite (block.getSample (c, i)))
                __builtin_trap();
    return 0;
}
