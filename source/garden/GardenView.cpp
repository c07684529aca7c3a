#include "garden/GardenView.h"

#include "dsp/engine/ProductRules.h"
#include "garden/GardenReadouts.h"
#include "garden/GardenScene.h"
#include "garden/WateringCan.h"

#include <algorithm>
#include <cmath>

namespace sprael
{
namespace
{
constexpr int historyLength = dsp::Engine::historyLength;
constexpr double firstStep = 1.0 / 60.0;
constexpr double longestStep = 0.1;

int wrapIndex (int value)
{
    return ((value % historyLength) + historyLength) % historyLength;
}
} // namespace

GardenView::GardenView (GardenSource& sourceToShow) : source (sourceToShow)
{
    setOpaque (true);
}

GardenView::~GardenView()
{
    // A host must never be left with an open gesture, also when the window closes mid-pour.
    if (pouring)
        source.waterParameter().endChangeGesture();
}

float GardenView::rawWater() const
{
    return source.waterPercent();
}

//==============================================================================
void GardenView::tick (double nowMs)
{
    const auto dt = stepTo (nowMs);
    const auto fresh = readFreshColumns();
    // The moods follow the Water this frame starts with, before the can raises it.
    const auto water = rawWater();
    const auto seedTarget = rules::seedAt (source.currentSettings().seed).targetLufs;

    stepCan (dt);
    garden.tick (dt, fresh, water, seedTarget, { pouring, WateringCan::spoutTip (canPos, tilt), tilt });
    returnCan (dt);
    repaint();
}

double GardenView::stepTo (double nowMs)
{
    auto dt = firstStep;
    if (lastTickMs >= 0.0)
        dt = juce::jlimit (0.0, longestStep, (nowMs - lastTickMs) / 1000.0);
    lastTickMs = nowMs;
    return dt;
}

std::span<const GardenModel::Column> GardenView::readFreshColumns()
{
    source.copyHistory (history);
    const int newest = history.newest;
    // The first tick only marks where the history stands; what came before it is not shown.
    const int previous = lastHistoryIndex < 0 ? newest : lastHistoryIndex;
    const int count = wrapIndex (newest - previous);
    lastHistoryIndex = newest;

    for (int k = 0; k < count; ++k)
    {
        const auto entry = static_cast<size_t> (wrapIndex (newest - (count - 1) + k));
        freshColumns[static_cast<size_t> (k)] = { history.inPeak[entry], history.outPeak[entry], history.outMomentary[entry] };
    }
    return std::span (freshColumns).first (static_cast<size_t> (count));
}

//==============================================================================
void GardenView::stepCan (double dt)
{
    const bool pourNow = dragging && WateringCan::inPourZone (canPos, geometry().groundY, getWidth());
    if (pourNow && ! pouring)
    {
        source.waterParameter().beginChangeGesture();
        pourCarry = 0.0f;
    }
    if (pouring && ! pourNow)
        source.waterParameter().endChangeGesture();
    pouring = pourNow;

    tilt = GardenModel::smoothTowards (tilt, pouring ? WateringCan::pourTilt : 0.0f, dt, WateringCan::tiltTau);

    if (pouring)
        raiseWater (dt);
}

void GardenView::raiseWater (double dt)
{
    // The parameter keeps Water on a 0.1 grid. Rounding every frame's raise on its own would
    // pour at a rate set by the frame rate (18 %/s at 60 Hz), so what the grid cut off is
    // carried into the next frame and the level rises 15 %/s at any rate.
    const auto wanted = std::min (rawWater() + pourCarry + static_cast<float> (WateringCan::waterPerSecond * dt),
                                  WateringCan::maxWater);
    auto& parameter = source.waterParameter();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (wanted));
    pourCarry = juce::jlimit (-0.05f, 0.05f, wanted - rawWater());
}

void GardenView::returnCan (double dt)
{
    if (dragging)
        return;
    const auto k = 1.0f - std::exp (-static_cast<float> (dt) / WateringCan::returnTau);
    canPos += (canHome - canPos) * k;
}

//==============================================================================
void GardenView::resized()
{
    garden.setSize (static_cast<float> (getWidth()), static_cast<float> (getHeight()));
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
        source.waterParameter().endChangeGesture();
    dragging = false;
    pouring = false;
}

//==============================================================================
GardenStatus GardenView::statusLevel() const
{
    return GardenReadouts::statusFor (garden.getHasSignal(), garden.getWilt(), garden.getRipeness());
}

juce::String GardenView::statusLine() const
{
    return GardenReadouts::statusLine (statusLevel(), garden.getLoudness(), rules::seedAt (source.currentSettings().seed).targetLufs);
}

void GardenView::paint (juce::Graphics& g)
{
    const auto settings = source.currentSettings();
    const auto water = rawWater();

    // Where the view lies in the component that is being painted into an image.
    const auto origin = getTopLevelComponent()->getLocalPoint (this, juce::Point<int>());
    scene.paint (g, garden, settings.sun, juce::jlimit (0, static_cast<int> (seedCount) - 1, settings.seed), origin);
    GardenReadouts::drawWaterGauge (g, geometry(), water);
    WateringCan::draw (g, canPos, tilt);
    GardenReadouts::drawMessages (g, *this, water);
}
} // namespace sprael
