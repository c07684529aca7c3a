/*
 * Draws a song's two loudness lanes with a marker at the play position, and turns mouse presses
 * into seek requests. The song is held by shared pointer, and paint() reads its lanes afresh each
 * time, so values stored later appear at the next repaint. Pressing calls onSeek at once; dragging
 * moves only the marker, and letting go after a drag calls onSeek again with the final place.
 * Without a song the bar paints an empty well and ignores the mouse.
 */
#include "app/PositionBar.h"

#include "ui/Palette.h"

namespace sprael::app
{
namespace
{
const juce::Colour inColour { 0xff4fa3e0 }; // the window's Water tint
} // namespace

PositionBar::PositionBar()
{
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
}

void PositionBar::setSong (std::shared_ptr<const Song> newSong)
{
    song = std::move (newSong);
    position = 0.0;
    repaint();
}

void PositionBar::setPosition (double seconds)
{
    // Changes under 0.1 ms are dropped, so repeated calls with the same place cost no repaint.
    if (std::abs (seconds - position) < 1.0e-4)
        return;
    position = seconds;
    repaint();
}

juce::Rectangle<float> PositionBar::lane() const { return getLocalBounds().toFloat().reduced (1.0f); }

float PositionBar::yOf (float lufs, juce::Rectangle<float> area) const noexcept
{
    // Linear between the two limits: -23 LUFS gives 19 / 38 = 0.5, half height. The -200 of an
    // unmeasured entry clamps to the bottom edge.
    const auto proportion = juce::jlimit (0.0f, 1.0f, (lufs - quietestLufs) / (loudestLufs - quietestLufs));
    return area.getBottom() - proportion * area.getHeight();
}

double PositionBar::secondsAt (float x) const noexcept
{
    if (song == nullptr)
        return 0.0;
    const auto area = lane();
    // The clamp matters during a drag, when x may lie outside the bar: left of it gives 0, right
    // of it the song's full length.
    return juce::jlimit (0.0, song->seconds(), static_cast<double> ((x - area.getX()) / area.getWidth()) * song->seconds());
}

void PositionBar::paint (juce::Graphics& g)
{
    namespace colours = theme::colours;
    const auto area = lane();
    g.setColour (colours::wellBottom);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (colours::line);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
    if (song == nullptr)
        return;

    const int columns = std::max (1, static_cast<int> (area.getWidth()));
    const auto lanes = song->laneLength();
    juce::Path in, out;
    in.startNewSubPath (area.getX(), area.getBottom());
    bool outStarted = false;
    for (int x = 0; x < columns; ++x)
    {
        // Each column samples one lane entry, without averaging: with 2048 entries over 512
        // columns, column 1 reads entry 4 and entries 1 to 3 are not drawn. A short song repeats
        // entries instead.
        const int lane = std::min (lanes - 1, static_cast<int> (static_cast<double> (x) / columns * lanes));
        const auto px = area.getX() + static_cast<float> (x);
        in.lineTo (px, yOf (song->inAt (lane), area));
        const auto outLufs = song->outAt (lane);
        // Entries with no output loudness yet break the line, so the next heard stretch starts its
        // own sub-path rather than being joined across the gap.
        if (outLufs > quietestLufs)
        {
            if (! outStarted)
                out.startNewSubPath (px, yOf (outLufs, area));
            else
                out.lineTo (px, yOf (outLufs, area));
            outStarted = true;
        }
        else
            outStarted = false;
    }
    in.lineTo (area.getRight(), area.getBottom());
    in.closeSubPath();
    g.setColour (inColour.withAlpha (0.35f));
    g.fillPath (in);
    g.setColour (colours::accent);
    g.strokePath (out, juce::PathStrokeType (1.5f));

    // The lower bound on the length keeps an empty song from dividing by zero.
    const auto played = area.getX() + static_cast<float> (position / std::max (1.0e-9, song->seconds())) * area.getWidth();
    g.setColour (colours::text.withAlpha (0.08f));
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), played - area.getX(), area.getHeight()));
    g.setColour (colours::text);
    g.fillRect (juce::Rectangle<float> (played - 1.0f, area.getY(), 2.0f, area.getHeight()));
}

void PositionBar::mouseDown (const juce::MouseEvent& event)
{
    if (song != nullptr && onSeek)
        onSeek (secondsAt (event.position.x));
}

void PositionBar::mouseDrag (const juce::MouseEvent& event)
{
    // The place follows the mouse; the song moves there once, when it is let go.
    if (song != nullptr)
        setPosition (secondsAt (event.position.x));
}

void PositionBar::mouseUp (const juce::MouseEvent& event)
{
    // A plain click has already sought in mouseDown(); seeking here too would do it twice.
    if (event.mouseWasDraggedSinceMouseDown())
        mouseDown (event);
}
} // namespace sprael::app
