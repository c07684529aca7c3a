/*
 * Runs the two slow steps of opening a song on a worker thread, one thread per step, with the
 * atomic stage as the handover between worker and owner. start() leads to read or failed, listen()
 * goes on from read to listened, and take() collects either result and returns to idle. The worker
 * writes its plain members before storing the stage that announces them, so the owner should look
 * at the stage first.
 */
#include "app/SongLoader.h"

#include "app/Listening.h"

namespace sprael::app
{
namespace
{
// Reading is the quicker part of opening a song; the bar gives it this share.
constexpr double readingShare = 0.3;
} // namespace

SongLoader::SongLoader (Processor& processorToUse) : processor (processorToUse) {}

SongLoader::~SongLoader() { join(); }

void SongLoader::join()
{
    if (worker.joinable())
        worker.join();
}

bool SongLoader::busy() const noexcept
{
    const auto stage = current.load();
    // The read stage counts as busy though no work is running: the song still waits for listen(),
    // and a new start() would discard it.
    return stage == Stage::reading || stage == Stage::read || stage == Stage::listening;
}

bool SongLoader::start (const juce::File& file)
{
    if (busy())
        return false;
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the program.
    join();
    source = file;
    why.clear();
    song.reset();
    fraction.store (0.0);
    startedMs = juce::Time::getMillisecondCounterHiRes();
    // Set before the thread exists; afterwards it could overwrite the worker's own result.
    current.store (Stage::reading);
    worker = std::thread ([this] {
        juce::String error;
        auto read = Song::read (source, error, [this] (double done) { fraction.store (readingShare * done); });
        why = error;
        song = std::move (read);
        current.store (song != nullptr ? Stage::read : Stage::failed);
    });
    return true;
}

void SongLoader::listen (int blockSize)
{
    if (current.load() != Stage::read)
        return;
    join();
    current.store (Stage::listening);
    worker = std::thread ([this, blockSize] {
        // Listening fills the remaining 0.7 of the bar: halfway through, it shows 0.3 + 0.35 =
        // 0.65.
        Listening::run (processor, *song, blockSize,
                        [this] (double done) { fraction.store (readingShare + (1.0 - readingShare) * done); });
        openingMs.store (juce::Time::getMillisecondCounterHiRes() - startedMs);
        current.store (Stage::listened);
    });
}

std::shared_ptr<Song> SongLoader::take()
{
    const auto stage = current.load();
    // Null is returned both while unfinished and after a failure, so the stage has to be checked
    // before the call. The error text stays until the next start().
    if (stage != Stage::listened && stage != Stage::failed)
        return nullptr;
    join();
    current.store (Stage::idle);
    return std::move (song);
}
} // namespace sprael::app
