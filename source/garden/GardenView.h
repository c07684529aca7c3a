#pragma once

#include "dsp/Engine.h"
#include "garden/GardenGeometry.h"
#include "garden/GardenScene.h"
#include "garden/GardenStatus.h"
#include "garden/Particle.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace sprael
{
class Processor;

/** The animated garden: plants grown from the last eight seconds of the master, moods that
    follow its loudness against the seed, the watering can that pours Water, drops and leaves.

    Everything runs on the message thread: the editor's timer calls tick(), the framework calls
    paint() and the mouse callbacks. The only thing written back is the Water parameter. */
class GardenView : public juce::Component
{
public:
    static constexpr int ringLength = 1024;
    static constexpr int maxParticles = 500;

    explicit GardenView (Processor& processorToShow);
    ~GardenView() override;

    /** Advances the whole model by one frame; nowMs is a monotonic clock in milliseconds. */
    void tick (double nowMs);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** What the garden says about the master right now. */
    GardenStatus statusLevel() const;
    /** The status pill's text for the current seed; empty while there is no signal. */
    juce::String statusLine() const;
    /** The Water parameter in percent, as the gauge shows it. */
    float rawWater() const;

    // Read-only views of the model, for the painting code and for tests.
    GardenGeometry geometry() const;
    double getClockSeconds() const noexcept { return clockSeconds; }
    double getScroll() const noexcept { return scroll; }
    double getIdleSeconds() const noexcept { return idleSeconds; }
    std::int64_t getNewestColumn() const noexcept { return newestColumn; }
    float getInPeak (std::int64_t column) const { return inPeak[slotOf (column)]; }
    float getOutPeak (std::int64_t column) const { return outPeak[slotOf (column)]; }
    float getPlantHeight (std::int64_t column) const { return plantHeight[slotOf (column)]; }
    bool getHasSignal() const noexcept { return hasSignal; }
    float getLoudness() const noexcept { return loudness; }
    float getThirst() const noexcept { return thirst; }
    float getRipeness() const noexcept { return ripeness; }
    float getWilt() const noexcept { return wilt; }
    float getOverwater() const noexcept { return overwater; }
    const juce::Array<Particle>& getParticles() const noexcept { return particles; }
    juce::Point<float> getCanPos() const noexcept { return canPos; }
    juce::Point<float> getCanHome() const noexcept { return canHome; }
    bool isDragging() const noexcept { return dragging; }
    bool isPouring() const noexcept { return pouring; }
    float getTilt() const noexcept { return tilt; }

    /** The exponential approach used by every smoothed value of the garden. */
    static float smoothTowards (float current, float target, double dt, double tau);

private:
    static size_t slotOf (std::int64_t column);

    void readHistory (double dt);
    void takeColumns (int newestEntry, int count);
    void advanceScroll (double dt);
    void measureWindow (double dt);
    void updateMoods (double dt);
    void stepCan (double dt);
    void raiseWater (double dt);
    void sprayDrops (double dt);
    void dropLeaves (double dt);
    void returnCan (double dt);
    void moveParticles (double dt);
    void pruneParticles();
    void drawCan (juce::Graphics& g) const;
    juce::RangedAudioParameter& waterParameter() const;

    Processor& processor;
    double clockSeconds = 0.0;
    double lastTickMs = -1.0;
    juce::Point<float> canPos;
    juce::Point<float> canHome;
    bool dragging = false;
    bool pouring = false;
    bool hasSignal = false;
    float tilt = 0.0f;
    juce::Point<float> grabOffset;
    juce::Array<Particle> particles;
    std::array<float, ringLength> inPeak {};
    std::array<float, ringLength> outPeak {};
    std::array<float, ringLength> outMomentary {};
    std::array<float, ringLength> plantHeight {};
    std::int64_t newestColumn = -1;
    double scroll = 0.0;
    double idleSeconds = 1.0;
    dsp::Engine::LevelHistory history;  // the engine's, copied each tick
    int lastHistoryIndex = -1;
    float loudness = -200.0f;
    float thirst = 1.0f;
    float ripeness = 0.0f;
    float wilt = 0.0f;
    float overwater = 0.0f;
    juce::Random random { 7 };
    float pourCarry = 0.0f; ///< what the parameter's 0.1 step cut off the last raise, percent
    GardenScene scene;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GardenView)
};
} // namespace sprael
