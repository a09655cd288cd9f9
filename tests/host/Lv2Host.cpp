/*
 * Hosts one LV2 plug-in through lilv for tests: the host loads the bundles on the LV2 path, finds
 * the plug-in by URI, supplies URID map, unmap and buffer-size options as features, and reads the
 * plug-in's declared parameters, scale points and presets. An Instance made from a host
 * instantiates the plug-in, connects each audio, control and atom port to buffers it owns, and
 * activates it. Each run sends patch:Set messages at frame 0 and collects the float patch:Set
 * messages the plug-in writes back. Instances keep a reference to their host, so the host must
 * outlive them.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <chrono>
#include <set>
#include <thread>

namespace flyvane::test
{
namespace
{
// Predicates read by scalePoints and presetState: the value and the label of a scale point or
// preset.
const std::string rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";
const std::string rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

// How long a test waits for messages that the plug-in sends from its own message thread.
constexpr auto longestWait = std::chrono::seconds(10);
// Gap between runs in runUntilSent, giving the plug-in's own thread time to queue its messages.
constexpr auto pause = std::chrono::milliseconds(5);

// Empty text for a missing node or one that is not a string literal, so callers can compare
// without null checks.
std::string textOf(const LilvNode* node)
{
    return node != nullptr && lilv_node_is_string(node) ? lilv_node_as_string(node) : "";
}

// A port's value for lilv_state_new_from_instance: the plug-in keeps everything in its state.
const void* noPortValue(const char*, void*, uint32_t* size, uint32_t* type)
{
    *size = 0;
    *type = 0;
    return nullptr;
}
} // namespace

Lv2Host::Lv2Host(const std::string& pluginUri)
{
    world = lilv_world_new();
    lilv_world_load_all(world); // the bundles on LV2_PATH

    auto* node = uri(pluginUri);
    // Null when no loaded bundle declares this URI; an Instance then stays uninstantiated.
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);

    if (plugin != nullptr)
        lilv_plugin_get_num_ports(plugin); // loads the plug-in's description

    // Each option points at a member, so those values must stay in place while the plug-in may
    // read them; the all-zero entry ends the list.
    const auto atomInt = map(LV2_ATOM__Int);
    options = {
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atomInt, &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), atomInt, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    featureData = {
        { LV2_URID__map, &mapData },
        { LV2_URID__unmap, &unmapData },
        { LV2_OPTIONS__options, options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };

    // features holds pointers into featureData, so featureData must not grow or move after this
    // loop.
    for (const auto& feature : featureData)
        features.push_back(&feature);

    // LV2 feature lists end with a null; features.data() is what instantiate, save and restore
    // receive.
    features.push_back(nullptr);
}

Lv2Host::~Lv2Host()
{
    // Frees the plug-in and every node the world owns, so every Instance of this host must be
    // destroyed first.
    lilv_world_free(world);
}

// URIDs are the position in uris plus one, so 0 is never issued: the first new URI gets 1, the
// second 2, and mapping the first again finds it by linear search and returns 1. The lock covers
// calls from the plug-in's threads as well as the test's, and each string is boxed so pointers
// from unmap stay valid as the vector grows.
LV2_URID Lv2Host::mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto& host = *static_cast<Lv2Host*>(handle);
    const std::scoped_lock lock(host.uridLock);

    for (size_t i = 0; i < host.uris.size(); ++i)
        if (*host.uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);

    host.uris.push_back(std::make_unique<std::string>(uri));
    return static_cast<LV2_URID>(host.uris.size());
}

const char* Lv2Host::unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    auto& host = *static_cast<Lv2Host*>(handle);
    const std::scoped_lock lock(host.uridLock);
    // 0 and any id not yet issued give null.
    return urid >= 1 && urid <= host.uris.size() ? host.uris[urid - 1]->c_str() : nullptr;
}

LV2_URID Lv2Host::map(const std::string& uri)
{
    return mapUri(this, uri.c_str());
}

std::string Lv2Host::unmap(LV2_URID urid)
{
    const auto* text = unmapUrid(this, urid);
    // Unknown ids come back as empty text rather than null.
    return text != nullptr ? text : "";
}

// The caller owns the node and must free it with lilv_node_free.
LilvNode* Lv2Host::uri(const std::string& text) const
{
    return lilv_new_uri(world, text.c_str());
}

// URIs of the parameters the plug-in declares patch:writable, in the order lilv returns them.
std::vector<std::string> Lv2Host::writableParameters() const
{
    std::vector<std::string> result;
    auto* writable = uri(LV2_PATCH__writable);
    auto* found = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable, nullptr);

    LILV_FOREACH(nodes, i, found)
    result.emplace_back(lilv_node_as_uri(lilv_nodes_get(found, i)));

    lilv_nodes_free(found);
    lilv_node_free(writable);
    return result;
}

// Reads one numeric property of a parameter, such as its minimum; -1e9 is returned when the data
// declares no such property.
float Lv2Host::declaredNumber(const std::string& parameterUri, const char* property) const
{
    auto* subject = uri(parameterUri);
    auto* predicate = uri(property);
    auto* value = lilv_world_get(world, subject, predicate, nullptr);
    const auto number = value != nullptr ? lilv_node_as_float(value) : -1.0e9f;
    lilv_node_free(value);
    lilv_node_free(predicate);
    lilv_node_free(subject);
    return number;
}

// Maps each scale point's label to its value; points lacking either are skipped, and for a
// repeated label the last one lilv returns wins.
std::map<std::string, float> Lv2Host::scalePoints(const std::string& parameterUri) const
{
    std::map<std::string, float> result;
    auto* subject = uri(parameterUri);
    auto* scalePoint = uri(LV2_CORE__scalePoint);
    auto* label = uri(rdfsLabel);
    auto* value = uri(rdfValue);
    auto* points = lilv_world_find_nodes(world, subject, scalePoint, nullptr);

    LILV_FOREACH(nodes, i, points)
    {
        const auto* point = lilv_nodes_get(points, i);
        auto* pointLabel = lilv_world_get(world, point, label, nullptr);
        auto* pointValue = lilv_world_get(world, point, value, nullptr);

        if (pointLabel != nullptr && pointValue != nullptr)
            result[textOf(pointLabel)] = lilv_node_as_float(pointValue);

        lilv_node_free(pointValue);
        lilv_node_free(pointLabel);
    }

    lilv_nodes_free(points);
    lilv_node_free(value);
    lilv_node_free(label);
    lilv_node_free(scalePoint);
    lilv_node_free(subject);
    return result;
}

// Loads each preset's own resource so its label can be read; the first preset whose label equals
// wanted becomes a state, later ones are only scanned. Returns null when none matches; the caller
// frees the state.
LilvState* Lv2Host::presetState(const std::string& wanted)
{
    auto* presetClass = uri(LV2_PRESETS__Preset);
    auto* label = uri(rdfsLabel);
    auto* presets = lilv_plugin_get_related(plugin, presetClass);
    LilvState* state = nullptr;

    LILV_FOREACH(nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world, preset);
        auto* name = lilv_world_get(world, preset, label, nullptr);

        if (state == nullptr && textOf(name) == wanted)
            state = lilv_state_new_from_world(world, &mapData, preset);

        lilv_node_free(name);
    }

    lilv_nodes_free(presets);
    lilv_node_free(label);
    lilv_node_free(presetClass);
    return state;
}

std::string Lv2Host::stateAsTurtle(const LilvState* state)
{
    // Serialised under a fixed subject URI; the text lilv returns is freed here, and a failure
    // gives an empty string.
    auto* text = lilv_state_to_string(world, &mapData, &unmapData, state, "urn:flyvane:test-state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free(text);
    return result;
}

// If the plug-in was not found or fails to instantiate, instance stays null and no ports are
// connected; the destructor allows for that.
Lv2Host::Instance::Instance(Lv2Host& owner) : host(owner)
{
    if (host.plugin == nullptr)
        return;

    instance = lilv_plugin_instantiate(host.plugin, sampleRate, host.features.data());

    if (instance == nullptr)
        return;

    const auto numPorts = lilv_plugin_get_num_ports(host.plugin);
    auto* audioClass = host.uri(LV2_CORE__AudioPort);
    auto* controlClass = host.uri(LV2_CORE__ControlPort);
    auto* atomClass = host.uri(LV2_ATOM__AtomPort);
    auto* inputClass = host.uri(LV2_CORE__InputPort);

    // Indexed by port number, so only entries for audio or control ports are used; the others stay
    // empty or zero.
    audio.assign(numPorts, {});
    controls.assign(numPorts, 0.0f);
    // Atom buffers are held as 64-bit words so atoms start 8-byte aligned; sequenceSize bytes
    // become sequenceSize/8 words, for example 8192 bytes give 1024.
    controlIn.assign(static_cast<size_t>(host.sequenceSize) / sizeof(uint64_t), 0);
    notifyOut.assign(static_cast<size_t>(host.sequenceSize) / sizeof(uint64_t), 0);

    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index(host.plugin, index);

        if (lilv_port_is_a(host.plugin, port, audioClass))
        {
            audio[index].assign(static_cast<size_t>(blockSize), 0.0f);
            lilv_instance_connect_port(instance, index, audio[index].data());
        }
        else if (lilv_port_is_a(host.plugin, port, atomClass))
        {
            // An input atom port gets controlIn, where run writes messages; an output one gets
            // notifyOut, where run reads the plug-in's replies.
            auto& buffer = lilv_port_is_a(host.plugin, port, inputClass) ? controlIn : notifyOut;
            lilv_instance_connect_port(instance, index, buffer.data());
        }
        else if (lilv_port_is_a(host.plugin, port, controlClass))
        {
            LilvNode* defaultValue = nullptr;
            // Only the default is wanted; a port without one starts at 0.
            lilv_port_get_range(host.plugin, port, &defaultValue, nullptr, nullptr);
            controls[index] = defaultValue != nullptr ? lilv_node_as_float(defaultValue) : 0.0f;
            lilv_node_free(defaultValue);
            lilv_instance_connect_port(instance, index, &controls[index]);
        }
    }

    lilv_node_free(inputClass);
    lilv_node_free(atomClass);
    lilv_node_free(controlClass);
    lilv_node_free(audioClass);
    // Activated only after every port is connected, so the first run finds all buffers in place.
    lilv_instance_activate(instance);
}

Lv2Host::Instance::~Instance()
{
    // Deactivate before free, both skipped when instantiation failed.
    if (instance != nullptr)
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
}

// Writes one patch:Set object per pair at frame 0 into the input sequence, runs one block, and
// returns the property and float value of each patch:Set the plug-in wrote to its output, in the
// order written.
std::vector<std::pair<LV2_URID, float>> Lv2Host::Instance::run(const std::vector<std::pair<LV2_URID, float>>& sets)
{
    const auto patchSet = host.map(LV2_PATCH__Set);
    const auto patchProperty = host.map(LV2_PATCH__property);
    const auto patchValue = host.map(LV2_PATCH__value);
    const auto atomFloat = host.map(LV2_ATOM__Float);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &host.mapData);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(controlIn.data()),
                              controlIn.size() * sizeof(uint64_t));
    LV2_Atom_Forge_Frame sequence;
    // Unit 0 leaves time stamps in frames, matching the frame 0 each event gets.
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);

    for (const auto& [property, value] : sets)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, patchSet);
        lv2_atom_forge_key(&forge, patchProperty);
        lv2_atom_forge_urid(&forge, property);
        lv2_atom_forge_key(&forge, patchValue);
        lv2_atom_forge_float(&forge, value);
        lv2_atom_forge_pop(&forge, &object);
    }

    // Closing the sequence frame fixes its size; with no pairs the plug-in gets an empty sequence.
    lv2_atom_forge_pop(&forge, &sequence);

    // An output sequence starts as an empty chunk of the buffer's capacity.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notifyOut.data());
    out->atom.type = host.map(LV2_ATOM__Chunk);
    out->atom.size = static_cast<uint32_t>(notifyOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom));

    lilv_instance_run(instance, static_cast<uint32_t>(blockSize));

    std::vector<std::pair<LV2_URID, float>> sent;

    // An output still typed as a chunk means the plug-in wrote no messages.
    if (out->atom.type != host.map(LV2_ATOM__Sequence))
        return sent;

    LV2_ATOM_SEQUENCE_FOREACH(out, event)
    {
        // Non-object events, objects other than patch:Set and sets whose value is not a float are
        // all ignored.
        if (!lv2_atom_forge_is_object_type(&forge, event->body.type))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);

        if (object->body.otype != patchSet)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, patchProperty, &property, patchValue, &value, 0);

        if (property != nullptr && value != nullptr && value->type == atomFloat)
            sent.emplace_back(reinterpret_cast<const LV2_Atom_URID*>(property)->body,
                              reinterpret_cast<const LV2_Atom_Float*>(value)->body);
    }

    return sent;
}

// Runs blocks 5 ms apart until each wanted property has been reported at least once or ten seconds
// pass, then three more; later values overwrite earlier ones. On a timeout the map simply lacks
// the missing properties, and an empty list goes straight to the last three blocks.
std::map<LV2_URID, float> Lv2Host::Instance::runUntilSent(const std::vector<LV2_URID>& properties)
{
    std::map<LV2_URID, float> latest;
    const std::set<LV2_URID> wanted(properties.begin(), properties.end());
    const auto giveUp = std::chrono::steady_clock::now() + longestWait;

    const auto allSent = [&]
    {
        for (const auto property : wanted)
            if (latest.count(property) == 0)
                return false;
        return true;
    };

    while (!allSent() && std::chrono::steady_clock::now() < giveUp)
    {
        for (const auto& [property, value] : run())
            latest[property] = value;

        std::this_thread::sleep_for(pause);
    }

    // A last block or two, for a change that follows the last of them.
    for (auto i = 0; i < 3; ++i)
    {
        std::this_thread::sleep_for(pause);

        for (const auto& [property, value] : run())
            latest[property] = value;
    }

    return latest;
}

// Saves through the plug-in's state interface, with no port values and no file directories; the
// flags allow only plain, portable data. The caller frees the result.
LilvState* Lv2Host::Instance::saveState()
{
    return lilv_state_new_from_instance(host.plugin, instance, &host.mapData, nullptr, nullptr, nullptr, nullptr,
                                        noPortValue, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                        host.features.data());
}

// Restores through the plug-in's state interface only: no port setter is given, so no port values
// are set.
void Lv2Host::Instance::restore(const LilvState* state)
{
    lilv_state_restore(state, instance, nullptr, nullptr, 0, host.features.data());
}
} // namespace flyvane::test
