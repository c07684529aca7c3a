/*
 * Builds the five typefaces the theme draws with, from font data compiled into the binary or,
 * without it, from the system's default sans-serif, and keeps them in one shared holder. fonts()
 * creates the holder on first use, and makeFont() turns one of its typefaces into a font of a
 * given size.
 */
#include "ui/Fonts.h"

#if SPRAEL_HAS_RESOURCES
    #include "SpraelResources.h"
#endif

namespace sprael::theme
{
namespace
{
#if SPRAEL_HAS_RESOURCES
juce::Typeface::Ptr load (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
#else
// A checkout without the font files still builds and draws, in the system's sans-serif.
juce::Typeface::Ptr systemSans()
{
    // The height here only completes the Font used for the lookup; makeFont() sets the one text is
    // drawn at.
    return juce::Font::getDefaultTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, 0));
}
#endif
} // namespace

#if SPRAEL_HAS_RESOURCES
Fonts::Fonts()
    : interRegular (load (SpraelResources::InterRegular_ttf, SpraelResources::InterRegular_ttfSize)),
      interMedium (load (SpraelResources::InterMedium_ttf, SpraelResources::InterMedium_ttfSize)),
      interSemiBold (load (SpraelResources::InterSemiBold_ttf, SpraelResources::InterSemiBold_ttfSize)),
      groteskMedium (load (SpraelResources::SpaceGroteskMedium_ttf, SpraelResources::SpaceGroteskMedium_ttfSize)),
      groteskBold (load (SpraelResources::SpaceGroteskBold_ttf, SpraelResources::SpaceGroteskBold_ttfSize))
{
}
#else
Fonts::Fonts()
    : interRegular (systemSans()), interMedium (systemSans()), interSemiBold (systemSans()),
      groteskMedium (systemSans()), groteskBold (systemSans())
{
}
#endif

Fonts::~Fonts()
{
    // Resets the singleton's static pointer, which would otherwise dangle once the framework has
    // deleted this object.
    clearSingletonInstance();
}

JUCE_IMPLEMENT_SINGLETON (Fonts)

const Fonts& fonts()
{
    return *Fonts::getInstance();
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}
} // namespace sprael::theme
