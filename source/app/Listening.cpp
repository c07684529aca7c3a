/*
 * Runs a song through the processor block by block without a sound device, recording the loudness
 * in and out along the way. run() prepares the processor, then alternates between filling a block
 * and processing it in place, and writes the readings into the song's lanes. fillBlock() depends
 * only on its arguments, so it serves playback too.
 */
#include "app/Listening.h"

#include "plugin/Processor.h"

namespace sprael::app
{
void Listening::prepare (Processor& processor, const Song& song, int blockSize)
{
    const auto channels = song.numChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (song.sampleRate(), blockSize);
    processor.prepareToPlay (song.sampleRate(), blockSize);
}

void Listening::fillBlock (const Song& song, juce::int64 position, juce::AudioBuffer<float>& block) noexcept
{
    const auto& audio = song.audio();
    // This is 0 from the song's end onwards. With 100 samples left and a block of 512, 100 are
    // copied and 412 cleared.
    const auto available = juce::jlimit<juce::int64> (0, block.getNumSamples(), song.length() - position);
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        // Channels beyond the song's own repeat its last one.
        const int source = std::min (channel, audio.getNumChannels() - 1);
        if (available > 0)
            block.copyFrom (channel, 0, audio, source, static_cast<int> (position), static_cast<int> (available));
        if (available < block.getNumSamples())
            block.clear (channel, static_cast<int> (available), block.getNumSamples() - static_cast<int> (available));
    }
}

void Listening::run (Processor& processor, const Song& song, int blockSize, const std::function<void (double)>& progress)
{
    prepare (processor, song, blockSize);
    // A new song: nothing of the last one is kept.
    processor.requestNewTrack();

    juce::AudioBuffer<float> block (song.numChannels(), blockSize);
    juce::MidiBuffer midi;
    const auto latency = processor.getLatencySamples();
    const auto laneStep = static_cast<juce::int64> (Song::laneStepSeconds * song.sampleRate());
    juce::int64 nextLane = 0;
    for (juce::int64 position = 0; position < song.length(); position += blockSize)
    {
        fillBlock (song, position, block);
        processor.processBlock (block, midi);
        // What the meters read at the end of the block describes the song up to there, as heard
        // through the latency.
        const auto heard = position + blockSize - latency;
        // Writes once the heard position reaches the next lane due. With blocks of 512 and a
        // latency of 1000, the first block ends at -488 and is skipped, the second ends at 24 and
        // writes.
        if (heard >= nextLane * laneStep)
        {
            const auto readings = processor.readings();
            const int lane = song.laneIndexAt (heard);
            song.setIn (lane, readings.shortTermIn);
            song.setOut (lane, readings.shortTermOut);
            nextLane = lane + 1;
        }
        // Reports every 256th block, starting with the first, to keep the callback rare.
        if (progress && (position / blockSize) % 256 == 0)
            progress (static_cast<double> (position) / static_cast<double> (song.length()));
    }
    if (progress)
        progress (1.0);
}
} // namespace sprael::app
