/*
 * Lays out sample controls in many states on one fixed-size sheet and renders it to an image. The
 * constructor builds the live controls; place() keeps each one and records its label, and
 * parameter controls get their own processor from processorWith(). paint() draws the panels, then
 * the samples that are drawn by hand, then the labels. render() takes the sheet and pastes in the
 * states that need keyboard focus, using the pointers the build functions stored.
 */
#include "GalleryView.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#if SPRAEL_HAS_RESOURCES
    #include "SpraelResources.h"
#endif

#include <cmath>

namespace sprael::gallery
{
namespace colours = theme::colours;

namespace
{
constexpr int sheetWidth = 1180;
constexpr int sheetHeight = 940;
constexpr int panelX = 14;
// Leaves a margin of 14 on both sides.
constexpr int panelWidth = sheetWidth - 28;

const juce::Colour waterTint { 0xff4fa3e0 };
const juce::Colour sunTint { 0xffffbf3a };

// Vertical bands of the four panels: top and height.
constexpr int buttonsTop = 70, buttonsHeight = 118;
// The bands are 12 apart: 70 + 118 + 12 = 200, 200 + 176 + 12 = 388 and 388 + 340 + 12 = 740. The
// last ends at 926, 14 above the bottom edge. A change to one height has to move every top below
// it.
constexpr int selectorsTop = 200, selectorsHeight = 176;
constexpr int knobsTop = 388, knobsHeight = 340;
constexpr int metersTop = 740, metersHeight = 186;

float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

void sectionTitle (juce::Graphics& g, const juce::String& text, int top)
{
    theme::drawSectionTitle (g, text, juce::Rectangle<int> (panelX + 16, top + 10, panelWidth - 32, 16).toFloat());
}
} // namespace

GalleryView::GalleryView()
{
    setLookAndFeel (&lookAndFeel);
#if SPRAEL_HAS_RESOURCES
    logo = juce::Drawable::createFromImageData (SpraelResources::kvllogo_svg, SpraelResources::kvllogo_svgSize);
#endif
    buildButtons();
    buildSelectors();
    buildKnobs();
    buildMeters();
    setSize (sheetWidth, sheetHeight);
    // The look-and-feel was set before the children existed, so they are notified here, once all
    // of them are in place.
    sendLookAndFeelChange();
}

GalleryView::~GalleryView()
{
    // A component must not keep pointing at a look-and-feel that is being destroyed, so it is
    // detached first.
    setLookAndFeel (nullptr);
}

Processor& GalleryView::processorWith (std::initializer_list<std::pair<const char*, float>> values)
{
    // Samples that show the same parameter at different values cannot share a processor. Each is
    // held by pointer, so the returned reference stays valid when the vector grows.
    processors.push_back (std::make_unique<Processor>());
    for (const auto& [id, value] : values)
    {
        auto* parameter = processors.back()->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return *processors.back();
}

template <typename ComponentType>
ComponentType& GalleryView::place (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds,
                                   const juce::String& text)
{
    // The reference is taken before the pointer is moved into controls. Moving it hands over
    // ownership but leaves the component where it is, so the reference can still be used and
    // returned.
    auto& c = *component;
    c.setBounds (bounds);
    addAndMakeVisible (c);
    controls.push_back (std::move (component));
    note (bounds, text);
    return c;
}

void GalleryView::note (juce::Rectangle<int> sample, const juce::String& text)
{
    // The label is centred under the sample and may be wider than it: a sample 26 wide gets the
    // minimum of 120, one 124 wide gets 164.
    const auto width = std::max (sample.getWidth() + 40, 120);
    notes.push_back ({ { sample.getCentreX() - width / 2, sample.getBottom() + 6, width, 14 }, text });
}

void GalleryView::buildButtons()
{
    const auto y = buttonsTop + 40;
    auto x = 30;
    const auto add = [&] (const juce::String& text, int w, int h, const juce::String& label) -> juce::TextButton& {
        auto& b = place (std::make_unique<juce::TextButton> (text), { x, y + (32 - h) / 2, w, h }, label);
        // Needed for the focus sample, which render() asks to take the keyboard focus.
        b.setWantsKeyboardFocus (true);
        x += std::max (w, 100) + 24;
        return b;
    };
    add ("NEW TRACK", 124, 32, "off");
    add ("NEW TRACK", 124, 32, "hover").setState (juce::Button::buttonOver);
    add ("NEW TRACK", 124, 32, "pressed").setState (juce::Button::buttonDown);
    focusSamples.push_back (&add ("NEW TRACK", 124, 32, "focus"));
    add ("NEW TRACK", 124, 32, "disabled").setEnabled (false);
    add ("RESET", 62, 24, "off, 24 high");
    add ("RESET", 62, 24, "on").setToggleState (true, juce::dontSendNotification);
    auto& blue = add ("RESET", 62, 24, "on, blue tint");
    blue.setToggleState (true, juce::dontSendNotification);
    // Stored as a signed int because a var has no unsigned 32-bit type. An opaque colour turns
    // negative, but its bits are kept.
    blue.getProperties().set ("tint", static_cast<int> (waterTint.getARGB()));
}

void GalleryView::buildSelectors()
{
    const juce::StringArray seeds { "STREAMING  -14", "BALANCED  -11", "CLUB  -9" };
    const juce::StringArray listen { "BEFORE", "AFTER" };

    auto y = selectorsTop + 40;
    for (int i = 0; i < 3; ++i)
    {
        auto& p = processorWith ({ { "sp_seed", static_cast<float> (i) } });
        auto& s = place (std::make_unique<ui::Selector> (p.apvts, "sp_seed", seeds), { 30 + i * 376, y, 356, 40 },
                         "seed " + juce::String (i) + " lit");
        // place() has already laid the selector out by setting its bounds, so after the flag
        // changes the layout has to be run again.
        s.horizontal = true;
        s.resized();
    }

    y = selectorsTop + 104;
    const char* labels[] = { "BEFORE lit", "AFTER lit", "hover on BEFORE", "focus on BEFORE" };
    for (int i = 0; i < 4; ++i)
    {
        // Only the first sample has BEFORE lit; the hover and focus samples therefore show those
        // states on an unlit button.
        auto& p = processorWith ({ { "sp_listen", i == 0 ? 0.0f : 1.0f } });
        auto& s = place (std::make_unique<ui::Selector> (p.apvts, "sp_listen", listen), { 30 + i * 240, y, 210, 34 },
                         labels[i]);
        s.horizontal = true;
        s.resized();
        // Relies on the selector's first child being the BEFORE button.
        auto* before = dynamic_cast<juce::Button*> (s.getChildComponent (0));
        if (i == 2)
            before->setState (juce::Button::buttonOver);
        if (i == 3)
            focusSamples.push_back (before);
    }

    // The Listen panel's MATCH toggle, off and on, beside the Listen selectors.
    for (int i = 0; i < 2; ++i)
    {
        // The 5 centres a toggle 24 high in the selectors' row of 34.
        auto& p = processorWith ({ { "sp_match", static_cast<float> (i) } });
        place (std::make_unique<ui::Toggle> (p.apvts, "sp_match", "MATCH"), { 990 + i * 90, y + 5, 70, 24 }, i == 0 ? "MATCH off" : "MATCH on");
    }
}

void GalleryView::buildKnobs()
{
    auto x = 30;
    auto y = knobsTop + 40;
    // Captures x and y by reference: each call moves x on by 124, the knob's 104 plus a gap of 20,
    // and a later change of y moves the following knobs to the second row.
    const auto knob = [&] (const char* id, const char* caption, juce::Colour tint, bool bipolar, float value,
                           const juce::String& label) -> ui::Knob& {
        auto& p = processorWith ({ { id, value } });
        auto& k = place (std::make_unique<ui::Knob> (p.apvts, id, caption, tint, bipolar), { x, y, 104, 116 }, label);
        x += 124;
        return k;
    };
    for (const auto v : { 0.0f, 50.0f, 100.0f, 130.0f })
        knob ("sp_water", "Water", waterTint, false, v, "water " + juce::String (juce::roundToInt (v)) + " %");
    for (const auto v : { -100.0f, -50.0f, 0.0f, 50.0f, 100.0f })
        knob ("sp_sun", "Sun", sunTint, true, v, "sun " + juce::String (juce::roundToInt (v)) + ", bipolar");

    // Second row: the accent default, focus, typing, narrow; hover and the size extremes are drawn in paint().
    x = 30;
    // paintDrawnKnobs() computes this same height for the rest of the row, so the two must change
    // together.
    y = knobsTop + 190;
    const auto y2 = y;
    auto& p = processorWith ({ { "sp_water", 80.0f } });
    // Starts 16 lower and is 16 shorter than the knobs beside it, so both end at y2 + 116 and
    // their labels line up.
    place (std::make_unique<ui::ParamSlider> (p.apvts, "sp_water"), { x, y2 + 16, 104, 100 }, "no tint: accent");
    x += 124;
    focusSamples.push_back (&knob ("sp_water", "Water", waterTint, false, 65.0f, "focus").slider);
    auto& typing = processorWith ({ { "sp_water", 42.0f } });
    auto& k = place (std::make_unique<ui::Knob> (typing.apvts, "sp_water", "Water", waterTint, false),
                     { x, y2, 104, 116 }, "typing a value");
    // render() opens this slider's text box later; here it is only remembered.
    editingSlider = &k.slider;
    x += 124;
    auto& narrow = processorWith ({ { "sp_sun", 30.0f } });
    place (std::make_unique<ui::Knob> (narrow.apvts, "sp_sun", "Sun", sunTint, true), { x, y2, 60, 116 }, "60 wide");
}

void GalleryView::buildMeters()
{
    // The meter is given linear levels, so -20 dB becomes 0.1 and +1.6 dB about 1.2, above full
    // scale. Silence is written as 0 because it has no finite decibel value.
    const float levels[] = { 0.0f, fromDb (-40.0f), fromDb (-20.0f), fromDb (-8.0f), 1.0f, fromDb (1.6f) };
    const char* labels[] = { "silence", "-40 dBFS", "-20 dBFS", "-8 dBFS", "0 dBFS", "+1.6 dBFS" };
    for (int i = 0; i < 6; ++i)
    {
        auto meter = std::make_unique<ui::LedMeter>();
        meter->setLevel (levels[i]);
        place (std::move (meter), { 50 + i * 64, metersTop + 44, 14, 104 }, labels[i]);
    }
}

void GalleryView::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
    theme::drawHeader (g, getWidth(), logo.get(), "Sprael", juce::String::fromUTF8 ("Control gallery  \xc2\xb7  every state"));
    paintSurfaces (g);
    paintDrawnKnobs (g);
    paintTooltipsAndMenu (g);

    g.setFont (theme::makeFont (theme::fonts().interRegular, 11.0f));
    g.setColour (colours::textMuted);
    // Drawn last because the hand-drawn samples and the menu add their labels during this same
    // paint.
    for (const auto& n : notes)
        g.drawText (n.text, n.area, juce::Justification::centredTop, false);
}

void GalleryView::paintSurfaces (juce::Graphics& g)
{
    const std::pair<int, int> bands[] = { { buttonsTop, buttonsHeight }, { selectorsTop, selectorsHeight }, { knobsTop, knobsHeight }, { metersTop, metersHeight } };
    for (const auto& [top, height] : bands)
        theme::drawPanel (g, juce::Rectangle<int> (panelX, top, panelWidth, height).toFloat(), 8.0f);

    sectionTitle (g, "Buttons", buttonsTop);
    sectionTitle (g, "Selectors", selectorsTop);
    sectionTitle (g, "Knobs", knobsTop);
    sectionTitle (g, "Meter, tooltips and menu", metersTop);
}

void GalleryView::paintDrawnKnobs (juce::Graphics& g)
{
    const auto pi = juce::MathConstants<float>::pi;
    const auto y2 = knobsTop + 190;
    // Skips the four columns of 124 that buildKnobs() fills with live controls in this row, plus a
    // gap of 10.
    auto x = 30 + 4 * 124 + 10;

    // Hover lightens the cap only; drawn directly because hover needs a real mouse.
    theme::drawCaption (g, "Water", juce::Rectangle<int> (x, y2, 104, 15).toFloat(), juce::Justification::centred, 10.5f);
    const juce::Rectangle<int> hover { x, y2 + 16, 104, 78 };
    theme::drawKnob (g, hover.toFloat(), 0.5f, 1.25f * pi, 2.75f * pi, waterTint, true, false);
    note ({ x, y2, 104, 116 }, "hover (cap lighter)");
    x += 124;

    const juce::Rectangle<int> large { x, y2 - 6, 130, 130 };
    theme::drawKnob (g, large.toFloat(), 0.7f, 1.25f * pi, 2.75f * pi, waterTint, false, false);
    // The altered height only places the label: y2 - 6 + 122 is y2 + 116, the bottom of the live
    // knobs. The small samples below reach the same line with 40 + 76.
    note (large.withHeight (122), "130 x 130: large, dot");
    x += 160;

    const juce::Rectangle<int> small { x, y2 + 40, 26, 26 };
    theme::drawKnob (g, small.toFloat(), 0.7f, 1.25f * pi, 2.75f * pi, sunTint, false, true);
    note (small.withHeight (76), "26 x 26: arcs only");
    x += 80;

    const juce::Rectangle<int> justCap { x, y2 + 40, 27, 27 };
    theme::drawKnob (g, justCap.toFloat(), 0.7f, 1.25f * pi, 2.75f * pi, sunTint, false, true);
    note (justCap.withHeight (76), "27 x 27: cap");
}

void GalleryView::paintTooltipsAndMenu (juce::Graphics& g)
{
    const auto drawTip = [&] (const juce::String& text, juce::Point<int> at) {
        // Only the size of these bounds is used; the tip is drawn at the origin set below. The
        // returned height lets the next tip start 12 below this one.
        const auto bounds = lookAndFeel.getTooltipBounds (text, { 0, 0 }, { 0, 0, 2000, 2000 });
        juce::Graphics::ScopedSaveState save (g);
        g.setOrigin (at);
        lookAndFeel.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
        return bounds.getHeight();
    };
    auto y = metersTop + 40;
    y += drawTip ("Reset the integrated loudness and the true-peak hold.", { 470, y }) + 12;
    drawTip ("Working on another song? Let the plug-in forget what it drank, then water again while the new "
             "track plays. How much you water: 0 % = your track as it is, 100 % = mastered to the seed's "
             "loudness, above 100 % = too much (louder, squashed).",
             { 470, y });

    // A popup menu as the value box's text editor would open it.
    const juce::Rectangle<int> menu { 840, metersTop + 40, 180, 96 };
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (menu); // the menu fills its whole window
        g.setOrigin (menu.getPosition());
        lookAndFeel.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
        const char* items[] = { "Cut", "Copy", "Paste", "Select All" };
        // Four items of 22 starting at 4 end at 92, which leaves 4 of the menu's 96 below them.
        // The first item is drawn inactive and the second highlighted.
        for (int i = 0; i < 4; ++i)
            lookAndFeel.drawPopupMenuItem (g, { 2, 4 + i * 22, menu.getWidth() - 4, 22 }, false, i != 0, i == 1, false,
                                           false, items[i], {}, nullptr, nullptr);
    }
    note (menu, "popup menu (item 2 highlighted)");
}

juce::Image GalleryView::snapshot (float scale)
{
    // A software image keeps its pixels in ordinary memory, so they can be drawn and read back
    // without a window.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (getWidth()) * scale),
                       juce::roundToInt (static_cast<float> (getHeight()) * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintEntireComponent (g, true);
    return image;
}

juce::Image GalleryView::render (float scale, int& focusedSamples)
{
    focusedSamples = 0;
    auto sheet = snapshot (scale);
    const auto paste = [&] (juce::Component& sample) {
        // A sample may sit inside another control, so its bounds are converted from its parent to
        // the sheet. The margin of 4 takes in what is drawn just around it, and rounding outwards
        // keeps partly covered pixels at fractional scales.
        const auto area = (getLocalArea (sample.getParentComponent(), sample.getBounds()).expanded (4).toFloat() * scale)
                              .getSmallestIntegerContainer();
        // Only one component can hold the focus at a time, so the whole sheet is drawn again for
        // each sample and just its area is copied over.
        const auto shot = snapshot (scale);
        juce::Graphics g (sheet);
        g.drawImageAt (shot.getClippedImage (area), area.getX(), area.getY());
        ++focusedSamples;
    };

    for (auto* sample : focusSamples)
    {
        sample->grabKeyboardFocus();
        // A sample that did not get the focus is left as first drawn and not counted, so the
        // caller can tell from focusedSamples whether focus worked.
        if (sample->hasKeyboardFocus (true))
            paste (*sample);
    }

    // Last, the value box with its text editor open: opening it takes the focus.
    editingSlider->showTextBox();
    if (auto* box = dynamic_cast<juce::Label*> (editingSlider->getChildComponent (0)))
        if (auto* editor = box->getCurrentTextEditor())
        {
            editor->grabKeyboardFocus();
            // An empty region clears the selection, so the value is shown with a plain caret after
            // it.
            editor->setHighlightedRegion ({});
            editor->moveCaretToEnd();
        }
    paste (*editingSlider);
    // paste() counted the typing sample too, but the count covers only focusSamples.
    --focusedSamples;
    return sheet;
}
} // namespace sprael::gallery
