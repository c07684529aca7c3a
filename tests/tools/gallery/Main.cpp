#include "GalleryView.h"

#include <iostream>

// sprael_gallery <output.png> [--scale <factor>]
// Renders every custom control in its main states into one PNG. Keyboard-focus samples need a display
// (run under `xvfb-run -a` on a machine without one); everything else renders headless.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: sprael_gallery <output.png> [--scale <factor>]\n";
        return 2;
    }
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    auto scale = 1.0f;
    for (int i = 2; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--scale")
            scale = juce::jlimit (0.5f, 4.0f, juce::String (argv[i + 1]).getFloatValue());

    juce::ScopedJuceInitialiser_GUI gui;
    const auto hasDisplay = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();

    int focused = 0;
    juce::Image sheet;
    {
        sprael::gallery::GalleryView view;
        if (hasDisplay)
        {
            view.addToDesktop (0);
            view.setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }
        sheet = view.render (scale, focused);
        if (hasDisplay)
            view.removeFromDesktop();
    }

    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (sheet, stream))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << output.getFullPathName() << " (" << sheet.getWidth() << " x " << sheet.getHeight()
              << ")\n";
    if (focused == 0)
        std::cout << "no keyboard focus available: focus samples drawn without their ring (run under xvfb-run -a)\n";
    return 0;
}
