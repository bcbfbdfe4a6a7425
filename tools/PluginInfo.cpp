// vorlanthus-info [BUNDLE]: loads a VST3 bundle through the SDK's hosting layer, as a DAW does,
// and prints what the host sees of it. Without an argument it looks where the installer puts it:
// the per-user folder on Linux, the common VST3 folder on Windows.
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Steinberg;

// Works down from the module to its factory, the audio component and then the controller, printing
// at each stage. A module or component that fails ends the run with status 1; a missing controller
// just leaves out the parameters and programs.
int main(int argc, char** argv)
{
    const auto args = commandline::utf8Arguments(argc, argv);
    std::string path;
    if (args.size() > 1)
        path = args[1];
#ifdef _WIN32
    // Where the installer puts it: the system's common VST3 folder.
    else if (const auto common = commandline::utf8Environment("COMMONPROGRAMFILES"); !common.empty())
        path = common + "\\VST3\\Vorlanthus 2000.vst3";
#else
    else if (const auto home = commandline::utf8Environment("HOME"); !home.empty())
        path = home + "/.vst3/Vorlanthus 2000.vst3";
#endif

    std::string error;
    // The module is declared before the component and the controller, so it is destroyed after
    // them and their code stays loaded until the last reference is gone. The path is empty here
    // when neither an argument nor the variable gave one.
    auto module = VST3::Hosting::Module::create(path, error);
    if (!module)
    {
        std::fprintf(stderr, "vorlanthus-info: cannot load %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }

    const auto& factory = module->getFactory();
    const auto info = factory.info();
    std::printf("Module   %s\n", path.c_str());
    std::printf("Factory  vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d\n", info.vendor().c_str(),
                info.url().c_str(), info.email().c_str(), info.flags());
    for (const auto& c : factory.classInfos())
        std::printf("Class    %-28s %s  \"%s\" %s %s, %s, subcategories \"%s\"\n", c.category().c_str(),
                    c.ID().toString().c_str(), c.name().c_str(), c.vendor().c_str(), c.version().c_str(),
                    c.sdkVersion().c_str(), c.subCategoriesString().c_str());

    Vst::HostApplication host;
    IPtr<Vst::IComponent> component;
    // The loop does not stop at a match: with several audio effect classes the last one's instance
    // is kept.
    for (const auto& c : factory.classInfos())
        if (c.category() == std::string(kVstAudioEffectClass))
            component = factory.createInstance<Vst::IComponent>(c.ID());
    // The null test must come first. The host object is the context given to both halves, so it is
    // declared before them and outlives them.
    if (!component || component->initialize(&host) != kResultOk)
    {
        std::fprintf(stderr, "vorlanthus-info: the audio component does not initialise\n");
        return 1;
    }
    for (auto dir : {Vst::kInput, Vst::kOutput})
        for (int32 i = 0; i < component->getBusCount(Vst::kAudio, dir); ++i)
        {
            Vst::BusInfo bus{};
            component->getBusInfo(Vst::kAudio, dir, i, bus);
            std::printf("Bus      %s \"%s\", %d channels\n", dir == Vst::kInput ? "in " : "out",
                        Vst::StringConvert::convert(bus.name).c_str(), bus.channelCount);
        }

    TUID controllerId;
    IPtr<Vst::IEditController> controller;
    // A component that names no controller class leaves the pointer null, and the whole block
    // below is skipped while the run still succeeds.
    if (component->getControllerClassId(controllerId) == kResultOk)
        controller = factory.createInstance<Vst::IEditController>(VST3::UID::fromTUID(controllerId));
    if (controller && controller->initialize(&host) == kResultOk)
    {
        // The controller learns the processor's parameters once the two halves are connected.
        FUnknownPtr<Vst::IConnectionPoint> componentPoint(component), controllerPoint(controller);
        // Connecting is optional: both halves must offer a connection point, and each is then told
        // of the other.
        if (componentPoint && controllerPoint)
        {
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo p{};
            controller->getParameterInfo(i, p);
            Vst::String128 text{};
            // Values are asked for by the parameter's own ID, which need not equal the loop index.
            // The controller turns the normalised default into its display text.
            controller->getParamStringByValue(p.id, p.defaultNormalizedValue, text);
            std::printf("Param    %-28s default %-10s %s\n", Vst::StringConvert::convert(p.title).c_str(),
                        Vst::StringConvert::convert(text).c_str(),
                        Vst::StringConvert::convert(p.units).c_str());
        }
        // Unit information is an optional interface. When the controller has it and reports at
        // least one program list, list 0 is printed.
        if (FUnknownPtr<Vst::IUnitInfo> units(controller); units && units->getProgramListCount() > 0)
        {
            Vst::ProgramListInfo list{};
            units->getProgramListInfo(0, list);
            std::printf("Programs %d:", list.programCount);
            for (int32 i = 0; i < list.programCount; ++i)
            {
                Vst::String128 name{};
                units->getProgramName(list.id, i, name);
                // A new line starts before names 0, 6, 12 and so on, giving six to a row.
                std::printf("%s\"%s\"", i % 6 == 0 ? "\n         " : "  ",
                            Vst::StringConvert::convert(name).c_str());
            }
            std::printf("\n");
        }
        // Terminates the controller before its component, and only after its initialize succeeded.
        controller->terminate();
    }
    component->terminate();
    return 0;
}
