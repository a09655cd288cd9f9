#pragma once

// The Flyvane.vst3 bundle's shared object, reached through its own VST3 interfaces, as a host
// reaches it without JUCE's hosting in between.

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace flyvane::test
{
using namespace Steinberg;

// A reference that releases what the plug-in handed out.
template <typename Interface> struct Owned
{
    Interface* pointer = nullptr;

    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (pointer != nullptr)
            pointer->release();
    }

    Interface* operator->() const
    {
        return pointer;
    }
    void** out()
    {
        return reinterpret_cast<void**>(&pointer);
    }
};

template <typename Interface> bool query(FUnknown* object, Owned<Interface>& result)
{
    return object != nullptr && object->queryInterface(Interface::iid, result.out()) == kResultOk &&
           result.pointer != nullptr;
}

// The bundle's shared object, entered and left as the VST3 module rules for Linux say.
class Module
{
public:
    explicit Module(const juce::File& bundle)
    {
        const auto library = bundle.getChildFile("Contents/x86_64-linux/Flyvane.so");
        handle = ::dlopen(library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using Entry = bool (*)(void*);
        using GetFactory = IPluginFactory* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory>(::dlsym(handle, "GetPluginFactory"));
        entered = entry != nullptr && entry(handle);

        if (entered && getFactory != nullptr)
            factory.pointer = getFactory();
    }

    ~Module()
    {
        if (factory.pointer != nullptr)
        {
            factory.pointer->release();
            factory.pointer = nullptr;
        }

        if (entered)
            if (const auto exit = reinterpret_cast<bool (*)()>(::dlsym(handle, "ModuleExit")))
                exit();

        if (handle != nullptr)
            ::dlclose(handle);
    }

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void* handle = nullptr;
    bool entered = false;
    Owned<IPluginFactory> factory;
};
} // namespace flyvane::test
