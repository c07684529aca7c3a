#pragma once

#include "dsp/engine/Engine.h"
#include "dsp/engine/EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sprael
{
/** What the garden needs of whatever plays the master: its level history, the settings it plays
    with and the Water parameter the can pours into. The plug-in's processor is one; a test or
    another program may be another, without the garden knowing the plug-in. */
class GardenSource
{
public:
    virtual ~GardenSource() = default;

    /** The engine's level history as it stands (any thread). */
    virtual void copyHistory (dsp::Engine::LevelHistory& into) const noexcept = 0;
    /** The settings the master plays with now. */
    virtual dsp::EngineSettings currentSettings() const = 0;
    /** Water in percent, as the parameter holds it. */
    virtual float waterPercent() const = 0;
    /** The parameter the can pours into, for its gestures. */
    virtual juce::RangedAudioParameter& waterParameter() const = 0;
};
} // namespace sprael
