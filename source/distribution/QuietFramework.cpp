// Linked into the plug-ins and tools built for users (SPRAEL_DIAGNOSTICS off): the framework's
// own diagnostics, its failed assertions and leaked objects among them, are for the test builds.
// The framework checks itself the same way in every build; here everything it would log is
// dropped, from the moment the module or program is loaded until it is gone.
#include <juce_core/juce_core.h>

#include <new>

namespace
{
class Silence final : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// Never destroyed: the framework reports leaked objects while static objects are torn down,
// which may be after this file's would be.
alignas (Silence) unsigned char storage[sizeof (Silence)];

[[maybe_unused]] const bool installed = [] {
    juce::Logger::setCurrentLogger (new (storage) Silence());
    return true;
}();
} // namespace
