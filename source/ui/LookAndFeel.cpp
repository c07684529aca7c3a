/*
 * Draws the plug-in's standard widgets in the palette's colours. The constructor fills in the
 * colour IDs that JUCE's own drawing and findColour look up, while many of the overrides take
 * palette colours directly. Choices for a single component travel in its properties:
 * drawRotarySlider reads "bipolar", and createSliderTextBox sets the "lcd" flag that sends a label
 * down drawLabel's own path. Tooltips take two calls, getTooltipBounds for the size and
 * drawTooltip for the content, which must agree on font and margins.
 */
#include "ui/LookAndFeel.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <cmath>

namespace sprael::theme
{
namespace
{
// Outlines of thickness 1 drawn on this rectangle land on whole pixels.
juce::Rectangle<float> insetBounds (const juce::Component& component)
{
    const auto b = component.getLocalBounds().toFloat();
    return { b.getX() + 0.5f, b.getY() + 0.5f, std::max (b.getWidth() - 1.0f, 0.0f),
             std::max (b.getHeight() - 1.0f, 0.0f) };
}

// The same rectangle as insetBounds, for callbacks that receive only a size. For 100 by 20 it is
// 99 by 19 at (0.5, 0.5), so a stroke of thickness 1 covers exactly the outermost pixels.
juce::Rectangle<float> insetSize (int width, int height)
{
    return { 0.5f, 0.5f, std::max (static_cast<float> (width) - 1.0f, 0.0f),
             std::max (static_cast<float> (height) - 1.0f, 0.0f) };
}

// Shared by measuring and drawing; a different font in either one would make the estimated line
// count wrong.
juce::Font tooltipFont()
{
    return makeFont (fonts().interRegular, 12.5f);
}

// Takes the margin off both sides. The width stops at 0, so a component narrower than two margins
// gives an empty area and not a negative one.
juce::Rectangle<int> shrunkHorizontally (juce::Rectangle<int> b, int margin)
{
    return { b.getX() + margin, b.getY(), std::max (b.getWidth() - 2 * margin, 0), b.getHeight() };
}
} // namespace

LookAndFeel::LookAndFeel()
{
    const auto transparent = juce::Colours::transparentBlack;
    setColour (juce::ResizableWindow::backgroundColourId, colours::background);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::Slider::textBoxTextColourId, colours::text);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxHighlightColourId, colours::focus.withAlpha (0.4f));
    setColour (juce::TextEditor::textColourId, colours::text);
    setColour (juce::TextEditor::backgroundColourId, colours::surface);
    setColour (juce::TextEditor::highlightColourId, colours::accent.withAlpha (0.4f));
    setColour (juce::TextEditor::focusedOutlineColourId, colours::accent);
    setColour (juce::CaretComponent::caretColourId, colours::accent);
    setColour (juce::ComboBox::backgroundColourId, colours::surface);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::outlineColourId, colours::line);
    setColour (juce::ComboBox::arrowColourId, colours::textDim);
    setColour (juce::PopupMenu::backgroundColourId, colours::panel);
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::headerTextColourId, colours::textMuted);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::surface.brighter (0.15f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TooltipWindow::backgroundColourId, colours::surface);
    setColour (juce::TooltipWindow::textColourId, colours::text);
    setColour (juce::TooltipWindow::outlineColourId, colours::line);
    setColour (juce::ListBox::backgroundColourId, transparent);
    setColour (juce::ScrollBar::thumbColourId, colours::surface);
    setColour (juce::AlertWindow::backgroundColourId, colours::panel);
    setColour (juce::AlertWindow::textColourId, colours::text);
    setColour (juce::AlertWindow::outlineColourId, colours::line);

    // Text that asks for the default sans-serif font, without naming a typeface, gets this one
    // too.
    setDefaultSansSerifTypeface (fonts().interRegular);
}

// Paints in layers: fill, tint wash when toggled on, outline, focus ring. The ring comes last so
// that nothing covers it. The background colour passed in is ignored, so setting a button's colour
// ID does not change its fill.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool isHighlighted, bool isDown)
{
    const auto r = insetBounds (button);
    // Corners grow with the height up to 6 pixels, which a rectangle 20 pixels high reaches.
    const auto corner = std::min (0.3f * r.getHeight(), 6.0f);
    const auto tint = tintOf (button);

    auto fill = colours::surface;
    if (isHighlighted)
        fill = fill.brighter (0.08f);
    // Applied on top of the hover change, so a button that is both hovered and pressed gets both.
    if (isDown)
        fill = fill.darker (0.1f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);

    auto outline = colours::line;
    if (button.getToggleState())
    {
        // The translucent wash lets the hover and pressed shades beneath it show through.
        g.setColour (tint.withAlpha (0.2f));
        g.fillRoundedRectangle (r, corner);
        outline = tint.withAlpha (0.75f);
    }
    g.setColour (outline);
    g.drawRoundedRectangle (r, corner, 1.0f);

    if (button.hasKeyboardFocus (true))
        drawFocusRing (g, r, corner);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The size follows the button's height up to a limit: 20 pixels give 9.2, and from 28 pixels
    // on it stays at 12.5.
    return makeFont (fonts().interSemiBold, std::min (static_cast<float> (buttonHeight) * 0.46f, 12.5f));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // Disabled wins over toggled, so a button that is on but disabled still has muted text.
    if (! button.isEnabled())
        g.setColour (colours::textMuted);
    else
        g.setColour (button.getToggleState() ? juce::Colours::white : colours::textDim);

    // One line only. Text that is too wide is squeezed to 85 % of its width at most before it is
    // cut short.
    g.drawFittedText (button.getButtonText(), shrunkHorizontally (button.getLocalBounds(), 6),
                      juce::Justification::centred, 1, 0.85f);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (colours::surface);
    // Same rectangle and corner radius as the outline below, so the fill does not show outside the
    // line.
    g.fillRoundedRectangle (insetSize (width, height), 4.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor.
    g.setColour (editor.hasKeyboardFocus (true) ? colours::accent : colours::line);
    g.drawRoundedRectangle (insetSize (width, height), 4.0f, 1.0f);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Read through findColour, so a changed colour ID takes effect here, unlike the border colour.
    // The fill covers the whole area, corners included, and the border lies inside it.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (colours::surface.brighter (0.1f));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return makeFont (fonts().interRegular, 13.5f);
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A label without the property reads as false and keeps the standard drawing. So does a
    // flagged label during editing, because the standard version leaves out the text while the
    // editor shows it.
    if (! static_cast<bool> (label.getProperties()["lcd"]) || label.isBeingEdited())
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // Uses the font set on the label, for value boxes the one from createSliderTextBox. No
    // background or outline is drawn on this path.
    g.setFont (getLabelFont (label));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawFittedText (label.getText(), shrunkHorizontally (label.getLocalBounds(), 2), juce::Justification::centred, 1,
                      0.9f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                    juce::Slider& slider)
{
    // A slider that never set the property counts as not bipolar.
    const auto bipolar = static_cast<bool> (slider.getProperties()["bipolar"]);
    drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPosProportional, rotaryStartAngle,
              rotaryEndAngle, tintOf (slider), slider.isMouseOverOrDragging(), bipolar);

    if (slider.hasKeyboardFocus (true))
    {
        // The ring surrounds the largest centred square, with half its side as corner radius,
        // which makes it a circle. An area of 60 by 40 gives a square of 40, moved 10 pixels
        // right, with radius 20.
        const auto s = std::min (width, height);
        const auto square = juce::Rectangle<int> (x + (width - s) / 2, y + (height - s) / 2, s, s).toFloat();
        drawFocusRing (g, square, static_cast<float> (s) / 2.0f);
    }
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class allocates the label and the slider takes ownership of the returned pointer,
    // so it is only restyled here.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeFont (fonts().groteskMedium, 13.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // The editor does not exist yet; the label hands its text editor colours over when it opens
    // one.
    label->setColour (juce::TextEditor::backgroundColourId, colours::surface);
    label->setColour (juce::TextEditor::outlineColourId, colours::accent);
    label->setColour (juce::TextEditor::focusedOutlineColourId, colours::accent);
    label->getProperties().set ("lcd", true);
    label->setTooltip ("Click to type a value");
    return label;
}

// Splits the slider from the bottom up, whatever text box position it was given: a strip of 20
// pixels for the value, a gap of 2, and the rest for the dial. A slider of 120 by 70 gets a value
// box 90 wide, centred, and a dial area 48 high. At 20 pixels or less nothing is left for the
// dial.
juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto bounds = slider.getLocalBounds();
    const auto strip = bounds.removeFromBottom (std::min (20, bounds.getHeight()));
    bounds.removeFromBottom (std::min (2, bounds.getHeight()));

    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = strip.withSizeKeepingCentre (std::min (strip.getWidth(), 90), 20);
    layout.sliderBounds = bounds;
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    // Estimates the wrapped size from the single-line width: one 17-pixel line per started 296 pixels.
    const auto tw = tooltipFont().getStringWidthFloat (tipText);
    const auto width = std::min (static_cast<int> (tw) + 24, 320);
    // The 296 pixels are the widest tip, 320, less the 24 added above. A text 600 wide gives a tip
    // 320 wide with 3 lines, 63 high; an empty text still counts as one line.
    const auto lines = std::max (static_cast<int> (std::ceil (tw / 296.0f)), 1);
    const auto height = 17 * lines + 12;

    // Opens towards the middle of the area, to the left of the pointer when that is in the right
    // half. The final constrainedWithin moves a tip that would still stick out back inside.
    const auto inRightHalf = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2;
    const auto x = inRightHalf ? screenPos.x - width - 12 : screenPos.x + 18;
    return juce::Rectangle<int> (x, screenPos.y + 18, width, height).constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (colours::surface);
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat(), 6.0f);
    g.setColour (colours::line.brighter (0.2f));
    g.drawRoundedRectangle (insetSize (width, height), 6.0f, 1.0f);

    g.setFont (tooltipFont());
    g.setColour (colours::text);
    // The height margin of 10 fits the 12 that getTooltipBounds adds, so change them together.
    // Text beyond four lines is cut short, and a scale of 0 leaves the squeeze limit to JUCE's
    // default.
    g.drawFittedText (text, juce::Rectangle<int> (10, 5, std::max (width - 20, 0), std::max (height - 10, 0)),
                      juce::Justification::centredLeft, 4, 0.0f);
}
} // namespace sprael::theme
