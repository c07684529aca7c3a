/*
 * Builds settings and learned states for engine tests, drives the engine block by block and copies
 * its level history out; no helper calls prepare, so the test must do that first.
 */
#pragma once

#include "dsp/engine/Engine.h"
#include "support/TestSignals.h"

namespace sprael::test
{
inline dsp::EngineSettings settingsWith (float water, int seed = 0, float sun = 0.0f, bool after = true)
{
    dsp::EngineSettings s;
    s.waterFraction = water;
    s.seed = seed;
    s.sun = sun;
    s.listenAfter = after;
    return s;
}

// The one loudness fills both leading fields, learnedIn and learnedPre, so they start equal.
inline dsp::LearnedState learnedWith (double in, double loss = 0.0, double seconds = 60.0)
{
    return { in, in, loss, seconds };
}

/** Runs a whole buffer through the engine in place, in blocks of `blockSize`. */
inline void runEngine (dsp::Engine& engine, juce::AudioBuffer<float>& buffer, int blockSize,
                       const dsp::EngineSettings& settings, bool learn)
{
    processInBlocks (buffer, { blockSize }, [&] (juce::AudioBuffer<float>& block) { engine.process (block, settings, learn); });
}

/** Runs `seconds` of silence (or of a constant signal) through the engine. */
inline void runSilence (dsp::Engine& engine, double seconds, double sampleRate, const dsp::EngineSettings& settings,
                        bool learn = false, int blockSize = 512)
{
    juce::AudioBuffer<float> block (2, blockSize);
    const auto total = static_cast<int> (seconds * sampleRate);
    // Only whole blocks are sent, so the length rounds up: 1 s at 48000 Hz in blocks of 512 gives
    // 94 blocks, 48128 samples.
    for (int done = 0; done < total; done += blockSize)
    {
        // Processing is in place, so without this the last output would become the next input.
        block.clear();
        engine.process (block, settings, learn);
    }
}

inline dsp::Engine::LevelHistory historyOf (const dsp::Engine& engine)
{
    dsp::Engine::LevelHistory history;
    engine.copyHistory (history);
    return history;
}
} // namespace sprael::test
