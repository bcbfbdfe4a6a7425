/*
 * Loads the plug-in once per test program and builds any number of component and controller pairs
 * from it. The path leads to the module, the module's factory gives the class identifiers, and
 * Instance turns those into connected objects that it tears down again in its destructor. Failures
 * are recorded in the running test instead of being thrown, so callers must check the module and
 * an instance's pointers before using them. The two lookups at the end walk the controller's
 * parameter list.
 */
#pragma once

// A minimal VST3 host built on the SDK's own hosting classes: it loads the bundle as a DAW
// does (module entry, factory, component, controller) and gives the tests typed access.
#include "pluginterfaces/base/iplugincompatibility.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

#include <string>

namespace host
{
inline std::string bundlePath()
{
    // The environment variable wins over the path compiled in. It counts as soon as it is set,
    // even to an empty string.
    if (const char* env = std::getenv("VORLANTHUS_BUNDLE"))
        return env;
    return VORLANTHUS_BUNDLE_PATH;
}

// The static object outlives the instances that tests create, so the pointer given to initialize
// stays valid for as long as they live.
inline Steinberg::Vst::HostApplication& hostContext()
{
    static Steinberg::Vst::HostApplication context;
    return context;
}

// The module stays loaded for the whole test program, as in a DAW.
inline const VST3::Hosting::Module::Ptr& module()
{
    // The initialiser runs on the first call only, and a failed load is kept too. Just that first
    // caller gets the failure message; later tests see a null pointer, which is why they assert on
    // it.
    static VST3::Hosting::Module::Ptr loaded = []
    {
        std::string error;
        auto m = VST3::Hosting::Module::create(bundlePath(), error);
        if (!m)
            ADD_FAILURE() << "cannot load " << bundlePath() << ": " << error;
        return m;
    }();
    return loaded;
}

// Returns a copy of the first match in factory order, or an empty description with a recorded
// failure. The module must have loaded.
inline VST3::Hosting::ClassInfo classInfo(const std::string& category)
{
    for (const auto& info : module()->getFactory().classInfos())
        if (info.category() == category)
            return info;
    ADD_FAILURE() << "no class of category " << category;
    return {};
}

// One instance: the audio component and its edit controller, connected as a host connects them.
struct Instance
{
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    // A second interface of the component's own object, not another object. The controller is
    // created separately.
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;

    // Stops at the first failure and leaves the remaining pointers null, so a test can tell from
    // them how far the set-up came.
    Instance()
    {
        if (!module())
            return;
        const auto& factory = module()->getFactory();
        component = factory.createInstance<Steinberg::Vst::IComponent>(classInfo(kVstAudioEffectClass).ID());
        if (!component || component->initialize(&hostContext()) != Steinberg::kResultOk)
        {
            ADD_FAILURE() << "the audio component does not initialise";
            // Dropped so that the destructor does not terminate a component that never
            // initialised.
            component = nullptr;
            return;
        }
        processor = Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor>(component);

        // The component itself names its controller class, so the pair belongs together without a
        // search by category. If it names none, the controller stays null and is reported below.
        Steinberg::TUID controllerId;
        if (component->getControllerClassId(controllerId) == Steinberg::kResultOk)
            controller =
                factory.createInstance<Steinberg::Vst::IEditController>(VST3::UID::fromTUID(controllerId));
        if (!controller || controller->initialize(&hostContext()) != Steinberg::kResultOk)
        {
            ADD_FAILURE() << "the edit controller does not initialise";
            controller = nullptr;
            return;
        }
        componentConnection = Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint>(component);
        controllerConnection = Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint>(controller);
        // Connection points are optional in VST3, so an instance without them is not a failure.
        // Each side is given the other directly, with no proxy between.
        if (componentConnection && controllerConnection)
        {
            componentConnection->connect(controllerConnection);
            controllerConnection->connect(componentConnection);
        }
    }

    // Undoes the constructor in reverse: the link goes first, while both ends are still
    // initialised, then the controller, then the component. The null checks cover a construction
    // that stopped early. The smart pointers release their references after this body.
    ~Instance()
    {
        if (componentConnection && controllerConnection)
        {
            componentConnection->disconnect(controllerConnection);
            controllerConnection->disconnect(componentConnection);
        }
        if (controller)
            controller->terminate();
        if (component)
            component->terminate();
    }
};

// The host program list's selector, and a parameter found by its title.
inline Steinberg::Vst::ParameterInfo programChangeParameter(Steinberg::Vst::IEditController& controller)
{
    // The parameter is known by its flag, not its title, and the first one found wins. Without
    // one, the zeroed result goes with a recorded failure.
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info{};
        controller.getParameterInfo(i, info);
        if (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange)
            return info;
    }
    ADD_FAILURE() << "no program-change parameter";
    return {};
}

// Compares the whole title, case included, after converting it from the SDK's UTF-16, and takes
// the first match. The 0 returned on a miss could also be a real ID, so only the recorded failure
// tells them apart.
inline Steinberg::Vst::ParamID parameterIdOf(Steinberg::Vst::IEditController& controller, const char* title)
{
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info{};
        controller.getParameterInfo(i, info);
        if (Steinberg::Vst::StringConvert::convert(info.title) == title)
            return info.id;
    }
    ADD_FAILURE() << "no parameter " << title;
    return 0;
}
} // namespace host
