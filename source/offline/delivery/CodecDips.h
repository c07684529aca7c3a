#pragma once

#include "offline/delivery/CodecCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace sprael::offline
{
/** Short dips of a master's gain where a codec decodes it over the ceiling at a few places only.

    FFmpeg's AAC encoder puts bursts of its noise substitution at a few dozen places of a loud
    master, up to several dB over the rest of the decoded audio, and where they fall changes with
    any change of the master. Lowering the whole ceiling for them costs loudness everywhere and
    holds them no better; a dip of the few blocks around each lowers what the encoder codes
    there, and the master is coded again until every codec holds. The ceiling comes down only for
    the peaks beyond the share of blocks left to dips (peakBeyondDips), so what every block shares
    (Opus's spread, AAC's own) is still taken by the limiter, the dips cost the loudness of a few
    short moments, and the report measures the master as dipped.

    A dip lowers its block and the one on either side (a coded frame reaches that far) by the
    block's overshoot and a margin, deepening on each round the block stands over again (up to
    deepestDb), and fades in and out over fadeSamples with a raised cosine. The gain only ever
    lowers a sample and moves too slowly to make a peak of its own.

    Usage:
        CodecDips dips (master.getNumSamples());
        while (dips.deepen ({ &reading.blockPeaks }, ceilingDbtp)) { dips.apply (master, dipped); check again }
*/
class CodecDips
{
public:
    static constexpr int blockSamples = CodecCheck::blockSamples;
    /** The share of a master's blocks whose decoded peaks are left to dips. */
    static constexpr double share = 0.005;
    /** Blocks this close under the ceiling are dipped too, and every dip aims this far under
        it: coded again, a block may decode over it. */
    static constexpr double nearDb = 0.1;
    /** How much further a block over the ceiling is dipped than by its overshoot: coded again, a
        burst comes back a dB or so higher or lower. */
    static constexpr double marginDb = 1.0;
    static constexpr double deepestDb = 6.0;
    static constexpr int fadeSamples = 512;
    /** Codings of the dipped master, at most. */
    static constexpr int maximumRounds = 10;

    /** The highest decoded peak (dBTP) outside the share of the highest blocks left to dips: what
        the ceiling is to come down for. noReading for an empty profile. */
    static double peakBeyondDips (const std::vector<float>& blockPeaks);

    explicit CodecDips (int numSamples);

    /** Deepens the dips at every block where a profile (CodecCheck::Reading::blockPeaks) stands
        over the ceiling or within nearDb under it: by its overshoot, and marginDb more where it
        is over; false when nothing could go deeper. */
    bool deepen (const std::vector<const std::vector<float>*>& profiles, double ceilingDbtp);

    /** `dipped` = `master` under the dips' gain (sized as the master). */
    void apply (const juce::AudioBuffer<float>& master, juce::AudioBuffer<float>& dipped) const;

    /** The dip (dB, 0 or more) of each sample, as apply() gives it. */
    double depthAt (int sample) const;

    /** Blocks dipped, and the deepest dip, dB. */
    int count() const;
    double deepest() const;
    bool empty() const { return count() == 0; }

private:
    /** The dip on a block's whole length: the deepest of its own and its neighbours'. */
    double plateau (int block) const;

    int samples;
    std::vector<double> depthDb; // per block, as deepened
};
} // namespace sprael::offline
