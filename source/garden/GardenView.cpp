#include "garden/GardenView.h"

#include "garden/GardenReadouts.h"
#include "garden/GardenScene.h"
#include "garden/WateringCan.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "dsp/ProductRules.h"

#include <algorithm>
#include <cmath>

namespace sprael
{
namespace
{
constexpr int historyLength = dsp::Engine::historyLength;
constexpr double firstStep = 1.0 / 60.0;
constexpr double longestStep = 0.1;

constexpr double moodTau = 0.8;
constexpr double overwaterTau = 0.5;
constexpr double plantTau = 0.16;
constexpr double settleTau = 0.12;
constexpr double columnsPerSecond = 25.0;

constexpr float signalFloor = 0.0001f;
constexpr float absoluteGate = -70.0f;

int wrapIndex (int value)
{
    return ((value % historyLength) + historyLength) % historyLength;
}
} // namespace

GardenView::GardenView (Processor& processorToShow) : processor (processorToShow)
{
    setOpaque (true);
    // Room for a full garden plus one pouring tick, so a long pour does not keep reallocating.
    particles.ensureStorageAllocated (maxParticles + 16);
}

GardenView::~GardenView()
{
    // A host must never be left with an open gesture, also when the window closes mid-pour.
    if (pouring)
        waterParameter().endChangeGesture();
}

float GardenView::smoothTowards (float current, float target, double dt, double tau)
{
    return current + (target - current) * static_cast<float> (1.0 - std::exp (-dt / tau));
}

size_t GardenView::slotOf (std::int64_t column)
{
    return static_cast<size_t> (((column % ringLength) + ringLength) % ringLength);
}

GardenGeometry GardenView::geometry() const
{
    return { static_cast<float> (getWidth()), static_cast<float> (getHeight()) };
}

juce::RangedAudioParameter& GardenView::waterParameter() const
{
    return *processor.apvts.getParameter (ids::water);
}

float GardenView::rawWater() const
{
    return processor.apvts.getRawParameterValue (ids::water)->load();
}

//==============================================================================
void GardenView::tick (double nowMs)
{
    auto dt = firstStep;
    if (lastTickMs >= 0.0)
        dt = juce::jlimit (0.0, longestStep, (nowMs - lastTickMs) / 1000.0);
    lastTickMs = nowMs;
    clockSeconds += dt;

    readHistory (dt);
    updateMoods (dt);
    stepCan (dt);
    dropLeaves (dt);
    returnCan (dt);
    moveParticles (dt);
    pruneParticles();
    repaint();
}

void GardenView::readHistory (double dt)
{
    processor.copyHistory (history);
    const int newest = history.newest;
    const int previous = lastHistoryIndex < 0 ? newest : lastHistoryIndex;
    const int fresh = wrapIndex (newest - previous);
    lastHistoryIndex = newest;
    const int count = std::min (fresh, GardenGeometry::visibleColumns);

    if (count >= 1)
    {
        takeColumns (newest, count);
        // Playback resumed after a pause: start right behind the strip's end instead of
        // scrolling a run of empty columns through.
        if (idleSeconds > 0.5)
            scroll = static_cast<double> (newestColumn - 1);
        idleSeconds = 0.0;
    }
    else
    {
        idleSeconds += dt;
    }

    advanceScroll (dt);
    measureWindow (dt);
}

void GardenView::takeColumns (int newestEntry, int count)
{
    for (int k = count - 1; k >= 0; --k)
    {
        ++newestColumn;
        const auto entry = static_cast<size_t> (wrapIndex (newestEntry - k));
        const auto slot = slotOf (newestColumn);
        inPeak[slot] = std::min (history.inPeak[entry], 1.0f);
        outPeak[slot] = std::min (history.outPeak[entry], 1.0f);
        outMomentary[slot] = history.outMomentary[entry];
        plantHeight[slot] = 0.0f;
    }
}

void GardenView::advanceScroll (double dt)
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
    const auto speed = juce::jlimit (0.4, 1.8, (newest - 1.0 - scroll) * 0.6 + 1.0);
    scroll = juce::jlimit (newest - 6.0, newest, scroll + speed * columnsPerSecond * dt);
}

void GardenView::measureWindow (double dt)
{
    if (newestColumn < 0)
    {
        hasSignal = false;
        loudness = -200.0f;
        return;
    }

    const auto first = std::max<std::int64_t> (0, newestColumn - (GardenGeometry::visibleColumns - 1));
    bool heard = false;
    double sum = 0.0;
    int counted = 0;
    for (auto column = first; column <= newestColumn; ++column)
    {
        const auto slot = slotOf (column);
        plantHeight[slot] = smoothTowards (plantHeight[slot], outPeak[slot], dt, plantTau);
        heard = heard || inPeak[slot] > signalFloor;
        if (outMomentary[slot] > absoluteGate)
        {
            sum += std::pow (10.0, static_cast<double> (outMomentary[slot]) / 10.0);
            ++counted;
        }
    }
    hasSignal = heard;

    if (counted == 0)
    {
        loudness = -200.0f;
        return;
    }

    // The two-stage gate of integrated loudness over the window: -70 LUFS, then -10 LU.
    const auto relativeGate = 10.0 * std::log10 (sum / counted) - 10.0;
    double gatedSum = 0.0;
    int gatedCount = 0;
    for (auto column = first; column <= newestColumn; ++column)
    {
        const auto m = static_cast<double> (outMomentary[slotOf (column)]);
        if (m > absoluteGate && m > relativeGate)
        {
            gatedSum += std::pow (10.0, m / 10.0);
            ++gatedCount;
        }
    }
    loudness = gatedCount > 0 ? static_cast<float> (10.0 * std::log10 (gatedSum / gatedCount)) : -200.0f;
}

void GardenView::updateMoods (double dt)
{
    const auto target = rules::seedAt (static_cast<int> (processor.apvts.getRawParameterValue (ids::seed)->load())).targetLufs;

    float thirstTarget = 1.0f;
    float ripenessTarget = 0.0f;
    float wiltTarget = 0.0f;
    if (rules::isPresent (loudness))
    {
        const auto d = static_cast<float> (static_cast<double> (loudness) - target);
        thirstTarget = juce::jlimit (0.0f, 1.0f, (-d - 1.5f) / 5.0f);
        wiltTarget = juce::jlimit (0.0f, 1.0f, (d - 2.0f) * 0.5f);
        const auto away = std::max ({ 0.0f, (d - 2.0f) / 1.5f, (-d - 1.5f) * 0.5f });
        ripenessTarget = juce::jlimit (0.0f, 1.0f, 1.0f - away);
    }

    thirst = smoothTowards (thirst, thirstTarget, dt, moodTau);
    ripeness = smoothTowards (ripeness, ripenessTarget, dt, moodTau);
    wilt = smoothTowards (wilt, wiltTarget, dt, moodTau);

    // No upper clamp: the level keeps growing if Water ever goes past 130 %.
    const auto overwaterTarget = rules::overdriveOf (rules::waterFraction (rawWater()));
    overwater = smoothTowards (overwater, overwaterTarget, dt, overwaterTau);
}

//==============================================================================
void GardenView::stepCan (double dt)
{
    const bool pourNow = dragging && WateringCan::inPourZone (canPos, geometry().groundY, getWidth());
    if (pourNow && ! pouring)
    {
        waterParameter().beginChangeGesture();
        pourCarry = 0.0f;
    }
    if (pouring && ! pourNow)
        waterParameter().endChangeGesture();
    pouring = pourNow;

    tilt = smoothTowards (tilt, pouring ? WateringCan::pourTilt : 0.0f, dt, WateringCan::tiltTau);

    if (pouring)
    {
        raiseWater (dt);
        sprayDrops (dt);
    }
}

void GardenView::raiseWater (double dt)
{
    // The parameter keeps Water on a 0.1 grid. Rounding every frame's raise on its own would
    // pour at a rate set by the frame rate (18 %/s at 60 Hz), so what the grid cut off is
    // carried into the next frame and the level rises 15 %/s at any rate.
    const auto wanted = std::min (rawWater() + pourCarry + static_cast<float> (WateringCan::waterPerSecond * dt),
                                  WateringCan::maxWater);
    auto& parameter = waterParameter();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (wanted));
    pourCarry = juce::jlimit (-0.05f, 0.05f, wanted - rawWater());
}

void GardenView::sprayDrops (double dt)
{
    const int count = 1 + static_cast<int> (90.0 * dt);
    const auto base = tilt + 0.35f;
    const auto tip = WateringCan::spoutTip (canPos, tilt);
    for (int i = 0; i < count; ++i)
    {
        const auto spread = (random.nextFloat() - 0.5f) * 0.6f;
        const auto y = tip.y + random.nextFloat() * 6.0f - 3.0f;
        const auto x = tip.x + random.nextFloat() * 6.0f - 3.0f;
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

void GardenView::dropLeaves (double dt)
{
    if (! (wilt > 0.2f && hasSignal))
        return;

    // About 8 x wilt leaves a second.
    if (! (random.nextFloat() < wilt * 8.0f * static_cast<float> (dt)))
        return;

    const auto geo = geometry();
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

void GardenView::returnCan (double dt)
{
    if (dragging)
        return;
    const auto k = 1.0f - std::exp (-static_cast<float> (dt) / WateringCan::returnTau);
    canPos += (canHome - canPos) * k;
}

void GardenView::moveParticles (double dt)
{
    const auto step = static_cast<float> (dt);
    const auto groundY = geometry().groundY;
    const auto clock = static_cast<float> (clockSeconds);

    for (auto& p : particles)
    {
        if (p.kind == Particle::Kind::drop)
        {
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

void GardenView::pruneParticles()
{
    particles.removeIf ([] (const Particle& p) { return p.life <= 0.0f; });
    if (particles.size() > maxParticles)
        particles.removeRange (0, particles.size() - maxParticles);
}

//==============================================================================
void GardenView::resized()
{
    canHome = WateringCan::home();
    if (! dragging)
        canPos = canHome;
}

void GardenView::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (WateringCan::catches (canPos, e.position) ? juce::MouseCursor::DraggingHandCursor
                                                              : juce::MouseCursor::NormalCursor);
}

void GardenView::mouseDown (const juce::MouseEvent& e)
{
    if (! WateringCan::catches (canPos, e.position))
        return;
    dragging = true;
    grabOffset = canPos - e.position;
}

void GardenView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        canPos = e.position + grabOffset;
}

void GardenView::mouseUp (const juce::MouseEvent&)
{
    if (pouring)
        waterParameter().endChangeGesture();
    dragging = false;
    pouring = false;
}

//==============================================================================
GardenStatus GardenView::statusLevel() const
{
    return GardenReadouts::statusFor (hasSignal, wilt, ripeness);
}

juce::String GardenView::statusLine() const
{
    return GardenReadouts::statusLine (statusLevel(), loudness, rules::seedAt (processor.currentSettings().seed).targetLufs);
}

void GardenView::paint (juce::Graphics& g)
{
    const auto settings = processor.currentSettings();
    const auto water = rawWater();

    scene.paint (g, *this, settings.sun, juce::jlimit (0, 2, settings.seed));
    GardenReadouts::drawWaterGauge (g, geometry(), water);
    drawCan (g);
    GardenReadouts::drawMessages (g, *this, water);
}

void GardenView::drawCan (juce::Graphics& g) const
{
    WateringCan::draw (g, canPos, tilt);
}
} // namespace sprael
