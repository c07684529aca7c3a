// The framework's standalone wrapper starts this application instead of its own.
#include "app/Application.h"

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new sprael::app::Application();
}
