#include "offline/AlbumMaster.h"

#include "dsp/engine/ProductRules.h"
#include "dsp/meters/LoudnessMeter.h"
#include "offline/LandingCourse.h"
#include "offline/LoadedTrack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>
#include <thread>

namespace sprael::offline
{
namespace
{
/** Runs work (0) .. work (count - 1), up to `threads` at a time, this thread among them. */
template <typename Work>
void inParallel (size_t count, int threads, const Work& work)
{
    std::atomic<size_t> next { 0 };
    const auto worker = [&] {
        for (size_t index = next++; index < count; index = next++)
            work (index);
    };
    const auto helpers = std::min (count, static_cast<size_t> (std::max (1, threads))) - 1;
    std::vector<std::thread> pool;
    for (size_t i = 0; i < helpers; ++i)
        pool.emplace_back (worker);
    worker();
    for (auto& thread : pool)
        thread.join();
}

std::vector<const LoudnessReport*> reportsOf (const std::vector<MasterResult>& songs, LoudnessReport MasterResult::*which)
{
    std::vector<const LoudnessReport*> reports;
    reports.reserve (songs.size());
    for (const auto& song : songs)
        reports.push_back (&(song.*which));
    return reports;
}

/** What the engine learned of the album as a whole: its loudness gated over all songs, and the
    loss the songs' listening found, weighed as the album's loudness weighs them (by energy and
    time heard). */
dsp::LearnedState albumState (const std::vector<MasterResult>& songs, double albumLoudness)
{
    dsp::LearnedState album;
    double weightSum = 0.0, weightedLoss = 0.0;
    for (const auto& song : songs)
    {
        album.learnedSeconds += song.learned.learnedSeconds;
        if (! rules::isPresent (song.learned.learnedIn))
            continue;
        const double weight = std::pow (10.0, song.learned.learnedIn / 10.0) * song.learned.learnedSeconds;
        weightSum += weight;
        weightedLoss += weight * std::pow (10.0, -song.learned.learnedLoss / 10.0);
    }
    if (! rules::isPresent (albumLoudness) || weightSum <= 0.0)
        return album;
    album.learnedIn = albumLoudness;
    album.learnedPre = albumLoudness;
    album.learnedLoss = -10.0 * std::log10 (weightedLoss / weightSum);
    return album;
}
/** Masters every song that is due from its state, up to `threads` at a time; on the first pass,
    probes with a larger loss run beside and start each song's course. */
void masterPass (const std::vector<AlbumMaster::Song>& songs, const dsp::EngineSettings& settings, int threads,
                 const std::vector<std::unique_ptr<LoadedTrack>>& tracks, const std::vector<dsp::LearnedState>& states,
                 const std::vector<size_t>& due, bool withProbes, std::vector<LandingCourse>& courses,
                 std::vector<MasterResult>& results)
{
    std::vector<double> probed (songs.size(), dsp::LoudnessMeter::noReading);
    const auto probeLoss = [] (const dsp::LearnedState& state) {
        auto probeState = state;
        probeState.learnedLoss += OfflineMaster::probeStepDb;
        return probeState;
    };
    inParallel (due.size() * (withProbes ? 2 : 1), threads, [&] (size_t task) {
        const auto i = due[task % due.size()];
        if (task >= due.size())
            probed[i] = tracks[i]->probe (settings, probeLoss (states[i]), false).whole;
        else
            tracks[i]->master (settings, states[i], false, songs[i].progress, songs[i].consumeOutput, results[i]);
    });
    for (const auto i : due)
    {
        if (withProbes)
            courses[i].add (probeLoss (states[i]).learnedLoss, probed[i]);
        courses[i].add (states[i].learnedLoss, results[i].out.integrated);
    }
}

/** Where the album's songs stand on the way to their places, each `lift` over its own loudness. */
class Places
{
public:
    Places (const std::vector<MasterResult>& songResults, const std::vector<dsp::LearnedState>& songStates,
            const std::vector<double>& songLossCaps)
        : results (songResults), states (songStates), lossCaps (songLossCaps)
    {
    }

    double placeOf (size_t i, double lift) const { return results[i].in.integrated + lift; }

    /** Whether the song can get no nearer its place: its gain is at the engine's limit, or it is
        pushed as hard as it may be. */
    bool heldBack (size_t i, double lift) const
    {
        const auto& song = results[i];
        const bool louder = placeOf (i, lift) > song.out.integrated;
        return (song.gainAtLimit && louder == (song.gainDb > 0.0)) || (louder && states[i].learnedLoss >= lossCaps[i] - 1e-9);
    }

    bool reached (size_t i, double lift) const
    {
        const auto& song = results[i];
        return ! rules::isPresent (song.in.integrated) || ! rules::isPresent (song.out.integrated)
               || std::abs (placeOf (i, lift) - song.out.integrated) <= OfflineMaster::landingTolerance || heldBack (i, lift);
    }

    /** The album's loudness once every song that can has reached its place. */
    double albumAt (double lift) const
    {
        dsp::LoudnessHistogram album;
        for (size_t i = 0; i < results.size(); ++i)
        {
            const auto& out = results[i].out;
            const bool moves = rules::isPresent (out.integrated) && rules::isPresent (results[i].in.integrated) && ! heldBack (i, lift);
            album.add (moves ? out.gating.shiftedBy (placeOf (i, lift) - out.integrated) : out.gating);
        }
        return album.integrated();
    }

    /** The lift that brings the album to the aim, with the songs held back where they are. */
    double liftFor (double aim, double lift) const
    {
        double low = lift - 24.0, high = lift + 24.0;
        for (int step = 0; step < 40; ++step)
        {
            const double middle = 0.5 * (low + high);
            (albumAt (middle) < aim ? low : high) = middle;
        }
        return 0.5 * (low + high);
    }

private:
    const std::vector<MasterResult>& results;
    const std::vector<dsp::LearnedState>& states;
    const std::vector<double>& lossCaps;
};
} // namespace

AlbumResult AlbumMaster::master (const std::vector<Song>& songs, const dsp::EngineSettings& settings, int threads)
{
    AlbumResult result;
    if (songs.empty())
    {
        result.error = "no songs";
        return result;
    }
    result.songs.resize (songs.size());
    std::vector<std::unique_ptr<LoadedTrack>> tracks (songs.size());

    // Listening: every song heard once, at its own rate.
    inParallel (songs.size(), threads, [&] (size_t i) {
        auto& song = result.songs[i];
        song.sampleRate = songs[i].reader->sampleRate;
        tracks[i] = std::make_unique<LoadedTrack> (*songs[i].reader);
        const auto learned = tracks[i]->listen (settings, songs[i].progress);
        std::tie (song.error, song.in) = tracks[i]->finishReading();
        if (learned && song.error.isEmpty())
            song.learned = *learned;
        else if (song.error.isEmpty())
            song.error = "could not be read to the end";
    });
    for (const auto& song : result.songs)
        if (song.error.isNotEmpty())
        {
            result.error = "another song of the album could not be read";
            return result;
        }

    auto& album = result.album;
    album.in = LoudnessReport::ofAlbum (reportsOf (result.songs, &MasterResult::in));
    album.learned = albumState (result.songs, album.in.integrated);

    // The album's state gives every song the same gain. The compressor and limiter take more
    // from the songs near the aim than from a quiet one, so each song's own loss is then landed
    // until the song has moved as far as the album: it keeps its place in it. A song louder than
    // the album is pushed no more than a little harder than the album (the limiter holds it
    // back); the others are lifted to make up for it.
    std::vector<dsp::LearnedState> states (songs.size(), album.learned);
    std::vector<LandingCourse> courses (songs.size());
    std::vector<double> lossCaps (songs.size(), 40.0);
    for (size_t i = 0; i < songs.size(); ++i)
        if (result.songs[i].in.integrated > album.in.integrated)
            lossCaps[i] = album.learned.learnedLoss + maximumExtraPushDb;
    const Places places (result.songs, states, lossCaps);

    std::vector<size_t> due (songs.size());
    std::iota (due.begin(), due.end(), size_t { 0 });
    double lift = 0.0;
    for (int pass = 1; pass <= maximumPasses && ! due.empty(); ++pass)
    {
        masterPass (songs, settings, threads, tracks, states, due, pass == 1, courses, result.songs);
        album.passes = pass;
        if (pass == 1)
        {
            const auto& first = result.songs.front();
            album.aimLufs = first.aimLufs;
            album.gainDb = first.gainDb;
            album.gainAtLimit = first.gainAtLimit;
            album.latencySamples = first.latencySamples;
            if (! rules::isPresent (album.aimLufs) || ! rules::isPresent (album.in.integrated))
                break;
        }
        lift = places.liftFor (album.aimLufs, album.aimLufs - album.in.integrated);
        due.clear();
        for (size_t i = 0; i < songs.size(); ++i)
        {
            result.songs[i].aimLufs = rules::isPresent (result.songs[i].in.integrated) ? places.placeOf (i, lift) : dsp::LoudnessMeter::noReading;
            if (places.reached (i, lift) || pass == maximumPasses)
                continue;
            states[i].learnedLoss = std::clamp (states[i].learnedLoss + courses[i].nextStep (result.songs[i].aimLufs), -20.0, lossCaps[i]);
            due.push_back (i);
        }
    }
    album.out = LoudnessReport::ofAlbum (reportsOf (result.songs, &MasterResult::out));
    OfflineMaster::noteWhatIsOutOfReach (album);

    for (size_t i = 0; i < songs.size(); ++i)
    {
        auto& song = result.songs[i];
        song.learned = states[i];
        song.passes = album.passes;
        OfflineMaster::noteWhatIsOutOfReach (song);
        if (songs[i].progress)
            songs[i].progress (1.0);
    }
    return result;
}
} // namespace sprael::offline
