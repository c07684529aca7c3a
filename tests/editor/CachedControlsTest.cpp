// The window's controls keep their look in images between frames. A control that changes must
// look exactly as it does painted afresh, and a control must look the same kept as painted.
#include "editor/Editor.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "support/PluginDriving.h"

#include "support/ImageCompare.h"

#include <gtest/gtest.h>

namespace sprael
{
namespace
{
juce::Image render (Editor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}

struct ControlChange
{
    const char* name;
    const char* parameter;
    float from;
    float to;
};

class CachedControls : public ::testing::TestWithParam<ControlChange>
{
protected:
    void SetUp() override { processor.prepareToPlay (48000.0, 512); }

    /** The same window with every control painting itself each frame. */
    juce::Image renderUncached()
    {
        for (auto* child : editor->getChildren())
            child->setCachedComponentImage (nullptr);
        return render (*editor);
    }

    Processor processor;
    std::unique_ptr<Editor> editor;
};

TEST_P (CachedControls, ShowTheChangeAsIfPaintedAfresh)
{
    const auto& c = GetParam();
    test::setPlain (processor, c.parameter, c.from);
    editor = std::make_unique<Editor> (processor);
    const auto before = render (*editor);

    test::setPlain (processor, c.parameter, c.to);
    const auto kept = render (*editor);
    // A control whose kept look missed the change would still show `before` here.
    ASSERT_GT (test::differingPixels (kept, before), 20);

    EXPECT_EQ (test::differingPixels (kept, renderUncached()), 0);
}

INSTANTIATE_TEST_SUITE_P (Editor, CachedControls,
                          ::testing::Values (ControlChange { "WaterKnobTurned", ids::water, 0.0f, 80.0f },
                                             ControlChange { "SunKnobTurned", ids::sun, 0.0f, -70.0f },
                                             ControlChange { "SeedPicked", ids::seed, 0.0f, 2.0f },
                                             ControlChange { "ListenSwitched", ids::listen, 1.0f, 0.0f },
                                             ControlChange { "MatchSwitchedOn", ids::match, 0.0f, 1.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (CachedControlsHover, ShowTheHoverAsIfPaintedAfresh)
{
    // Hovering lights a button without any parameter changing.
    Processor processor;
    processor.prepareToPlay (48000.0, 512);
    Editor editor (processor);
    const auto before = render (editor);

    juce::TextButton* reset = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "RESET")
            reset = button;
    ASSERT_NE (reset, nullptr);
    reset->setState (juce::Button::buttonOver);
    const auto kept = render (editor);
    ASSERT_GT (test::differingPixels (kept, before), 20);

    for (auto* child : editor.getChildren())
        child->setCachedComponentImage (nullptr);
    EXPECT_EQ (test::differingPixels (kept, render (editor)), 0);
}
} // namespace
} // namespace sprael
