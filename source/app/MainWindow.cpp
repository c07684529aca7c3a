/*
 * Shows the app's view at the size the window is given, keeping its proportions. The stage between
 * window and view keeps the view's layout at its natural size and fits it with a transform at each
 * resize. Closing the window asks the application to quit, and key presses go on to the view.
 */
#include "app/MainWindow.h"

#include "ui/Palette.h"

namespace sprael::app
{
MainWindow::Stage::Stage (AppView& viewToHold) : view (viewToHold)
{
    addAndMakeVisible (view);
    setSize (AppView::width, AppView::height);
}

void MainWindow::Stage::resized()
{
    // The smaller ratio lets the whole view fit: at 1650 by 808 the scale is min (1.5, 1) = 1, and
    // x is (1650 - 1100) / 2 = 275.
    const auto scale = std::min (static_cast<float> (getWidth()) / AppView::width, static_cast<float> (getHeight()) / AppView::height);
    view.setBounds (0, 0, AppView::width, AppView::height);
    const auto x = (static_cast<float> (getWidth()) - AppView::width * scale) / 2.0f;
    const auto y = (static_cast<float> (getHeight()) - AppView::height * scale) / 2.0f;
    view.setTransform (juce::AffineTransform::scale (scale).translated (x, y));
}

MainWindow::MainWindow (const juce::String& name, AppView& view)
    : juce::DocumentWindow (name, theme::colours::background, juce::DocumentWindow::allButtons), appView (view), stage (view)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&stage, true);
    setResizable (true, false);
    setResizeLimits (AppView::width / 2, AppView::height / 2, AppView::width * 4, AppView::height * 4);
    centreWithSize (AppView::width, AppView::height);
}

MainWindow::~MainWindow() { clearContentComponent(); }

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

bool MainWindow::keyPressed (const juce::KeyPress& key) { return appView.keyPressed (key); }
} // namespace sprael::app
