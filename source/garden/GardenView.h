#pragma once

#include "dsp/engine/Engine.h"
#include "garden/GardenGeometry.h"
#include "garden/GardenModel.h"
#include "garden/GardenScene.h"
#include "garden/GardenSource.h"
#include "garden/GardenStatus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <span>

namespace sprael
{
/** The animated garden's window: it feeds the GardenModel from the engine's history and the
    settings of its source, handles the watering can that pours Water, and paints what the model holds.

    Everything runs on the message thread: the editor's timer calls tick(), the framework calls
    paint() and the mouse callbacks. The only thing written back is the Water parameter. */
class GardenView : public juce::Component
{
public:
    explicit GardenView (GardenSource& sourceToShow);
    ~GardenView() override;

    /** Feeds the model one frame of the engine's history, the settings and the can; nowMs is a
        monotonic clock in milliseconds. */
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

    /** What the garden shows, for the painting code and for tests. */
    const GardenModel& model() const noexcept { return garden; }
    GardenGeometry geometry() const { return garden.geometry(); }

    juce::Point<float> getCanPos() const noexcept { return canPos; }
    juce::Point<float> getCanHome() const noexcept { return canHome; }
    bool isDragging() const noexcept { return dragging; }
    bool isPouring() const noexcept { return pouring; }
    float getTilt() const noexcept { return tilt; }

private:
    double stepTo (double nowMs);
    std::span<const GardenModel::Column> readFreshColumns();
    void stepCan (double dt);
    void raiseWater (double dt);
    void returnCan (double dt);

    GardenSource& source;
    GardenModel garden;
    double lastTickMs = -1.0;
    dsp::Engine::LevelHistory history; // the engine's, copied each tick
    int lastHistoryIndex = -1;
    std::array<GardenModel::Column, dsp::Engine::historyLength> freshColumns {};
    juce::Point<float> canPos;
    juce::Point<float> canHome;
    juce::Point<float> grabOffset;
    bool dragging = false;
    bool pouring = false;
    float tilt = 0.0f;
    float pourCarry = 0.0f; ///< what the parameter's 0.1 step cut off the last raise, percent
    GardenScene scene;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GardenView)
};
} // namespace sprael
