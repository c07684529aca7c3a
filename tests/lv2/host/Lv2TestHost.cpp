/*
 * Loads one LV2 bundle through lilv, answers queries about its description, and runs its plug-in
 * block by block. The description queries work as soon as the constructor is done, while controls,
 * messages, runs and states need a successful instantiate first. From then on the plug-in reads
 * and writes memory held in the ports and audio buffers, so setting a control is a plain store
 * that the next run picks up. Each run clears the audio, turns the queued messages into an atom
 * sequence, calls the plug-in and collects the values it announced. One URI table serves the
 * plug-in, the messages and the saved states, so an ID means the same in all of them.
 */
#include "lv2/host/Lv2TestHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sprael::test
{
// One port and the memory connected to it. The plug-in keeps pointers to the value or to the
// atoms' storage, so the list of ports must not be resized while an instance may still run.
struct Lv2TestHost::Port
{
    enum class Kind
    {
        audio,
        controlIn,
        controlOut,
        atomIn,
        atomOut,
        // Also the kind of a message port that was left unconnected, which keeps the message code
        // away from it.
        other
    };
    uint32_t index = 0;
    std::string symbol;
    Kind kind = Kind::other;
    float value = 0.0f;
    std::vector<uint64_t> atoms; // 8-byte aligned, as atom buffers must be
};

// The lilv objects and the feature data given to the plug-in. The option, feature and pointer
// lists refer to one another by address, so they live here as long as the host does and not just
// during instantiate.
struct Lv2TestHost::Lilv
{
    LilvWorld* world = nullptr;
    // Owned by the world, so it is not freed separately.
    const LilvPlugin* plugin = nullptr;
    // Null until instantiate succeeds; the destructor relies on this.
    LilvInstance* instance = nullptr;
    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featureList;
};

namespace
{
constexpr size_t atomBufferBytes = 1 << 16;
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

/** A lilv node that frees itself. */
struct Node
{
    // Takes ownership of the node, which may be null when a lookup found nothing; readers of a
    // looked-up value check for that.
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    // A copy would free the same node twice.
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

// Gives NAN for an absent or non-numeric node, so a missing number cannot pass for a real 0.
// Integers are accepted too, since Turtle may write a value as 1 as well as 1.0.
float numberOf (const LilvNode* node)
{
    return node != nullptr && (lilv_node_is_float (node) || lilv_node_is_int (node)) ? lilv_node_as_float (node) : NAN;
}

// RDF gives the points of a control in no particular order, so sorting by value is what makes two
// lists comparable index by index.
void sortByValue (std::vector<Lv2TestHost::ScalePoint>& points)
{
    std::sort (points.begin(), points.end(), [] (const auto& a, const auto& b) { return a.value < b.value; });
}
} // namespace

Lv2TestHost::Lv2TestHost (const std::string& bundleDirectory, const std::string& pluginUri)
    : lilv (std::make_unique<Lilv>())
{
    lilv->world = lilv_world_new();
    lilv->map = { this, mapCallback };
    lilv->unmap = { this, unmapCallback };
    // Only the specifications and the bundle under test: nothing a user installed.
    const Node lv2Path (lilv_new_string (lilv->world, "/usr/lib/lv2:/usr/local/lib/lv2"));
    // Must come before loading, which searches the path set here.
    lilv_world_set_option (lilv->world, LILV_OPTION_LV2_PATH, lv2Path.node);
    lilv_world_load_all (lilv->world);
    // LV2 bundle URIs end in a slash, since the file names inside the bundle are resolved against
    // them.
    const auto bundle = bundleDirectory.back() == '/' ? bundleDirectory : bundleDirectory + "/";
    const Node bundleUri (lilv_new_file_uri (lilv->world, nullptr, bundle.c_str()));
    lilv_world_load_bundle (lilv->world, bundleUri.node);
    const Node uri (lilv_new_uri (lilv->world, pluginUri.c_str()));
    lilv->plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilv->world), uri.node);
    if (lilv->plugin == nullptr)
        throw std::runtime_error ("no plug-in " + pluginUri + " in " + bundleDirectory);
    // lilv reads a plug-in's data files when first asked about it: the queries below go to the world.
    lilv_plugin_get_num_ports (lilv->plugin);
}

// The instance goes first, deactivated before it is freed, because it depends on the plug-in data
// that the world owns.
Lv2TestHost::~Lv2TestHost()
{
    if (lilv->instance != nullptr)
    {
        lilv_instance_deactivate (lilv->instance);
        lilv_instance_free (lilv->instance);
    }
    lilv_world_free (lilv->world);
}

// Looks the property up in the whole world, not through the plug-in, since a parameter is a
// subject of its own in the RDF data. A property without a numeric minimum counts as not
// described; a missing maximum or default comes back as NAN.
std::optional<Lv2TestHost::Control> Lv2TestHost::property (const std::string& propertyUri) const
{
    auto* world = lilv->world;
    const Node subject (lilv_new_uri (world, propertyUri.c_str()));
    // Used for the property itself and again for each scale point, which is a node with its own
    // label and value.
    const auto number = [&] (const LilvNode* of, const char* predicate) {
        const Node predicateNode (lilv_new_uri (world, predicate));
        const Node value (lilv_world_get (world, of, predicateNode.node, nullptr));
        return numberOf (value.node);
    };
    Control control { number (subject.node, LV2_CORE__minimum), number (subject.node, LV2_CORE__maximum), number (subject.node, LV2_CORE__default), {} };
    if (std::isnan (control.minimum))
        return std::nullopt;

    const Node scalePoint (lilv_new_uri (world, LV2_CORE__scalePoint));
    const Node label (lilv_new_uri (world, rdfsLabel));
    auto* points = lilv_world_find_nodes (world, subject.node, scalePoint.node, nullptr);
    LILV_FOREACH (nodes, i, points)
    {
        const auto* point = lilv_nodes_get (points, i);
        const Node pointLabel (lilv_world_get (world, point, label.node, nullptr));
        control.scalePoints.push_back ({ pointLabel.node != nullptr ? lilv_node_as_string (pointLabel.node) : "", number (point, rdfValue) });
    }
    lilv_nodes_free (points);
    sortByValue (control.scalePoints);
    return control;
}

std::optional<Lv2TestHost::Control> Lv2TestHost::port (const std::string& symbol) const
{
    const Node symbolNode (lilv_new_string (lilv->world, symbol.c_str()));
    const auto* port = lilv_plugin_get_port_by_symbol (lilv->plugin, symbolNode.node);
    if (port == nullptr)
        return std::nullopt;
    // lilv hands these three over to the caller, so they are freed once their numbers are read;
    // any of them may stay null if the port does not state it.
    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
    lilv_port_get_range (lilv->plugin, port, &defaultValue, &minimum, &maximum);
    Control control { numberOf (minimum), numberOf (maximum), numberOf (defaultValue), {} };
    lilv_node_free (defaultValue);
    lilv_node_free (minimum);
    lilv_node_free (maximum);
    auto* points = lilv_port_get_scale_points (lilv->plugin, port);
    LILV_FOREACH (scale_points, i, points)
    {
        const auto* point = lilv_scale_points_get (points, i);
        // The label and value still belong to the list of points, so they are copied before that
        // list is freed.
        control.scalePoints.push_back ({ lilv_node_as_string (lilv_scale_point_get_label (point)),
                                         numberOf (lilv_scale_point_get_value (point)) });
    }
    lilv_scale_points_free (points);
    sortByValue (control.scalePoints);
    return control;
}

std::string Lv2TestHost::pluginClass() const
{
    return lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (lilv->plugin)));
}

std::string Lv2TestHost::pluginValue (const std::string& predicateUri) const
{
    const Node predicate (lilv_new_uri (lilv->world, predicateUri.c_str()));
    const Node value (lilv_world_get (lilv->world, lilv_plugin_get_uri (lilv->plugin), predicate.node, nullptr));
    return value.node != nullptr ? lilv_node_as_string (value.node) : "";
}

// IDs are positions in the list plus one, because LV2 reserves 0 for "no URID": the first URI
// mapped gets 1 and sits at index 0. Entries are never removed, so an ID keeps its meaning for the
// host's lifetime.
uint32_t Lv2TestHost::map (const std::string& uri)
{
    if (const auto it = urids.find (uri); it != urids.end())
        return it->second;
    uris.push_back (uri);
    const auto urid = static_cast<LV2_URID> (uris.size());
    urids.emplace (uri, urid);
    return urid;
}

std::string Lv2TestHost::unmap (uint32_t urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string();
}

uint32_t Lv2TestHost::mapCallback (void* handle, const char* uri)
{
    return static_cast<Lv2TestHost*> (handle)->map (uri);
}

// The same lookup as unmap, but an unknown ID gives null, as a C caller expects, and not an empty
// string.
const char* Lv2TestHost::unmapCallback (void* handle, uint32_t urid)
{
    const auto& all = static_cast<Lv2TestHost*> (handle)->uris;
    return urid >= 1 && urid <= all.size() ? all[urid - 1].c_str() : nullptr;
}

// Builds the features, creates the instance, connects its ports and activates it, in that order.
// Returns false if the plug-in refuses to instantiate, and then no port is set up.
bool Lv2TestHost::instantiate (double sampleRate, bool withFeatures, int blockSize)
{
    maxBlockLength = blockSize;
    lilv->features.clear();
    lilv->featureList.clear();
    if (withFeatures)
    {
        // The block length is passed by address, which is why it is a member and not a local. The
        // zeroed second entry ends the list.
        lilv->options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlockLength },
                          { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        lilv->features = { { LV2_URID__map, &lilv->map },
                           { LV2_URID__unmap, &lilv->unmap },
                           { LV2_OPTIONS__options, lilv->options.data() },
                           { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
        // Pointers are taken only now that the feature list is complete, since growing it could
        // move its elements.
        for (const auto& feature : lilv->features)
            lilv->featureList.push_back (&feature);
    }
    // The null ends the list for the plug-in. Without features it is the only entry, giving an
    // empty list and not a null pointer.
    lilv->featureList.push_back (nullptr);

    lilv->instance = lilv_plugin_instantiate (lilv->plugin, sampleRate, lilv->featureList.data());
    if (lilv->instance == nullptr)
        return false;

    auto* world = lilv->world;
    const Node audioPort (lilv_new_uri (world, LV2_CORE__AudioPort));
    const Node controlPort (lilv_new_uri (world, LV2_CORE__ControlPort));
    const Node atomPort (lilv_new_uri (world, LV2_ATOM__AtomPort));
    const Node inputPort (lilv_new_uri (world, LV2_CORE__InputPort));
    const auto numPorts = lilv_plugin_get_num_ports (lilv->plugin);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (lilv->plugin, nullptr, nullptr, defaults.data());
    // Sized in full before any port is connected, so the addresses handed out below stay valid.
    ports.resize (numPorts);
    audioBuffers.clear();
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* lilvPort = lilv_plugin_get_port_by_index (lilv->plugin, i);
        auto& port = ports[i];
        port.index = i;
        port.symbol = lilv_node_as_string (lilv_port_get_symbol (lilv->plugin, lilvPort));
        const bool isInput = lilv_port_is_a (lilv->plugin, lilvPort, inputPort.node);
        using Kind = Port::Kind;
        if (lilv_port_is_a (lilv->plugin, lilvPort, audioPort.node))
            port.kind = Kind::audio;
        else if (lilv_port_is_a (lilv->plugin, lilvPort, controlPort.node))
        {
            port.kind = isInput ? Kind::controlIn : Kind::controlOut;
            // lilv reports NAN for a port that has no default; such a port starts at 0.
            port.value = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (lilv->instance, i, &port.value);
        }
        else if (lilv_port_is_a (lilv->plugin, lilvPort, atomPort.node) && withFeatures)
        {
            // A host without a URID map cannot speak atoms: it leaves these ports unconnected.
            port.kind = isInput ? Kind::atomIn : Kind::atomOut;
            // 65536 bytes in 8-byte words makes 8192 elements.
            port.atoms.assign (atomBufferBytes / sizeof (uint64_t), 0);
            lilv_instance_connect_port (lilv->instance, i, port.atoms.data());
        }
    }
    for (const auto& port : ports)
        if (port.kind == Port::Kind::audio)
        {
            // Four blocks per port leave room for runs longer than the announced block: 4096
            // frames give 16384, so a run of 12288 fits. The connected address is that of the
            // samples, which stay put when the outer list grows.
            audioBuffers.emplace_back (static_cast<size_t> (blockSize) * 4, 0.0f);
            lilv_instance_connect_port (lilv->instance, port.index, audioBuffers.back().data());
        }
    lilv_instance_activate (lilv->instance);
    return true;
}

// Writes straight into the connected memory, so the plug-in sees the value at the next run and a
// state saved before that run already holds it.
void Lv2TestHost::setControl (const std::string& symbol, float value)
{
    for (auto& port : ports)
        if (port.symbol == symbol && port.kind == Port::Kind::controlIn)
        {
            port.value = value;
            return;
        }
    throw std::runtime_error ("no control input port " + symbol);
}

// Reads a port of any kind: a control output holds what the plug-in last wrote, while an audio or
// message port gives 0.
float Lv2TestHost::control (const std::string& symbol) const
{
    for (const auto& port : ports)
        if (port.symbol == symbol)
            return port.value;
    throw std::runtime_error ("no port " + symbol);
}

// Sets are sent in the order they were queued, and two for the same property are both sent.
void Lv2TestHost::queuePatchSet (const std::string& propertyUri, float value)
{
    pendingSets.emplace_back (propertyUri, value);
}

// Only a flag: several requests before one run send a single Get.
void Lv2TestHost::queuePatchGet()
{
    pendingGet = true;
}

// Must happen before every run, as the plug-in replaces the output buffer's header with that of
// its own sequence.
void Lv2TestHost::writeInputMessages()
{
    for (auto& port : ports)
    {
        if (port.kind == Port::Kind::atomOut)
        {
            // An output sequence starts as a chunk of the whole buffer for the plug-in to fill.
            auto* atom = reinterpret_cast<LV2_Atom*> (port.atoms.data());
            // The size of an atom leaves out its own 8-byte header: 65536 - 8 = 65528.
            atom->size = static_cast<uint32_t> (atomBufferBytes - sizeof (LV2_Atom));
            atom->type = map (LV2_ATOM__Chunk);
        }
        if (port.kind != Port::Kind::atomIn)
            continue;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &lilv->map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (port.atoms.data()), atomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        // Written even with nothing queued, so the plug-in finds a valid empty sequence and not
        // the messages of the last run.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [property, value] : pendingSets)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map (property));
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        // The Get follows the sets whatever order they were queued in. It names no property, which
        // asks for all values.
        if (pendingGet)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Get));
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }
    // Cleared after the loop, so every message input gets the same messages. Without a connected
    // message input the queue is dropped here.
    pendingSets.clear();
    pendingGet = false;
}

// Keeps only patch:Set objects with a URID property and a float value. The map starts empty at
// each run, and if a property is announced twice in one block the later value stays.
void Lv2TestHost::readOutputMessages()
{
    lastAnnounced.clear();
    for (const auto& port : ports)
    {
        if (port.kind != Port::Kind::atomOut)
            continue;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (port.atoms.data());
        // Still a chunk, as prepared before the run, if the plug-in wrote no sequence.
        if (sequence->atom.type != map (LV2_ATOM__Sequence))
            continue;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            if (event->body.type != map (LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != map (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            // Fills in whichever keys the object has and leaves the others null, hence the checks
            // below; the 0 ends the list of keys.
            lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
            if (property != nullptr && value != nullptr && property->type == map (LV2_ATOM__URID) && value->type == map (LV2_ATOM__Float))
                lastAnnounced[unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    }
}

void Lv2TestHost::run (int numFrames)
{
    // With no audio buffers, as before instantiate, a run is refused as well. The usual block of
    // 512 allows up to 2048 frames.
    if (static_cast<size_t> (numFrames) > atomBufferBytes || audioBuffers.empty() || static_cast<size_t> (numFrames) > audioBuffers.front().size())
        throw std::runtime_error ("a run longer than the host's buffers");
    // Inputs and outputs share this list, so both start silent and no output of the last run
    // remains.
    for (auto& buffer : audioBuffers)
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeInputMessages();
    lilv_instance_run (lilv->instance, static_cast<uint32_t> (numFrames));
    readOutputMessages();
}

// Called by lilv while it saves a state. It returns the address of the live port value, so nothing
// is allocated; size and type 0 with a null result mean there is no such port.
const void* Lv2TestHost::portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    auto* host = static_cast<Lv2TestHost*> (self);
    for (const auto& port : host->ports)
        if (port.symbol == symbol)
        {
            *size = sizeof (float);
            *type = host->map (LV2_ATOM__Float);
            return &port.value;
        }
    *size = *type = 0;
    return nullptr;
}

// Called by lilv for the port values in a restored state. Unlike setControl it passes over unknown
// ports and other types without throwing, as a state may hold values this plug-in has no port for.
void Lv2TestHost::setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
{
    auto* host = static_cast<Lv2TestHost*> (self);
    if (size == sizeof (float) && type == host->map (LV2_ATOM__Float))
        for (auto& port : host->ports)
            if (port.symbol == symbol && port.kind == Port::Kind::controlIn)
                std::memcpy (&port.value, value, sizeof (float));
}

// Collects the plug-in's own state and the port values into one Turtle text. The null arguments
// are directories for files, which this host does not offer. Needs an instance, which gets the
// same features here as when it was created.
std::string Lv2TestHost::saveState()
{
    auto* state = lilv_state_new_from_instance (lilv->plugin, lilv->instance, &lilv->map, nullptr, nullptr, nullptr, nullptr,
                                                portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, lilv->featureList.data());
    char* text = lilv_state_to_string (lilv->world, &lilv->map, &lilv->unmap, state, "urn:sprael:test-state", nullptr);
    // Copied because lilv allocated the text and wants it back through lilv_free.
    std::string result (text);
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

// Hands the properties to the plug-in and the port values to setPortValue. Restored port values
// lie in the connected memory, so the plug-in reads them at the next run. Text that lilv cannot
// read as a state throws; what the plug-in makes of a readable state's contents is not checked
// here.
void Lv2TestHost::restoreState (const std::string& stateTurtle)
{
    auto* state = lilv_state_new_from_string (lilv->world, &lilv->map, stateTurtle.c_str());
    if (state == nullptr)
        throw std::runtime_error ("unreadable state");
    lilv_state_restore (state, lilv->instance, setPortValue, this, 0, lilv->featureList.data());
    lilv_state_free (state);
}
} // namespace sprael::test
