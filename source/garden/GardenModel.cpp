/*
 * Simulates the garden that pictures recent loudness: measured columns arrive in tick(), enter
 * ring buffers and become scrolling plants, moods and particles. The order inside a tick matters,
 * since later steps read what earlier ones left: new columns move newestColumn, growth and
 * loudness are taken over the shown columns, and the moods follow that loudness. wilt and
 * hasSignal then decide whether leaves may fall. Smoothing and motion are scaled by the elapsed
 * time, so the pace does not hang on the tick rate.
 */
#include "garden/GardenModel.h"

#include "dsp/engine/ProductRules.h"
#include "dsp/meters/LoudnessGate.h"
#include "dsp/meters/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace sprael
{
namespace
{
constexpr double moodTau = 0.8;
constexpr double overwaterTau = 0.5;
constexpr double plantTau = 0.16;
constexpr double settleTau = 0.12;
constexpr double columnsPerSecond = 25.0;

constexpr float signalFloor = 0.0001f;
constexpr float noReading = static_cast<float> (rules::noReading);
} // namespace

GardenModel::GardenModel()
{
    // Room for a full garden plus one pouring tick, so a long pour does not keep reallocating.
    particles.ensureStorageAllocated (maxParticles + 16);
}

void GardenModel::setSize (float width, float height)
{
    geo = GardenGeometry (width, height);
}

float GardenModel::smoothTowards (float current, float target, double dt, double tau)
{
    // The share taken follows from the elapsed time, so for a fixed target two half ticks land
    // where one whole tick does. With dt 0.016 and tau 0.16 about 9.5 % of the gap closes.
    return current + (target - current) * static_cast<float> (1.0 - std::exp (-dt / tau));
}

size_t GardenModel::slotOf (std::int64_t column)
{
    // A plain remainder of -1 stays negative in C++ and would become a huge index; adding
    // ringLength first brings it to the last slot.
    return static_cast<size_t> (((column % ringLength) + ringLength) % ringLength);
}

std::int64_t GardenModel::firstShownColumn() const
{
    // With newestColumn at 250 the strip runs from 51 to 250. While newestColumn is negative the
    // result is 0, already past it, so loops over the strip do nothing.
    return std::max<std::int64_t> (0, newestColumn - (GardenGeometry::visibleColumns - 1));
}

//==============================================================================
void GardenModel::tick (double dtSeconds, std::span<const Column> freshColumns, float waterPercent,
                        double seedTargetLufs, const Pour& pour)
{
    clockSeconds += dtSeconds;

    takeColumns (freshColumns, dtSeconds);
    advanceScroll (dtSeconds);
    growPlants (dtSeconds);
    measureWindow();
    updateMoods (dtSeconds, waterPercent, seedTargetLufs);

    if (pour.pouring)
        sprayDrops (dtSeconds, pour);
    dropLeaves (dtSeconds);
    moveParticles (dtSeconds);
    pruneParticles();
}

void GardenModel::takeColumns (std::span<const Column> fresh, double dt)
{
    if (fresh.empty())
    {
        idleSeconds += dt;
        return;
    }

    // A backlog longer than the strip would scroll through unseen.
    if (fresh.size() > static_cast<size_t> (GardenGeometry::visibleColumns))
        fresh = fresh.last (static_cast<size_t> (GardenGeometry::visibleColumns));

    for (const auto& column : fresh)
    {
        ++newestColumn;
        const auto slot = slotOf (newestColumn);
        inPeak[slot] = std::min (column.inPeak, 1.0f);
        outPeak[slot] = std::min (column.outPeak, 1.0f);
        outMomentary[slot] = column.outMomentaryLufs;
        // Converted once on arrival, because measureWindow() reads it again on later ticks for as
        // long as the column is shown.
        outMeanSquare[slot] = dsp::LoudnessMeter::meanSquareOf (static_cast<double> (column.outMomentaryLufs));
        // The slot may still hold the height of a plant from ringLength columns ago; zero lets the
        // new one grow from the ground in growPlants().
        plantHeight[slot] = 0.0f;
    }

    // Playback resumed after a pause: start right behind the strip's end instead of scrolling a
    // run of empty columns through.
    if (idleSeconds > 0.5)
        scroll = static_cast<double> (newestColumn - 1);
    idleSeconds = 0.0;
}

void GardenModel::advanceScroll (double dt)
{
    if (newestColumn < 0)
        return;

    const auto newest = static_cast<double> (newestColumn);
    if (idleSeconds > 0.25)
    {
        scroll += (newest - scroll) * (1.0 - std::exp (-dt / settleTau));
        return;
    }

    // Glide at the engine's pace, a little faster when behind and slower when close.
    const auto speed = std::clamp ((newest - 1.0 - scroll) * 0.6 + 1.0, 0.4, 1.8);
    // One column behind gives speed 1, or 25 columns a second; three behind would give 2.2 and is
    // held at 1.8; level with the newest gives 0.4. The clamp keeps the view at most six columns
    // late and never ahead.
    scroll = std::clamp (scroll + speed * columnsPerSecond * dt, newest - 6.0, newest);
}

void GardenModel::growPlants (double dt)
{
    bool heard = false;
    for (auto column = firstShownColumn(); column <= newestColumn; ++column)
    {
        const auto slot = slotOf (column);
        plantHeight[slot] = smoothTowards (plantHeight[slot], outPeak[slot], dt, plantTau);
        heard = heard || inPeak[slot] > signalFloor;
    }
    // Judged by the input peaks of the whole strip, so it stays true until the last column above
    // the floor has left it.
    hasSignal = heard;
}

void GardenModel::measureWindow()
{
    if (newestColumn < 0)
    {
        loudness = noReading;
        return;
    }

    // The gates of integrated loudness over the momentary values of the shown columns.
    const auto first = firstShownColumn();
    loudness = static_cast<float> (dsp::LoudnessGate::gatedLoudness ([this, first] (const auto& visit) {
        for (auto column = first; column <= newestColumn; ++column)
        {
            const auto slot = slotOf (column);
            visit (static_cast<double> (outMomentary[slot]), outMeanSquare[slot], 1);
        } }));
}

void GardenModel::updateMoods (double dt, float waterPercent, double seedTargetLufs)
{
    // Without a loudness reading the garden drifts to fully thirsty, with nothing ripe or wilted.
    float thirstTarget = 1.0f;
    float ripenessTarget = 0.0f;
    float wiltTarget = 0.0f;
    if (rules::isPresent (loudness))
    {
        // Positive when the garden is louder than the target. From -1.5 to 2 it is fully ripe. At
        // -3 thirst heads for 0.3 and ripeness for 0.25; at 3 wilt heads for 0.5 and ripeness for
        // about 0.33.
        const auto d = static_cast<float> (static_cast<double> (loudness) - seedTargetLufs);
        thirstTarget = std::clamp ((-d - 1.5f) / 5.0f, 0.0f, 1.0f);
        wiltTarget = std::clamp ((d - 2.0f) * 0.5f, 0.0f, 1.0f);
        const auto away = std::max ({ 0.0f, (d - 2.0f) / 1.5f, (-d - 1.5f) * 0.5f });
        ripenessTarget = std::clamp (1.0f - away, 0.0f, 1.0f);
    }

    thirst = smoothTowards (thirst, thirstTarget, dt, moodTau);
    ripeness = smoothTowards (ripeness, ripenessTarget, dt, moodTau);
    wilt = smoothTowards (wilt, wiltTarget, dt, moodTau);

    // No upper clamp: the level keeps growing if Water ever goes past 130 %.
    const auto overwaterTarget = rules::overdriveOf (rules::waterFraction (waterPercent));
    overwater = smoothTowards (overwater, overwaterTarget, dt, overwaterTau);
}

//==============================================================================
void GardenModel::sprayDrops (double dt, const Pour& pour)
{
    // Gives at least one drop however short the tick; at 60 ticks a second 90 x dt is 1.5, cut to
    // 1, which makes 2.
    const int count = 1 + static_cast<int> (90.0 * dt);
    const auto base = pour.tilt + 0.35f;
    for (int i = 0; i < count; ++i)
    {
        const auto spread = (random.nextFloat() - 0.5f) * 0.6f;
        const auto y = pour.spoutTip.y + random.nextFloat() * 6.0f - 3.0f;
        const auto x = pour.spoutTip.x + random.nextFloat() * 6.0f - 3.0f;
        const auto speed = random.nextFloat() * 40.0f + 70.0f;

        Particle drop;
        drop.x = x;
        drop.y = y;
        drop.vx = speed * std::cos (base + spread);
        drop.vy = speed * std::sin (base + spread);
        drop.life = 1.0f;
        drop.size = 1.0f;
        drop.phase = 0.0f;
        drop.kind = Particle::Kind::drop;
        particles.add (drop);
    }
}

void GardenModel::dropLeaves (double dt)
{
    if (! (wilt > 0.2f && hasSignal))
        return;

    // About 8 x wilt leaves a second.
    if (! (random.nextFloat() < wilt * 8.0f * static_cast<float> (dt)))
        return;

    // Drawn in separate statements, so the order in which the random numbers are used is fixed.
    const auto r1 = random.nextFloat();
    const auto r2 = random.nextFloat();
    const auto r3 = random.nextFloat();
    const auto r4 = random.nextFloat();
    const auto r5 = random.nextFloat();

    Particle leaf;
    leaf.x = r1 * (geo.width - 140.0f) + 40.0f;
    leaf.y = (geo.groundY - 40.0f) - r2 * (geo.groundY * 0.45f);
    leaf.vx = (r3 - 0.5f) * 20.0f;
    leaf.vy = 25.0f;
    leaf.life = 1.0f;
    leaf.size = r4 * 3.0f + 4.0f;
    leaf.phase = r5 * 6.28f;
    leaf.kind = Particle::Kind::leaf;
    particles.add (leaf);
}

void GardenModel::moveParticles (double dt)
{
    const auto step = static_cast<float> (dt);
    const auto groundY = geo.groundY;
    const auto clock = static_cast<float> (clockSeconds);

    for (auto& p : particles)
    {
        if (p.kind == Particle::Kind::drop)
        {
            // Speed changes before position, so the drop moves by its new speed. Once below the
            // ground its life is zero, and pruneParticles() removes it in the same tick.
            p.vy += 900.0f * step;
            p.x += p.vx * step;
            p.y += p.vy * step;
            if (p.y > groundY + 4.0f)
                p.life = 0.0f;
        }
        else
        {
            p.y += p.vy * step;
            p.x += (std::sin (clock * 3.0f + p.phase) * 18.0f + p.vx) * step;
            p.phase += 2.0f * step;
            // On the ground a leaf fades out in about two thirds of a second.
            if (p.y > groundY + 2.0f)
                p.life -= 1.5f * step;
        }
    }
}

void GardenModel::pruneParticles()
{
    particles.removeIf ([] (const Particle& p) { return p.life <= 0.0f; });
    // New particles are added at the end, so cutting from the front drops the oldest.
    if (particles.size() > maxParticles)
        particles.removeRange (0, particles.size() - maxParticles);
}
} // namespace sprael
