/*
 * Loads a VST3 module binary with the platform loader and turns what its plug-in factory reports
 * into a juce::var tree of DynamicObjects. Module holds the library handle for the whole call, so
 * every return unloads it. readFactoryInfo resolves the entry, exit and GetPluginFactory symbols,
 * runs entry before touching the factory, and calls exit only after releasing every factory
 * interface. On failure the error string gets a message and the result is void.
 */
#include "FactoryInfo.h"

#include <pluginterfaces/base/ipluginbase.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

using namespace Steinberg;

namespace
{
// Writes the 16 id bytes in memory order as 32 uppercase hex digits with no separators, so a first
// byte of 0x0A starts the text with "0A".
juce::String fuidText (const TUID id)
{
    return juce::String::toHexString (reinterpret_cast<const unsigned char*> (id), 16, 0).toUpperCase();
}

juce::String utf16Text (const char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

#if JUCE_WINDOWS
struct Module
{
    // A null handle marks a failed load; symbol and the destructor both check it, and loadError
    // must be read before another system call replaces the last error.
    explicit Module (const juce::File& file) : handle (LoadLibraryW (file.getFullPathName().toWideCharPointer())) {}
    ~Module()
    {
        if (handle != nullptr)
            FreeLibrary (handle);
    }
    void* symbol (const char* name) const
    {
        return handle != nullptr ? reinterpret_cast<void*> (GetProcAddress (handle, name)) : nullptr;
    }
    HMODULE handle;
};

juce::String loadError()
{
    return "Windows error " + juce::String ((int) GetLastError());
}
#else
struct Module
{
    // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here, and
    // RTLD_LOCAL keeps the module's symbols out of the global namespace.
    explicit Module (const juce::File& file) : handle (dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Module()
    {
        if (handle != nullptr)
            dlclose (handle);
    }
    void* symbol (const char* name) const { return handle != nullptr ? dlsym (handle, name) : nullptr; }
    void* handle;
};

juce::String loadError()
{
    return juce::String (dlerror());
}
#endif
} // namespace

juce::File findModuleBinary (const juce::File& bundle)
{
    // A path that is not a folder is taken as the binary itself; a bundle Synth.vst3 gives
    // Contents/x86_64-linux/Synth.so inside it, or Contents/x86_64-win/Synth.vst3 on Windows.
    if (! bundle.isDirectory())
        return bundle;
#if JUCE_WINDOWS
    return bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
#else
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
#endif
}

juce::var readFactoryInfo (const juce::File& moduleBinary, juce::String& error)
{
    if (! moduleBinary.existsAsFile())
    {
        error = "not a VST3 bundle (no module binary at " + moduleBinary.getFullPathName() + ")";
        return {};
    }
    Module module (moduleBinary);
    if (module.handle == nullptr)
    {
        error = "cannot load the module binary: " + loadError();
        return {};
    }

#if JUCE_WINDOWS
    using EntryFn = bool (*)();
    using ExitFn = bool (*)();
    using FactoryFn = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<EntryFn> (module.symbol ("InitDll"));
    const auto exit = reinterpret_cast<ExitFn> (module.symbol ("ExitDll"));
#else
    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<EntryFn> (module.symbol ("ModuleEntry"));
    const auto exit = reinterpret_cast<ExitFn> (module.symbol ("ModuleExit"));
#endif
    const auto getFactory = reinterpret_cast<FactoryFn> (module.symbol ("GetPluginFactory"));
    // All three symbols are checked before entry runs, so entry is never called without an exit to
    // pair with it.
    if (entry == nullptr || exit == nullptr || getFactory == nullptr)
    {
        error = moduleBinary.getFullPathName() + " is not a VST3 module (no ModuleEntry/GetPluginFactory)";
        return {};
    }
#if JUCE_WINDOWS
    if (! entry())
#else
    if (! entry (module.handle))
#endif
    {
        error = "ModuleEntry failed for " + moduleBinary.getFullPathName();
        return {};
    }

    juce::var result;
    if (auto* factory = getFactory())
    {
        auto* object = new juce::DynamicObject();
        result = object;

        // Zero-initialised so any field the factory leaves unwritten reads as an empty string or
        // 0.
        PFactoryInfo info {};
        factory->getFactoryInfo (&info);
        object->setProperty ("vendor", juce::String (info.vendor));
        object->setProperty ("url", juce::String (info.url));
        object->setProperty ("email", juce::String (info.email));
        object->setProperty ("flags", (int) info.flags);

        // Both start null so a factory without the newer interface leaves its pointer null and
        // each class falls back to PClassInfo alone; a successful query holds a reference released
        // below.
        IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));
        IPluginFactory3* factory3 = nullptr;
        factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3));

        juce::Array<juce::var> classes;
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            auto* cls = new juce::DynamicObject();
            PClassInfo basic {};
            factory->getClassInfo (i, &basic);
            cls->setProperty ("name", juce::String (basic.name));
            cls->setProperty ("category", juce::String (basic.category));
            cls->setProperty ("cardinality", (int) basic.cardinality);
            cls->setProperty ("cid", fuidText (basic.cid));

            PClassInfo2 info2 {};
            // Fields are added only when the call returns kResultOk, so a class may lack
            // subCategories, version or unicodeName in the output.
            if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
            {
                cls->setProperty ("subCategories", juce::String (info2.subCategories));
                cls->setProperty ("vendor", juce::String (info2.vendor));
                cls->setProperty ("version", juce::String (info2.version));
                cls->setProperty ("sdkVersion", juce::String (info2.sdkVersion));
                cls->setProperty ("classFlags", (int) info2.classFlags);
            }
            PClassInfoW infoW {};
            if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &infoW) == kResultOk)
                cls->setProperty ("unicodeName", utf16Text (infoW.name));
            classes.add (juce::var (cls));
        }
        object->setProperty ("classes", classes);

        // Released before exit() so the module shuts down with no factory references outstanding.
        if (factory3 != nullptr)
            factory3->release();
        if (factory2 != nullptr)
            factory2->release();
        factory->release();
    }
    else
    {
        // A null factory sets the error but still reaches exit(); the void result is what tells
        // the caller to fail.
        error = "GetPluginFactory returned nothing for " + moduleBinary.getFullPathName();
    }

    exit();
    return result;
}
