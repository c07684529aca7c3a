/*
 * Turns the garden's moods into words and colours laid over the scene. Signal, wilt and ripeness
 * become a GardenStatus; that status picks the pill's colour and sentence, or the signpost when
 * there is no signal. Hint cards are first worked out as plain data (area, text, warning flag) and
 * then painted, so the choice of cards needs no drawing. Nothing is kept between calls, and
 * positions are view pixels, many of them measured from the view's width and the ground line.
 */
#include "garden/GardenReadouts.h"

#include "dsp/engine/ProductRules.h"
#include "garden/GardenPalette.h"
#include "garden/GardenView.h"
#include "ui/Fonts.h"

namespace sprael
{
namespace colours = garden::colours;

const juce::String GardenReadouts::signpostTitle { "Your garden is waiting" };
const juce::String GardenReadouts::signpostText {
    "Put KVL Sprael last on your master, press play in your DAW and water your track with the can."
};
const juce::String GardenReadouts::pressPlayHint { "Press play in your DAW: the plants drink while the music plays." };
const juce::String GardenReadouts::tooMuchWaterWarning {
    "Too much water! The master is louder than the seed. Turn Water down to 100 %."
};
const juce::String GardenReadouts::startHint { "Grab the watering can and pour it over your track." };

namespace
{
constexpr float tubeTop = 46.0f;
constexpr float tubeWidth = 28.0f;
constexpr float tubeCorner = 12.0f;

juce::Font pillFont()
{
    return theme::makeFont (theme::fonts().interMedium, 13.0f);
}
} // namespace

//==============================================================================
GardenStatus GardenReadouts::statusFor (bool hasSignal, float wilt, float ripeness)
{
    // The first match wins, so the order is the priority: wilt hides ripeness, and wilt 0.4 with
    // ripeness 0.9 gives tooLoud, not ripe. The limits are exclusive; wilt of exactly 0.6 is still
    // tooLoud.
    if (! hasSignal)
        return GardenStatus::none;
    if (wilt > 0.6f)
        return GardenStatus::wayTooLoud;
    if (wilt > 0.15f)
        return GardenStatus::tooLoud;
    if (ripeness > 0.5f)
        return GardenStatus::ripe;
    return GardenStatus::thirsty;
}

juce::Colour GardenReadouts::statusColour (GardenStatus status)
{
    switch (status)
    {
        case GardenStatus::wayTooLoud:
            return colours::alarmRed;
        case GardenStatus::tooLoud:
            return colours::warnOrange;
        case GardenStatus::ripe:
            return colours::ripeGreen;
        case GardenStatus::thirsty:
            return colours::thirstyOchre;
        case GardenStatus::none:
            break;
    }
    return juce::Colours::transparentBlack;
}

juce::String GardenReadouts::statusLine (GardenStatus status, float loudness, double targetLufs)
{
    const auto reading = juce::String (loudness, 1) + " LUFS";
    // The middle dot takes two bytes in UTF-8, so the text has to go through fromUTF8. The cast
    // cuts decimals towards zero: a target of -11.5 reads -11.
    const auto target = juce::String::fromUTF8 ("  \xc2\xb7  target ") + juce::String (static_cast<int> (targetLufs));

    switch (status)
    {
        case GardenStatus::wayTooLoud:
            return "Way too loud: " + reading + target + ", the plants die";
        case GardenStatus::tooLoud:
            return "Too loud: " + reading + target + ", the plants wilt";
        case GardenStatus::ripe:
            return juce::String::fromUTF8 ("Ripe \xe2\x9c\x93  ") + reading + target;
        case GardenStatus::thirsty:
            return "Thirsty: " + reading + target;
        case GardenStatus::none:
            break;
    }
    return {};
}

juce::Array<GardenReadouts::HintCard> GardenReadouts::hintCards (const GardenView& view, float waterPercent)
{
    const auto& garden = view.model();
    const auto width = garden.geometry().width;
    // Two independent choices follow: at most one centred card, then perhaps the start hint beside
    // the can, so both can be up together.
    juce::Array<HintCard> cards;

    // Pouring without music: nothing to drink yet, which matters more than any warning.
    if (view.isPouring() && garden.getIdleSeconds() > 0.3)
        cards.add ({ { width / 2.0f - 165.0f, 56.0f, 330.0f, 48.0f }, pressPlayHint, false });
    else if (garden.getHasSignal() && garden.getWilt() > 0.6f)
        cards.add ({ { width / 2.0f - 190.0f, 56.0f, 380.0f, 48.0f }, tooMuchWaterWarning, true });

    // Below 0.5 % the gauge's number rounds to 0, so the hint goes with a reading of "0%". It
    // gives way as soon as the can is dragged.
    if (garden.getHasSignal() && waterPercent < 0.5f && ! view.isDragging())
    {
        const auto can = view.getCanPos();
        cards.add ({ { can.x + 70.0f, can.y + 34.0f, 250.0f, 46.0f }, startHint, false });
    }
    return cards;
}

//==============================================================================
void GardenReadouts::drawWaterGauge (juce::Graphics& g, const GardenGeometry& geo, float waterPercent)
{
    const auto gx = geo.width - 66.0f;
    // With a top of 46 and a height of groundY - 66, the tube's foot stays 20 px above the ground
    // line: ground at 350 gives a tube from 46 to 330.
    const auto th = geo.groundY - 66.0f;
    const auto bottom = tubeTop + th;

    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.fillRoundedRectangle (gx, tubeTop, tubeWidth, th, tubeCorner);

    // Above 100 % the water turns a deeper blue.
    const auto level = juce::jlimit (0.0f, 1.0f, waterPercent / rules::maxWaterPercent);
    // The colour changes where the rounded number below the tube leaves 100: water of 100.3 still
    // reads 100% and stays light blue.
    const auto waterColour = waterPercent > 100.5f ? colours::deepWater : colours::waterBlue;
    const auto top = bottom - th * level;
    g.setColour (waterColour.withAlpha (0.9f));
    g.fillRoundedRectangle (gx, top, tubeWidth, std::max (0.0f, bottom - top), tubeCorner);

    g.setColour (colours::gardenInk.withAlpha (0.6f));
    g.drawRoundedRectangle (gx, tubeTop, tubeWidth, th, tubeCorner, 1.5f);
    // The mark uses the same scale as the water, so the surface meets it at exactly 100 %. It
    // sticks out 6 px on both sides of the tube.
    const auto y100 = bottom - th * 100.0f / rules::maxWaterPercent;
    g.drawLine (gx - 6.0f, y100, gx + 34.0f, y100, 2.0f);

    g.setColour (colours::gardenInk.withAlpha (0.8f));
    g.setFont (theme::makeFont (theme::fonts().interSemiBold, 9.5f).withExtraKerningFactor (0.1f));
    g.drawText ("100", juce::Rectangle<float> (gx - 40.0f, y100 - 7.0f, 32.0f, 14.0f), juce::Justification::centredRight, false);
    g.drawText ("WATER", juce::Rectangle<float> (gx - 16.0f, 22.0f, 60.0f, 12.0f), juce::Justification::centred, false);

    g.setColour (colours::gardenInk);
    g.setFont (theme::makeFont (theme::fonts().groteskBold, 15.0f));
    g.drawText (juce::String (juce::roundToInt (waterPercent)) + "%", juce::Rectangle<float> (gx - 20.0f, bottom + 4.0f, 68.0f, 18.0f),
                juce::Justification::centred);
}

void GardenReadouts::drawMessages (juce::Graphics& g, const GardenView& view, float waterPercent)
{
    // One status decides between signpost and pill, so they never show together. The hint cards
    // come last and lie over either.
    const auto status = view.statusLevel();
    if (status == GardenStatus::none)
        drawSignpost (g, view.geometry());
    else
        drawStatusPill (g, view.statusLine(), statusColour (status));

    for (const auto& card : hintCards (view, waterPercent))
        drawHintCard (g, card.area, card.text, card.warning);
}

void GardenReadouts::drawStatusPill (juce::Graphics& g, const juce::String& text, juce::Colour colour)
{
    // The same font must measure and draw the text, or the pill would not fit it.
    const auto font = pillFont();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto textWidth = glyphs.getBoundingBox (0, -1, true).getWidth();

    g.setColour (juce::Colours::white.withAlpha (0.88f));
    // The 46 px beyond the text are 26 px on the left for the dot, 12 px of slack in the text box
    // and 8 px at the right end. The slack keeps a small measuring difference from shortening the
    // text with an ellipsis.
    g.fillRoundedRectangle (190.0f, 16.0f, textWidth + 46.0f, 28.0f, 14.0f);

    g.setColour (colour);
    g.fillEllipse (200.5f, 25.5f, 9.0f, 9.0f);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (216.0f, 16.0f, std::max (0.0f, textWidth + 12.0f), 28.0f),
                juce::Justification::centredLeft, true);
}

void GardenReadouts::drawSignpost (juce::Graphics& g, const GardenGeometry& geo)
{
    const auto left = geo.width / 2.0f - 200.0f;
    const auto top = geo.groundY - 140.0f;
    const auto wood = colours::signPost;

    // The post runs from the card's lower edge to 10 px below the ground line.
    g.setColour (wood);
    g.fillRect (juce::Rectangle<float> (geo.width / 2.0f - 6.0f, top + 120.0f, 12.0f, 30.0f));

    const juce::Rectangle<float> card (left, top, 400.0f, 120.0f);
    g.setColour (colours::signCard);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (wood);
    g.drawRoundedRectangle (card, 10.0f, 3.0f);

    g.setColour (colours::gardenInk);
    g.setFont (theme::makeFont (theme::fonts().groteskBold, 22.0f));
    g.drawText (signpostTitle, juce::Rectangle<float> (left, top + 22.0f, 400.0f, 42.0f), juce::Justification::centred, false);

    g.setColour (colours::gardenInk.withAlpha (0.75f));
    g.setFont (theme::makeFont (theme::fonts().interRegular, 13.0f));
    // This call takes whole pixels, hence the rounding. Margins of 26 px on both sides leave 348
    // of the card's 400 px.
    g.drawFittedText (signpostText, juce::Rectangle<int> (juce::roundToInt (left) + 26, juce::roundToInt (top) + 66, 348, 40),
                      juce::Justification::centred, 2);
}

void GardenReadouts::drawHintCard (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool warning)
{
    g.setColour (warning ? colours::warningCard.withAlpha (0.95f) : juce::Colours::white.withAlpha (0.92f));
    g.fillRoundedRectangle (area, 12.0f);

    if (warning)
    {
        // The red stays set after the border and colours the text too, which is why the other
        // branch sets the ink.
        g.setColour (colours::alarmRed);
        g.drawRoundedRectangle (area, 12.0f, 1.5f);
    }
    else
    {
        g.setColour (colours::gardenInk);
    }

    g.setFont (theme::makeFont (theme::fonts().interMedium, 13.0f));
    // The std::max keeps an area smaller than the insets from giving the text a negative size.
    const juce::Rectangle<int> textArea (juce::roundToInt (area.getX() + 14.0f), juce::roundToInt (area.getY() + 4.0f),
                                         juce::roundToInt (std::max (0.0f, area.getWidth() - 28.0f)),
                                         juce::roundToInt (std::max (0.0f, area.getHeight() - 8.0f)));
    g.drawFittedText (text, textArea, juce::Justification::centred, 2);
}
} // namespace sprael
