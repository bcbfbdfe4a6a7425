// The panel as the plug-in's X11 UI. The host's UI thread drives JUCE's event loop through the idle
// interface; the UI reaches the processor through the host's instance access, and tells the host
// about every parameter change made on the panel through the host's write function, so the host's
// port values follow the panel.
#include <juce_gui_basics/juce_gui_basics.h>

#include "format/EmbeddedPanel.h"
#include "lv2/Lv2Instance.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <cstring>

namespace
{
std::optional<float> scaleFactorFrom(const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    if (options == nullptr || map == nullptr)
        return std::nullopt;
    const auto key = map->map(map->handle, LV2_UI__scaleFactor);
    const auto floatType = map->map(map->handle, LV2_ATOM__Float);
    for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == key && o->type == floatType && o->size >= sizeof(float) && o->value != nullptr)
        {
            float value = 0.0f;
            std::memcpy(&value, o->value, sizeof(value));
            if (EmbeddedPanel::isUsableScale(value))
                return value;
        }
    return std::nullopt;
}

class Lv2Ui final
{
public:
    Lv2Ui(LV2UI_Write_Function writeFunctionIn, LV2UI_Controller controllerIn, LV2UI_Widget* widget,
          Lv2Instance& pluginIn, LV2UI_Widget parent, const LV2UI_Resize* resize, std::optional<float> scale)
        : writeFunction(writeFunctionIn), controller(controllerIn), plugin(pluginIn),
          panel(plugin.getProcessor(), EmbeddedPanel::Events::drivenByHost,
                [resize](int width, int height)
                {
                    if (resize != nullptr && resize->ui_resize != nullptr)
                        resize->ui_resize(resize->handle, width, height);
                })
    {
        written.fill(std::nanf(""));
        if (!panel.isValid())
            return;
        panel.embedInto(parent);
        *widget = panel.getWindowHandle();
        panel.setHostScale(scale.value_or(1.0f));
    }

    bool isValid() const { return panel.isValid(); }

    int resize(int width, int height)
    {
        panel.setSizeFromHost(width, height);
        return 0;
    }

    void idle()
    {
        panel.processPendingEvents();
        if (!plugin.isReleasedByHost())
            tellHostAboutPanelEdits();
    }

    void portEvent(uint32_t control, float value) { plugin.portValueShownToUi(control, value); }

    uint32_t setOptions(const LV2_Options_Option* options, const LV2_URID_Map* map)
    {
        if (const auto scale = scaleFactorFrom(options, map))
            panel.setHostScale(*scale);
        return LV2_OPTIONS_SUCCESS;
    }

private:
    // A control that differs from the port value the plug-in last took from the host was changed
    // here (the panel, a program, a register, a restore): the host is told once. The value seen is
    // read before the parameter, the reverse of the order the audio thread writes them in.
    void tellHostAboutPanelEdits()
    {
        toTell |= plugin.takeControlsToTell();
        for (size_t i = 0; i < plugin.controlCount(); ++i)
        {
            const uint32_t bit = 1u << i;
            if ((toTell & bit) == 0)
                continue;
            auto& control = plugin.control(i);
            const float seen = plugin.lastPortValue(i);
            const float value = control.convertFrom0to1(control.getValue());
            if (HostParameters::sameSetting(control.convertTo0to1(seen), control.getValue()))
            {
                written[i] = std::nanf("");
                toTell &= ~bit;
            }
            else if (!juce::exactlyEqual(value, written[i]))
            {
                written[i] = value;
                writeFunction(controller, lv2ports::kFirstControl + (uint32_t)i, sizeof(float), 0, &value);
            }
        }
    }

    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
    Lv2Instance& plugin;
    EmbeddedPanel panel;
    std::array<float, Lv2Instance::kMaxControls> written{};
    uint32_t toTell = 0; // the controls that may differ from the host's ports
};

// The UI and the instance it holds: the UI goes first, its editor before the processor.
struct UiHandle
{
    explicit UiHandle(Lv2Instance& pluginIn) : plugin(pluginIn) { plugin.holdForUi(); }
    ~UiHandle()
    {
        ui.reset();
        plugin.releaseByUi();
    }

    Lv2Instance& plugin;
    std::unique_ptr<Lv2Ui> ui;
    const LV2_URID_Map* map = nullptr;
};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2UI_Descriptor descriptor{
        lv2ports::kUiUri.toRawUTF8(),
        [](const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function writeFunction,
           LV2UI_Controller controller, LV2UI_Widget* widget,
           const LV2_Feature* const* features) -> LV2UI_Handle
        {
            auto* plugin = lv2FeatureData<Lv2Instance*>(features, LV2_INSTANCE_ACCESS_URI);
            auto* parent = lv2FeatureData<LV2UI_Widget>(features, LV2_UI__parent);
            if (plugin == nullptr || parent == nullptr || writeFunction == nullptr)
                return nullptr;
            auto handle = std::make_unique<UiHandle>(*plugin);
            handle->map = lv2FeatureData<const LV2_URID_Map*>(features, LV2_URID__map);
            handle->ui = std::make_unique<Lv2Ui>(
                writeFunction, controller, widget, *plugin, parent,
                lv2FeatureData<const LV2UI_Resize*>(features, LV2_UI__resize),
                scaleFactorFrom(lv2FeatureData<const LV2_Options_Option*>(features, LV2_OPTIONS__options),
                                handle->map));
            if (!handle->ui->isValid())
                return nullptr;
            return handle.release();
        },
        [](LV2UI_Handle handle) { delete static_cast<UiHandle*>(handle); },
        // The host's control values reach the panel even while no audio runs.
        [](LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
        {
            if (protocol == 0 && size == sizeof(float) && data != nullptr && port >= lv2ports::kFirstControl)
                static_cast<UiHandle*>(handle)->ui->portEvent(port - lv2ports::kFirstControl,
                                                              *static_cast<const float*>(data));
        },
        [](const char* uri) -> const void*
        {
            static LV2UI_Resize resize{nullptr, [](LV2UI_Feature_Handle handle, int width, int height)
                                       { return static_cast<UiHandle*>(handle)->ui->resize(width, height); }};
            static LV2UI_Idle_Interface idle{[](LV2UI_Handle handle)
                                             {
                                                 static_cast<UiHandle*>(handle)->ui->idle();
                                                 return 0;
                                             }};
            static LV2_Options_Interface options{
                [](LV2_Handle, LV2_Options_Option*) -> uint32_t { return LV2_OPTIONS_SUCCESS; },
                [](LV2_Handle handle, const LV2_Options_Option* values) -> uint32_t
                {
                    auto* ui = static_cast<UiHandle*>(handle);
                    return ui->ui->setOptions(values, ui->map);
                }};
            if (std::strcmp(uri, LV2_UI__resize) == 0)
                return &resize;
            if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
                return &idle;
            if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
                return &options;
            return nullptr;
        }};
    return &descriptor;
}
