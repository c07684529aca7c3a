/*
 * Plays one song through the processor to the sound device. Requests to play or seek are left in
 * atomics, and the device callback acts on them. The callback calls produce(), which has
 * renderNext() fill the staging buffer in fixed blocks at the song's rate and then hands the
 * samples on at the device's rate. applyTransport() makes the fades, the jumps and the silence
 * that covers the processor's latency. attach() and detach() change the song only while no
 * callback is using it.
 */
#include "app/Player.h"

#include "app/Listening.h"
#include "plugin/Processor.h"

#include <cmath>
#include <thread>

namespace sprael::app
{
namespace
{
/** How long detach() waits for a fade out before it lets go anyway. */
constexpr double detachWaitMs = 200.0;
} // namespace

Player::Player (Processor& processorToPlay) : processor (processorToPlay)
{
    block.setSize (maximumOutputChannels, renderBlock);
    prepareForDevice (renderBlock, 48000.0);
    // A rate of 0 makes the callback give silence until prepareForDevice() sets a real one.
    outputRate.store (0.0);
}

Player::~Player() { detach(); }

void Player::prepareForDevice (int maximumBlockSize, double rate)
{
    // renderNext() adds whole blocks, so the staging needs room for up to one block more than a
    // device block consumes. The callback works its largest piece out from this same sum, so the
    // two must change together.
    const auto capacity = 2 * renderBlock + static_cast<int> (std::ceil (std::max (1, maximumBlockSize) * maximumRateRatio)) + 16;
    staging.setSize (maximumOutputChannels, capacity, false, true);
    stagedStart = stagedEnd = 0;
    for (auto& interpolator : interpolators)
        interpolator.reset();
    gain = 0.0f; // whatever played before, the device starts with a fade in
    outputRate.store (rate);
}

void Player::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepareForDevice (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
    deviceRunning.store (true);
}

void Player::audioDeviceStopped()
{
    // Clearing these flags also ends a wait in detach(), as no further callback would finish the
    // fade.
    deviceRunning.store (false);
    sounding.store (false);
    outputRate.store (0.0);
}

void Player::detach()
{
    // Only a running device can carry out the fade, so otherwise there is nothing to wait for.
    if (live.load() != nullptr && deviceRunning.load() && sounding.load())
    {
        playing.store (false);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (sounding.load() && deviceRunning.load() && juce::Time::getMillisecondCounterHiRes() - start < detachWaitMs)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // The order matters: a callback that starts after this finds no song, and one already inside
    // has raised inCallback and is waited for. Only then may the song be released.
    live.store (nullptr);
    while (inCallback.load())
        std::this_thread::yield();
    playing.store (false);
    sounding.store (false);
    song.reset();
    current = nullptr;
}

void Player::attach (std::shared_ptr<const Song> newSong)
{
    detach();
    song = std::move (newSong);
    if (song == nullptr)
        return;
    current = song.get();
    readPosition = 0;
    gain = 0.0f;
    // The gain's change per sample at the song's rate: a fade of 10 ms at 48000 Hz would take 480
    // steps of 1/480.
    fadeStep = static_cast<float> (1.0 / (fadeSeconds * current->sampleRate()));
    jumpTarget = -1;
    holdSamples = 0;
    rendering = false;
    holdOnStart = true;
    stagedStart = stagedEnd = 0;
    for (auto& interpolator : interpolators)
        interpolator.reset();
    seekRequest.store (-1);
    heardPosition.store (0);
    // Published last, so that the callback does not use the plain fields above before they are all
    // set.
    live.store (current);
}

void Player::setPlaying (bool shouldPlay) noexcept { playing.store (shouldPlay); }

void Player::seek (double seconds) noexcept
{
    // The clamp keeps a request at 0 or more, since -1 stands for no request. A later seek
    // replaces one not yet taken up.
    if (const auto* s = live.load())
        seekRequest.store (juce::jlimit<juce::int64> (0, s->length(), static_cast<juce::int64> (seconds * s->sampleRate())));
}

double Player::positionSeconds() const noexcept
{
    if (const auto* s = live.load())
        return static_cast<double> (heardPosition.load()) / s->sampleRate();
    return 0.0;
}

void Player::beginJump (juce::int64 target) noexcept
{
    // While sound is rendered, the jump waits for applyTransport() to fade out. Otherwise the
    // position can move at once, and the next start is held back by the latency.
    if (rendering)
        jumpTarget = target;
    else
    {
        readPosition = target;
        holdOnStart = true;
        heardPosition.store (target);
    }
}

void Player::applyTransport (int length) noexcept
{
    // A pending jump fades out just as a pause does, though playing stays true. The gain rises
    // again once the jump is done.
    const bool wanted = playing.load() && jumpTarget < 0;
    const int channels = current->numChannels();
    for (int i = 0; i < length; ++i)
    {
        // A hold comes before the fade in and may span blocks: 1000 samples in blocks of 512
        // silence the first block and 488 samples of the second.
        if (holdSamples > 0)
        {
            --holdSamples;
            for (int c = 0; c < channels; ++c)
                block.setSample (c, i, 0.0f);
            continue;
        }
        gain = wanted ? std::min (1.0f, gain + fadeStep) : std::max (0.0f, gain - fadeStep);
        for (int c = 0; c < channels; ++c)
            block.getWritePointer (c)[i] *= gain;
    }
    // Jumps and pauses take effect only at the end of a block, once the gain has reached zero and
    // no hold is left.
    if (gain > 0.0f || holdSamples > 0)
        return;
    if (jumpTarget >= 0)
    {
        // Faded out: the processor goes on from the new place, silent while its latency still
        // plays the old one.
        readPosition = jumpTarget;
        jumpTarget = -1;
        holdSamples = processor.getLatencySamples();
    }
    else if (! playing.load())
        rendering = false; // a pause has faded out
}

void Player::renderNext() noexcept
{
    const auto latency = processor.getLatencySamples();
    if (! rendering && playing.load())
    {
        rendering = true;
        // After a seek, an end or a new song, the latency is covered with silence. Resuming from a
        // pause needs none, because the processor still holds the samples that come next.
        if (holdOnStart)
            holdSamples = latency;
        holdOnStart = false;
    }

    if (rendering)
    {
        const auto length = current->length();
        if (jumpTarget < 0)
        {
            const auto fadeLength = static_cast<juce::int64> (std::ceil (1.0f / fadeStep));
            // A loop jumps early, leaving room for this block and the fade: with 100000 samples, a
            // block of 512 and a fade of 480, from 99008 on. Without a loop, reading continues
            // over silence past the end until the latency has drained.
            if (looping.load() && readPosition + renderBlock + fadeLength >= length)
                jumpTarget = 0;
            else if (! looping.load() && readPosition >= length + latency)
            {
                // The end, heard to its last sample: stop, ready to play from the start again.
                playing.store (false);
                rendering = false;
                readPosition = 0;
                holdOnStart = true;
                gain = 0.0f;
                heardPosition.store (0);
            }
        }
    }

    if (rendering)
    {
        // Refers to the memory of block with the song's channel count, so the processor works in
        // place.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), current->numChannels(), renderBlock);
        Listening::fillBlock (*current, readPosition, view);
        readPosition += renderBlock;
        processor.processBlock (view, midi);
        // Taken before applyTransport() changes the state: only blocks that begin at full gain,
        // with no jump or hold pending, update the song's loudness lane.
        const bool steady = jumpTarget < 0 && holdSamples == 0 && gain >= 1.0f;
        applyTransport (renderBlock);
        if (steady)
            current->setOut (current->laneIndexAt (readPosition - latency), processor.readings().shortTermOut);
    }
    else
        block.clear();

    // A mono song fills both staging channels.
    const int source1 = current->numChannels() > 1 ? 1 : 0;
    staging.copyFrom (0, stagedEnd, block, 0, 0, renderBlock);
    staging.copyFrom (1, stagedEnd, block, source1, 0, renderBlock);
    stagedEnd += renderBlock;
}

void Player::compactStaging() noexcept
{
    if (stagedStart == 0)
        return;
    const int count = stagedEnd - stagedStart;
    for (int c = 0; c < maximumOutputChannels; ++c)
    {
        auto* data = staging.getWritePointer (c);
        // The ranges may overlap, which memmove allows.
        std::memmove (data, data + stagedStart, static_cast<size_t> (count) * sizeof (float));
    }
    stagedStart = 0;
    stagedEnd = count;
}

void Player::produce (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    const double ratio = current->sampleRate() / outputRate.load();
    const bool converting = std::abs (ratio - 1.0) > 1.0e-9;
    // From 44100 to 48000 Hz the ratio is 0.91875, so 512 output samples need 471 song samples,
    // plus 4 to spare.
    const int needed = converting ? static_cast<int> (std::ceil (numSamples * ratio)) + 4 : numSamples;

    compactStaging();
    while (stagedEnd - stagedStart < needed && stagedEnd + renderBlock <= staging.getNumSamples())
        renderNext();

    // Without conversion one sample is used for each one put out. An interpolator reports its own
    // count, which can vary between calls.
    int used = numSamples;
    for (int c = 0; c < std::min (numOutputs, maximumOutputChannels); ++c)
    {
        if (outputs[c] == nullptr)
            continue;
        const auto* source = staging.getReadPointer (c, stagedStart);
        if (converting)
            used = interpolators[static_cast<size_t> (c)].process (ratio, source, outputs[c], numSamples);
        else
            std::copy (source, source + numSamples, outputs[c]);
    }
    stagedStart = std::min (stagedEnd, stagedStart + used);

    const auto staged = static_cast<juce::int64> (stagedEnd - stagedStart);
    // Reading runs ahead of hearing by what is staged and by the latency: at 10000 with 200 staged
    // and a latency of 1000, 8800 is heard. While paused, the stored position stays as it was.
    if (rendering)
        heardPosition.store (juce::jlimit<juce::int64> (0, current->length(), readPosition - staged - processor.getLatencySamples()));
    sounding.store (rendering || gain > 0.0f);
}

void Player::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&)
{
    // Raised before live is read, because detach() relies on that order.
    inCallback.store (true);
    // Cleared first, so that channels the player does not fill, and calls without a song, give
    // silence.
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    if (live.load() != nullptr && outputRate.load() > 0.0)
    {
        juce::ScopedNoDenormals noDenormals;
        if (const auto target = seekRequest.exchange (-1); target >= 0)
            beginJump (target);
        // A device may ask for more than it said it would: in pieces the staging holds.
        const int piece = std::max (1, static_cast<int> ((staging.getNumSamples() - 2 * renderBlock - 16) / maximumRateRatio));
        std::array<float*, maximumOutputChannels> channels {};
        for (int done = 0; done < numSamples; done += piece)
        {
            const int count = std::min (piece, numSamples - done);
            for (int c = 0; c < std::min (numOutputs, maximumOutputChannels); ++c)
                channels[static_cast<size_t> (c)] = outputs[c] != nullptr ? outputs[c] + done : nullptr;
            produce (channels.data(), std::min (numOutputs, maximumOutputChannels), count);
        }
    }
    inCallback.store (false);
}
} // namespace sprael::app
