#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sprael::test
{
/** A small LV2 host on lilv, the library the common hosts are built on: it loads one bundle,
    reads its description, instantiates its plug-in and drives its ports and its control
    messages as a host does. (Its header shows nothing of lilv or LV2, so that code which also
    sees the framework's bundled copies of their headers can use it.) */
class Lv2TestHost
{
public:
    Lv2TestHost (const std::string& bundleDirectory, const std::string& pluginUri);
    ~Lv2TestHost();
    Lv2TestHost (const Lv2TestHost&) = delete;
    Lv2TestHost& operator= (const Lv2TestHost&) = delete;

    struct ScalePoint
    {
        std::string label;
        float value;
    };
    /** A control as the description gives it, its scale points in the order of their values. */
    struct Control
    {
        float minimum, maximum, defaultValue;
        std::vector<ScalePoint> scalePoints;
    };
    std::optional<Control> property (const std::string& propertyUri) const;
    std::optional<Control> port (const std::string& symbol) const;
    std::string pluginClass() const;
    /** The plug-in's value for a predicate, as a URI or literal text ("" if it has none). */
    std::string pluginValue (const std::string& predicateUri) const;

    uint32_t map (const std::string& uri);
    std::string unmap (uint32_t urid) const;

    /** With the features a DAW offers (URID map, options with the block length, a bounded block
        length) and every port connected, or with none of them and the message ports left
        unconnected, as the plainest hosts do. */
    bool instantiate (double sampleRate, bool withFeatures, int blockSize = 512);

    void setControl (const std::string& symbol, float value);
    float control (const std::string& symbol) const;

    /** Sent with the next run, as a host's property control does. */
    void queuePatchSet (const std::string& propertyUri, float value);
    void queuePatchGet();

    /** Runs one block of silence. */
    void run (int numFrames);

    /** The patch:Set values the last run sent to the host, by property URI. */
    const std::map<std::string, float>& announced() const noexcept { return lastAnnounced; }

    std::string saveState();
    void restoreState (const std::string& stateTurtle);

private:
    struct Port;
    struct Lilv;
    static uint32_t mapCallback (void* handle, const char* uri);
    static const char* unmapCallback (void* handle, uint32_t urid);
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    void writeInputMessages();
    void readOutputMessages();

    std::unique_ptr<Lilv> lilv;

    std::vector<std::string> uris;
    std::unordered_map<std::string, uint32_t> urids;
    int32_t maxBlockLength = 512;

    std::vector<Port> ports;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<std::pair<std::string, float>> pendingSets;
    bool pendingGet = false;
    std::map<std::string, float> lastAnnounced;
};
} // namespace sprael::test
