// A host changes the plug-in's parameters while its window is open (automation, a host's own
// controls): the window must come to show exactly what a window opened at the new values shows.
// The window system repaints only what the editor asks for, so this test does the same: it
// records every area the editor asks to have repainted and paints only those into its picture
// of the window, as the framework's window peer does.
#include "editor/Editor.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"

#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <thread>

namespace sprael
{
namespace
{
/** Collects the editor's repaint requests (a window peer's invalid region). */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& window) : owner (window) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        dirty.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> dirty;

private:
    juce::Component& owner;
};

juce::Image blank (const juce::Component& editor)
{
    return juce::Image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
}

/** What a window opened now shows, painted whole. */
juce::Image freshWindow (Processor& processor)
{
    Editor editor (processor);
    auto image = blank (editor);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    return image;
}

/** Everything but the garden, which animates on its own clock in each window. */
juce::Image withoutGarden (const juce::Image& window)
{
    auto copy = window.createCopy();
    copy.clear (Editor::gardenArea, juce::Colours::black);
    return copy;
}

/** The bounds of the pixels that differ, for the failure message. */
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::RectangleList<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                area.add ({ x, y, 1, 1 });
    return area.getBounds();
}

enum class Route
{
    audioThread, ///< automation: the value is set on the audio thread and listeners hear it there
    messageThread, ///< the host's own controls: set with a notification on the message thread
};

struct HostChange
{
    const char* id;
    float plain;
};

class WindowFollowsHost : public ::testing::TestWithParam<Route>
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<Editor> (processor);
        editor->setVisible (true); // as a host shows it; only a visible window repaints
        recorder = new RepaintRecorder (*editor);
        editor->setCachedComponentImage (recorder);
        window = blank (*editor);
        juce::Graphics g (window);
        editor->paintEntireComponent (g, true);
    }

    void TearDown() override { editor.reset(); }

    void set (const HostChange& change)
    {
        auto* parameter = processor.apvts.getParameter (change.id);
        const auto normalised = parameter->convertTo0to1 (change.plain);
        if (GetParam() == Route::audioThread)
        {
            std::thread audio ([parameter, normalised] {
                parameter->setValue (normalised);
                parameter->sendValueChangedMessageToListeners (normalised);
            });
            audio.join();
        }
        else
        {
            parameter->setValueNotifyingHost (normalised);
        }
    }

    /** Lets the parameter hand-overs run and the editor refresh as on its timer's tick (called
        here, so a busy machine cannot skip it), then paints what it asked for. */
    void refresh()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        editor->refreshStatus();
        juce::Graphics g (window);
        g.reduceClipRegion (recorder->dirty);
        editor->paintEntireComponent (g, true);
        recorder->dirty.clear();
    }

    Processor processor;
    std::unique_ptr<Editor> editor;
    RepaintRecorder* recorder = nullptr; // owned by the editor
    juce::Image window;
};

TEST_P (WindowFollowsHost, EveryParameterChangeShowsAsInAFreshWindow)
{
    // From the defaults (Streaming, Water 0, Sun 0, After, Match off) through every value that
    // changes what the window shows, each step from the state the previous one left.
    const HostChange changes[] = {
        { ids::seed, 2.0f },
        { ids::seed, 1.0f },
        { ids::seed, 0.0f },
        { ids::water, 100.0f },
        { ids::water, 0.3f },
        { ids::sun, -60.0f },
        { ids::sun, 45.0f },
        { ids::listen, 0.0f },
        { ids::match, 1.0f },
        { ids::listen, 1.0f },
        { ids::match, 0.0f },
        { ids::water, 130.0f },
        { ids::seed, 2.0f },
    };
    auto previous = withoutGarden (window);
    for (const auto& change : changes)
    {
        SCOPED_TRACE (juce::String (change.id) + " = " + juce::String (change.plain));
        set (change);
        refresh();

        const auto shown = withoutGarden (window);
        const auto expected = withoutGarden (freshWindow (processor));
        // A change that leaves the window as it was would prove nothing.
        ASSERT_GT (test::differingPixels (expected, previous), 0);
        const auto stale = test::differingPixels (shown, expected);
        EXPECT_EQ (stale, 0) << "stale pixels in " << differingArea (shown, expected).toString();
        previous = shown;
    }
}

INSTANTIATE_TEST_SUITE_P (Editor, WindowFollowsHost, ::testing::Values (Route::audioThread, Route::messageThread),
                          [] (const auto& testInfo) { return testInfo.param == Route::audioThread ? "Automation" : "HostControls"; });
} // namespace
} // namespace sprael
