#pragma once

#include "app/AppView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::app
{
/** The app's window: the view at any size the user gives it, scaled to fit and centred. */
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& name, AppView& view);
    ~MainWindow() override;

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    AppView& getView() noexcept { return appView; }

private:
    /** Holds the view at its natural size under a scale. */
    class Stage : public juce::Component
    {
    public:
        explicit Stage (AppView& viewToHold);
        void resized() override;

    private:
        AppView& view;
    };

    AppView& appView;
    Stage stage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace sprael::app
