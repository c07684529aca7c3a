#pragma once

#include "dsp/engine/ProductRules.h"
#include "garden/GardenGeometry.h"
#include "garden/Particle.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <span>

namespace sprael
{
/** What the garden knows, apart from how it looks and who feeds it: the strip of columns grown
    from the master's level history, the moods that follow its loudness against the seed, the
    scroll, and the drops and leaves in the air. Positions are in view pixels.

    The caller reads the engine, the parameters and the can and passes plain values to tick();
    everything here is read-only to the outside. */
class GardenModel
{
public:
    static constexpr int ringLength = 1024;
    static constexpr int maxParticles = 500;

    /** One entry of the engine's level history: linear peaks and the output's momentary loudness. */
    struct Column
    {
        float inPeak = 0.0f;
        float outPeak = 0.0f;
        float outMomentaryLufs = static_cast<float> (rules::noReading);
    };

    /** The can this frame: whether it pours, from where, and how far it is turned (radians). */
    struct Pour
    {
        bool pouring = false;
        juce::Point<float> spoutTip;
        float tilt = 0.0f;
    };

    GardenModel();

    /** The size of the garden in view pixels, for where the ground lies and leaves fall. */
    void setSize (float width, float height);

    /** Advances the garden by dtSeconds. freshColumns are the history entries that arrived since
        the last tick, oldest first; only the newest visibleColumns of them are kept. Water drives
        the overwatering; the seed's target sets the moods. */
    void tick (double dtSeconds, std::span<const Column> freshColumns, float waterPercent, double seedTargetLufs,
               const Pour& pour);

    GardenGeometry geometry() const noexcept { return geo; }
    double getClockSeconds() const noexcept { return clockSeconds; }
    double getScroll() const noexcept { return scroll; }
    /** Seconds since the last column arrived. */
    double getIdleSeconds() const noexcept { return idleSeconds; }
    /** The number of the newest column, counted from 0; -1 before the first. */
    std::int64_t getNewestColumn() const noexcept { return newestColumn; }
    float getInPeak (std::int64_t column) const { return inPeak[slotOf (column)]; }
    float getOutPeak (std::int64_t column) const { return outPeak[slotOf (column)]; }
    float getPlantHeight (std::int64_t column) const { return plantHeight[slotOf (column)]; }
    /** Whether any shown column carries input above the noise floor. */
    bool getHasSignal() const noexcept { return hasSignal; }
    /** The gated loudness of the shown columns, LUFS, or rules::noReading without a reading. */
    float getLoudness() const noexcept { return loudness; }
    float getThirst() const noexcept { return thirst; }
    float getRipeness() const noexcept { return ripeness; }
    float getWilt() const noexcept { return wilt; }
    float getOverwater() const noexcept { return overwater; }
    /** Drops and leaves, oldest first. */
    const juce::Array<Particle>& getParticles() const noexcept { return particles; }

    /** The exponential approach used by every smoothed value of the garden. */
    static float smoothTowards (float current, float target, double dt, double tau);

private:
    static size_t slotOf (std::int64_t column);

    void takeColumns (std::span<const Column> fresh, double dt);
    void advanceScroll (double dt);
    void growPlants (double dt);
    void measureWindow();
    void updateMoods (double dt, float waterPercent, double seedTargetLufs);
    void sprayDrops (double dt, const Pour& pour);
    void dropLeaves (double dt);
    void moveParticles (double dt);
    void pruneParticles();
    std::int64_t firstShownColumn() const;

    GardenGeometry geo { 0.0f, 0.0f };
    double clockSeconds = 0.0;
    std::array<float, ringLength> inPeak {};
    std::array<float, ringLength> outPeak {};
    std::array<float, ringLength> outMomentary {};
    std::array<double, ringLength> outMeanSquare {}; ///< of outMomentary, kept for the gate
    std::array<float, ringLength> plantHeight {};
    std::int64_t newestColumn = -1;
    double scroll = 0.0;
    double idleSeconds = 1.0;
    bool hasSignal = false;
    float loudness = static_cast<float> (rules::noReading);
    float thirst = 1.0f;
    float ripeness = 0.0f;
    float wilt = 0.0f;
    float overwater = 0.0f;
    juce::Array<Particle> particles;
    juce::Random random { 7 };
};
} // namespace sprael
