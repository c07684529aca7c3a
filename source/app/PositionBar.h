#pragma once

#include "app/Song.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sprael::app
{
/** The song along its length: the short-term loudness in (filled) and out (a line), where it
    plays now, and a press or drag to move there. */
class PositionBar : public juce::Component
{
public:
    /** The loudness range drawn, bottom to top, LUFS. */
    static constexpr float quietestLufs = -42.0f;
    static constexpr float loudestLufs = -4.0f;

    PositionBar();

    void setSong (std::shared_ptr<const Song> newSong);
    /** Where the song plays now, seconds. */
    void setPosition (double seconds);
    double getPosition() const noexcept { return position; }

    /** Called with the place pressed or dragged to, seconds. */
    std::function<void (double)> onSeek;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** The seconds at an x inside the bar, clamped to the song. */
    double secondsAt (float x) const noexcept;

private:
    juce::Rectangle<float> lane() const;
    float yOf (float lufs, juce::Rectangle<float> area) const noexcept;

    std::shared_ptr<const Song> song;
    double position = 0.0;
};
} // namespace sprael::app
