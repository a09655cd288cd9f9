#pragma once

// A small LV2 host on lilv, as a DAW hosts an LV2 plug-in: it loads the bundles on LV2_PATH,
// instantiates a plug-in with the features it asks for, connects every port, runs it block by block,
// sends it patch:Set messages on its control port and reads the ones it sends on its notify port.

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace flyvane::test
{
class Lv2Host
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit Lv2Host(const std::string& pluginUri);
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    bool foundPlugin() const
    {
        return plugin != nullptr;
    }

    LV2_URID map(const std::string& uri);
    std::string unmap(LV2_URID urid);

    // The parameters the plug-in declares writable, and what its description says of one.
    std::vector<std::string> writableParameters() const;
    float declaredNumber(const std::string& parameterUri, const char* property) const;

    // A parameter's scale points, value by label.
    std::map<std::string, float> scalePoints(const std::string& parameterUri) const;

    // A preset in the bundle by its label, as a state; nullptr when there is none.
    LilvState* presetState(const std::string& label);

    // A state as a host writes it into a session.
    std::string stateAsTurtle(const LilvState* state);

    class Instance
    {
    public:
        explicit Instance(Lv2Host& host);
        ~Instance();
        Instance(const Instance&) = delete;
        Instance& operator=(const Instance&) = delete;

        bool isValid() const
        {
            return instance != nullptr;
        }

        // One block of silence, with these patch:Set messages on the control port first; returns
        // the patch:Set messages the plug-in sent, in order, as property and value.
        std::vector<std::pair<LV2_URID, float>> run(const std::vector<std::pair<LV2_URID, float>>& sets = {});

        // Runs blocks until the plug-in has sent a patch:Set for every one of these properties, or
        // a few seconds have passed: the latest value of each.
        std::map<LV2_URID, float> runUntilSent(const std::vector<LV2_URID>& properties);

        LilvState* saveState();
        void restore(const LilvState* state);

    private:
        Lv2Host& host;
        LilvInstance* instance = nullptr;
        std::vector<std::vector<float>> audio;
        std::vector<float> controls;
        std::vector<uint64_t> controlIn, notifyOut;
    };

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid);
    LilvNode* uri(const std::string& text) const;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;

    std::mutex uridLock;
    std::vector<std::unique_ptr<std::string>> uris;

    LV2_URID_Map mapData { this, &Lv2Host::mapUri };
    LV2_URID_Unmap unmapData { this, &Lv2Host::unmapUrid };
    int32_t maxBlockLength = blockSize, sequenceSize = 65536;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;
};
} // namespace flyvane::test
