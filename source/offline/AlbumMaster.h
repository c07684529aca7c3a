#pragma once

#include "offline/OfflineMaster.h"

#include <vector>

namespace sprael::offline
{
/** The outcome of mastering several files as one album. */
struct AlbumResult
{
    juce::String error; // why the album could not be mastered (then no song's output is whole)
    std::vector<MasterResult> songs; // each song's own figures; gain, aim and state are the album's
    MasterResult album; // the album's figures (all songs played in order) and how it landed
};

/** Masters songs as one album, the way a mastering engineer sets one level for a record: the
    engine listens to every song once, the album's loudness is gated over all of them together,
    and every song is mastered from the album's learned state, then lifted by as much loudness as
    the album, so the album lands on the aim and the songs keep the level differences their mix
    gave them. Where the limiter holds a loud song back, the others make up for it. */
class AlbumMaster
{
public:
    struct Song
    {
        juce::AudioFormatReader* reader = nullptr; // mono or stereo, any rate; outlives the call
        OfflineMaster::OutputConsumer consumeOutput; // as for one file; may be empty
        std::function<void (double)> progress; // 0..1 for this song; may be empty
    };

    /** Mastering passes at most, each over the songs that have not yet reached their places. */
    static constexpr int maximumPasses = 6;

    /** How much more gain than the album's own a song louder than the album may get to keep its
        place, dB. Beyond it the limiter would flatten the song: it stays under its place, and the
        other songs make up for it. */
    static constexpr double maximumExtraPushDb = 6.0;

    /** Masters the songs, up to `threads` at a time. When the album misses the aim by more than
        the tolerance, the shared loss is corrected by the miss and every song is mastered again. */
    static AlbumResult master (const std::vector<Song>& songs, const dsp::EngineSettings& settings, int threads);
};
} // namespace sprael::offline
