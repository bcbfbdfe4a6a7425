// The built LV2 module driven through the plain LV2 C interface, as the simplest hosts drive it:
// few or no host features, odd block lengths, control ports written between runs, state saved and
// restored through the state interface. What the plug-in holds is read back from its saved state.
// Linux only (dlopen), as the LV2 bundle is.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string kUri = "https://fallowcrest.example/plugins/vorlanthus2000";
const char* const kSymbols[] = {"predelay", "rtime",   "size",    "preecho",  "diffusion", "rtlow",
                                "rthigh",   "rolloff", "inmix",   "inlevel",  "outmix",    "trimL",
                                "trimR",    "inmute",  "rtpedal", "progstep", "power",     "program"};
constexpr uint32_t kFirstControl = 4;
constexpr size_t kControls = 18;
constexpr uint32_t kProgramPort = kFirstControl + 17;
constexpr float kDefaults[] = {21, 2.5f, 53, 1, 2, 1, 1, 2, 0, 5, 4, 0, 0, 0, 1, 0, 1, 0};

std::string bundle()
{
    if (const char* env = std::getenv("VORLANTHUS_LV2_BUNDLE"))
        return env;
    return VORLANTHUS_LV2_BUNDLE_PATH;
}

// The host's URID map: URIs numbered from 1 in the order asked.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris{""};
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle h, const char* uri)
                         {
                             auto& self = *static_cast<UridMap*>(h);
                             auto [it, added] = self.ids.emplace(uri, (LV2_URID)self.uris.size());
                             if (added)
                                 self.uris.push_back(uri);
                             return it->second;
                         }};
    LV2_URID operator()(const std::string& uri) { return feature.map(this, uri.c_str()); }
};

// A saved state: key -> (type, bytes).
struct SavedState
{
    std::map<LV2_URID, std::pair<LV2_URID, std::string>> values;
};

class Module
{
public:
    Module()
    {
        const auto path = bundle() + "/Vorlanthus 2000.so";
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
    }
    // Left loaded to the end, as hosts leave a module whose threads may still be winding down.
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
};

Module& module()
{
    static Module m;
    return m;
}

// One instance with its ports: stereo audio of the block lengths asked, the eighteen controls.
class Instance
{
public:
    Instance(UridMap& map, const LV2_Feature* const* features, double rate = 48000.0) : urids(map)
    {
        const auto* d = module().descriptor;
        handle = d->instantiate(d, rate, bundle().c_str(), features);
        if (handle == nullptr)
            return;
        for (uint32_t i = 0; i < kControls; ++i)
        {
            controls[i] = kDefaults[i];
            d->connect_port(handle, kFirstControl + i, &controls[i]);
        }
        d->activate(handle);
    }
    ~Instance()
    {
        if (handle != nullptr)
        {
            module().descriptor->deactivate(handle);
            module().descriptor->cleanup(handle);
        }
    }

    // A host's deactivate and activate, as around a transport restart.
    void reactivate()
    {
        module().descriptor->deactivate(handle);
        module().descriptor->activate(handle);
    }

    float& control(const std::string& symbol)
    {
        for (size_t i = 0; i < kControls; ++i)
            if (symbol == kSymbols[i])
                return controls[i];
        throw std::runtime_error("no control " + symbol);
    }

    // Runs the block in place (inputs and outputs the same buffers, as hosts may do); returns it.
    std::vector<float> run(std::vector<float> left, std::vector<float> right)
    {
        const auto* d = module().descriptor;
        d->connect_port(handle, 0, left.data());
        d->connect_port(handle, 1, right.data());
        d->connect_port(handle, 2, left.data());
        d->connect_port(handle, 3, right.data());
        d->run(handle, (uint32_t)left.size());
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }
    std::vector<float> runSilence(size_t length)
    {
        return run(std::vector<float>(length), std::vector<float>(length));
    }

    SavedState save()
    {
        SavedState state;
        auto* iface = static_cast<const LV2_State_Interface*>(
            module().descriptor->extension_data(LV2_STATE__interface));
        iface->save(
            handle,
            [](LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
            {
                static_cast<SavedState*>(h)->values[key] = {
                    type, std::string(static_cast<const char*>(value), size)};
                return LV2_STATE_SUCCESS;
            },
            &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        return state;
    }

    LV2_State_Status restore(const SavedState& state)
    {
        auto* iface = static_cast<const LV2_State_Interface*>(
            module().descriptor->extension_data(LV2_STATE__interface));
        return iface->restore(
            handle,
            [](LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                const auto& values = static_cast<const SavedState*>(h)->values;
                const auto it = values.find(key);
                if (it == values.end())
                    return nullptr;
                *size = it->second.second.size();
                *type = it->second.first;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return it->second.second.data();
            },
            const_cast<SavedState*>(&state), 0, nullptr);
    }

    // The plug-in's state document, decoded from what it saved.
    std::unique_ptr<juce::XmlElement> document()
    {
        const auto state = save();
        const auto it = state.values.find(urids(kUri + ":StateString"));
        if (it == state.values.end())
            return nullptr;
        juce::MemoryBlock chunk;
        if (!chunk.fromBase64Encoding(juce::String(it->second.second.c_str())) || chunk.getSize() < 9)
            return nullptr;
        return juce::parseXML(
            juce::String::fromUTF8(static_cast<const char*>(chunk.getData()) + 8, (int)chunk.getSize() - 9));
    }

    // A parameter's value as the plug-in holds it.
    float parameter(const std::string& id)
    {
        auto xml = document();
        if (xml != nullptr)
            for (auto* p : xml->getChildWithTagNameIterator("PARAM"))
                if (p->getStringAttribute("id") == juce::String(id))
                    return (float)p->getDoubleAttribute("value");
        return std::nanf("");
    }

    LV2_Handle handle = nullptr;

private:
    UridMap& urids;
    float controls[kControls] = {};
};

std::vector<float> burst(size_t length)
{
    std::vector<float> x(length);
    juce::Random random(5);
    for (size_t i = 0; i < std::min<size_t>(length, 4800); ++i)
        x[i] = random.nextFloat() * 0.6f - 0.3f;
    return x;
}

// What the host offers a UI beyond the features every host gives it.
struct UiOffers
{
    bool resize = false;
    std::optional<float> scaleFactor;
};

// The plug-in's UI as an X11 host opens it: embedded in a window of the host's, given the instance
// through instance access, driven by the idle interface, and, where asked, offered ui:resize and a
// ui:scaleFactor option. `ui` stays null without an X display.
class OpenUi
{
public:
    OpenUi(const LV2_Feature& mapFeature, LV2_Handle instance, UiOffers offered = {})
        : map(*static_cast<const LV2_URID_Map*>(mapFeature.data))
    {
        display = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
        if (display == nullptr)
            return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 300, 0, 0, 0);
        XMapWindow(display, parent);
        XFlush(display);
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module().library, "lv2ui_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
        if (descriptor == nullptr)
            return;
        instanceAccess = {LV2_INSTANCE_ACCESS_URI, instance};
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>((uintptr_t)parent)};
        std::vector<const LV2_Feature*> features{&mapFeature, &instanceAccess, &parentFeature};
        if (offered.resize)
            features.push_back(&resizeFeature);
        if (offered.scaleFactor)
        {
            scaleOptions = scaleOption(*offered.scaleFactor);
            optionsFeature = {LV2_OPTIONS__options, scaleOptions.data()};
            features.push_back(&optionsFeature);
        }
        features.push_back(nullptr);
        auto write =
            [](LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
        {
            auto& self = *static_cast<OpenUi*>(controller);
            ++self.writes;
            if (protocol == 0 && size == sizeof(float))
                self.written[port] = *static_cast<const float*>(data);
        };
        ui = descriptor->instantiate(descriptor, kUri.c_str(), bundle().c_str(), write, this, &widget,
                                     features.data());
        idleInterface =
            static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    }
    ~OpenUi()
    {
        close();
        if (display != nullptr)
        {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    void idle()
    {
        if (ui != nullptr && idleInterface != nullptr)
            idleInterface->idle(ui);
    }

    // Idles until `done` holds; false when it does not within a generous time.
    template <typename Condition> bool idleUntil(Condition&& done)
    {
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        {
            idle();
            if (done())
                return true;
        }
        return false;
    }

    // Idles until the panel's picture is on the screen; false when it is not within a generous time.
    bool idleUntilPainted()
    {
        const auto window = (Window)(uintptr_t)widget;
        return idleUntil(
            [&]
            {
                XWindowAttributes attributes{};
                if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
                    return false;
                XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width,
                                          (unsigned)attributes.height, AllPlanes, ZPixmap);
                if (image == nullptr)
                    return false;
                bool painted = false;
                for (int y = 1; y < 8 && !painted; ++y)
                    for (int x = 1; x < 8 && !painted; ++x)
                        painted = XGetPixel(image, x * attributes.width / 8, y * attributes.height / 8) != 0;
                XDestroyImage(image);
                return painted;
            });
    }

    // The host's new scale factor, through the UI's options interface.
    uint32_t setScaleFactor(float scale)
    {
        const auto* options =
            static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
        return options != nullptr ? options->set(ui, scaleOption(scale).data()) : LV2_OPTIONS_ERR_UNKNOWN;
    }

    void close()
    {
        if (ui != nullptr)
            descriptor->cleanup(ui);
        ui = nullptr;
    }

    Display* display = nullptr;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    int writes = 0;                              // values the UI wrote to the host's controls
    std::map<uint32_t, float> written;           // the last value written to each port
    std::vector<std::pair<int, int>> sizesAsked; // through ui:resize, the last last

private:
    std::vector<LV2_Options_Option> scaleOption(float scale)
    {
        scaleValues.push_back(std::make_unique<float>(scale));
        return {{LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_UI__scaleFactor), sizeof(float),
                 map.map(map.handle, LV2_ATOM__Float), scaleValues.back().get()},
                {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    }

    const LV2_URID_Map& map;
    Window parent = 0;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2_Feature instanceAccess{}, parentFeature{}, optionsFeature{};
    LV2UI_Resize resize{this, [](LV2UI_Feature_Handle handle, int width, int height)
                        {
                            static_cast<OpenUi*>(handle)->sizesAsked.emplace_back(width, height);
                            return 0;
                        }};
    LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    std::vector<LV2_Options_Option> scaleOptions;
    std::vector<std::unique_ptr<float>> scaleValues;
};

class Lv2Module : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(module().library, nullptr) << dlerror();
        ASSERT_NE(module().descriptor, nullptr) << "no lv2_descriptor(0) in the module";
        ASSERT_EQ(std::string(module().descriptor->URI), kUri);
    }
    UridMap map;
    LV2_Feature mapFeature{LV2_URID__map, &map.feature};
};
} // namespace

// Hosts differ in what they offer: nothing at all, a map only, or block-length options of odd
// sizes and types. The plug-in starts with each and plays any block length it is handed.
TEST_F(Lv2Module, InstantiatesWithoutHostFeaturesAndPlaysAnyBlockLength)
{
    const int32_t blockAsInt = 256;
    const int64_t blockAsLong = 1024;
    const uint64_t paddedInt = 512; // a 32-bit Int option handed over in 8 bytes
    const float blockAsFloat = 300.0f;
    const auto option = [&](const char* type, const void* value, uint32_t size)
    {
        return LV2_Options_Option{
            LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), size, map(type), value};
    };
    const std::vector<std::pair<const char*, std::vector<LV2_Options_Option>>> cases = {
        {"no features", {}},
        {"map only", {}},
        {"Int", {option(LV2_ATOM__Int, &blockAsInt, 4)}},
        {"Int in 8 bytes", {option(LV2_ATOM__Int, &paddedInt, 8)}},
        {"Long", {option(LV2_ATOM__Long, &blockAsLong, 8)}},
        {"Float", {option(LV2_ATOM__Float, &blockAsFloat, 4)}},
        {"Int in 2 bytes", {option(LV2_ATOM__Int, &blockAsInt, 2)}},
    };
    for (const auto& [name, given] : cases)
    {
        SCOPED_TRACE(name);
        auto options = given;
        options.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        LV2_Feature optionsFeature{LV2_OPTIONS__options, options.data()};
        const LV2_Feature* none[] = {nullptr};
        const LV2_Feature* some[] = {&mapFeature, &optionsFeature, nullptr};
        const LV2_Feature* mapOnly[] = {&mapFeature, nullptr};
        const auto* features = std::string(name) == "no features" ? none
                               : std::string(name) == "map only"  ? mapOnly
                                                                  : some;
        Instance plugin(map, features);
        ASSERT_NE(plugin.handle, nullptr);
        for (const size_t length : {size_t(1), size_t(333), size_t(5000), size_t(70000)})
        {
            const auto out = plugin.run(burst(length), burst(length));
            ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }))
                << length;
        }
        // A long block after the burst still carries its tail: the chunks join without a gap.
        const auto tail = plugin.runSilence(48000);
        EXPECT_GT(std::abs(*std::max_element(tail.begin(), tail.begin() + 24000,
                                             [](float a, float b) { return std::abs(a) < std::abs(b); })),
                  1.0e-4f);
    }
}

// NaN and infinite input samples: the output is finite from the first bad one on, whatever the mix,
// and with the power off.
TEST_F(Lv2Module, NonFiniteInputPlaysFinite)
{
    const std::pair<const char*, float> settings[] = {{"outmix", 10.0f}, {"outmix", 4.0f}, {"power", 0.0f}};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    for (const auto& [symbol, value] : settings)
    {
        SCOPED_TRACE(std::string(symbol) + " " + std::to_string(value));
        Instance plugin(map, features);
        ASSERT_NE(plugin.handle, nullptr);
        plugin.control(symbol) = value;
        for (int block = 0; block < 20; ++block)
        {
            auto left = burst(256), right = burst(256);
            left[(size_t)block * 7] = std::numeric_limits<float>::quiet_NaN();
            right[255] =
                block % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            const auto out = plugin.run(left, right);
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(std::isfinite(out[i])) << "block " << block << ", channel " << i / 256
                                                   << " sample " << i % 256 << " is " << out[i];
        }
    }
}

// Deactivated and activated again, an instance plays the same input as a fresh instance plays it.
TEST_F(Lv2Module, EveryActivationPlaysAsAFreshInstance)
{
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    const auto play = [](Instance& plugin)
    {
        const auto left = burst(94 * 512), right = burst(94 * 512);
        std::vector<float> out;
        for (size_t start = 0; start < left.size(); start += 512)
        {
            const auto block = plugin.run({left.begin() + (long)start, left.begin() + (long)start + 512},
                                          {right.begin() + (long)start, right.begin() + (long)start + 512});
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    };
    Instance fresh(map, features), plugin(map, features);
    ASSERT_NE(fresh.handle, nullptr);
    ASSERT_NE(plugin.handle, nullptr);
    const auto expected = play(fresh);
    // The first frame that differs from the fresh instance's (each block holds its left, then its right).
    const auto firstDifference = [&](const std::vector<float>& out)
    {
        const auto at = std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
        return at == (long)out.size() ? -1L : at / 1024 * 512 + at % 512;
    };
    EXPECT_EQ(firstDifference(play(plugin)), -1) << "first activation";
    for (int activation = 2; activation <= 3; ++activation)
    {
        plugin.reactivate();
        EXPECT_EQ(firstDifference(play(plugin)), -1) << "activation " << activation;
    }
}

// A port the host changed is applied at the next run; a port left alone does not undo what a state
// restore (or the panel) set since.
TEST_F(Lv2Module, PortChangesApplyAndUnchangedPortsDoNotUndoARestoredState)
{
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    Instance first(map, features);
    ASSERT_NE(first.handle, nullptr);
    first.control("size") = 20.0f;
    first.control("outmix") = 7.5f;
    first.control("diffusion") = 0.0f;
    first.runSilence(64);
    EXPECT_FLOAT_EQ(first.parameter("size"), 20.0f);
    EXPECT_FLOAT_EQ(first.parameter("outmix"), 7.5f);
    EXPECT_FLOAT_EQ(first.parameter("diffusion"), 0.0f);
    const auto saved = first.save();

    Instance second(map, features);
    ASSERT_NE(second.handle, nullptr);
    second.runSilence(64);
    ASSERT_EQ(second.restore(saved), LV2_STATE_SUCCESS);
    second.runSilence(64); // its ports still hold the defaults
    EXPECT_FLOAT_EQ(second.parameter("size"), 20.0f);
    EXPECT_FLOAT_EQ(second.parameter("outmix"), 7.5f);
    EXPECT_FLOAT_EQ(second.parameter("diffusion"), 0.0f);

    second.control("size") = 30.0f;
    second.control("rtime") = 1000.0f; // out of range: the parameter's maximum
    second.runSilence(64);
    EXPECT_FLOAT_EQ(second.parameter("size"), 30.0f);
    EXPECT_FLOAT_EQ(second.parameter("rtime"), 99.0f);
    EXPECT_FLOAT_EQ(second.parameter("outmix"), 7.5f);
}

// The program control, as a host that applies a preset's port values alone drives it: a change of
// its port loads the program (from the message thread, a moment later), the controls moved in the
// same block stand over it, and a port set to the program already loaded reloads nothing. A session
// saved before the control existed gives it its default (or ecasound zero): the restored state
// keeps its program and edits.
TEST_F(Lv2Module, ProgramControlLoadsTheProgramWhenItsPortChanges)
{
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    Instance plugin(map, features);
    ASSERT_NE(plugin.handle, nullptr);
    const auto program = [&]
    {
        const auto xml = plugin.document();
        return xml == nullptr ? -1 : xml->getIntAttribute("program") * 10 + xml->getIntAttribute("variation");
    };
    const auto waitForProgram = [&](int expected)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (program() != expected && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep(5);
        return program();
    };

    plugin.control("program") = 38.0f; // "4.8 Infinite"
    plugin.runSilence(64);
    ASSERT_EQ(waitForProgram(38), 38) << "the program port's change did not load program 38 within 20 s";
    EXPECT_FLOAT_EQ(plugin.parameter("rtime"), 99.0f);

    // A program and an edit in one block: the edit is made after the program.
    plugin.control("program") = 12.0f; // "2.2 Large Plate"
    plugin.control("size") = 30.0f;
    plugin.runSilence(64);
    ASSERT_EQ(waitForProgram(12), 12) << "program 12 not loaded within 20 s";
    plugin.runSilence(64);
    EXPECT_FLOAT_EQ(plugin.parameter("size"), 30.0f);
    const auto edited = plugin.save();

    for (const float portValue : {0.0f, 38.0f})
    {
        SCOPED_TRACE("program port at " + std::to_string(portValue));
        Instance reopened(map, features);
        ASSERT_NE(reopened.handle, nullptr);
        reopened.control("program") = portValue;
        ASSERT_EQ(reopened.restore(edited), LV2_STATE_SUCCESS);
        reopened.runSilence(64);
        const auto xml = reopened.document();
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getIntAttribute("program") * 10 + xml->getIntAttribute("variation"), 12);
        EXPECT_FLOAT_EQ(reopened.parameter("size"), 30.0f);

        // The host sets the port to the program loaded (as the UI showed it): no reload over the edit.
        reopened.control("program") = 12.0f;
        reopened.runSilence(64);
        EXPECT_FLOAT_EQ(reopened.parameter("size"), 30.0f);
    }
}

// The state is saved under the key and type the bundle has always used (sessions and presets saved
// by earlier versions hold it): the processor's state chunk as base64 text with its zero byte.
// A preset names a program instead, and selecting it sets the program.
TEST_F(Lv2Module, StateKeepsItsKeyAndTypeAndPresetsSelectTheirProgram)
{
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    Instance plugin(map, features);
    ASSERT_NE(plugin.handle, nullptr);
    const auto saved = plugin.save();
    ASSERT_EQ(saved.values.size(), 1u);
    const auto& [key, value] = *saved.values.begin();
    EXPECT_EQ(map.uris[key], kUri + ":StateString");
    EXPECT_EQ(map.uris[value.first], LV2_ATOM__String);
    ASSERT_FALSE(value.second.empty());
    EXPECT_EQ(value.second.back(), '\0');
    juce::MemoryBlock chunk;
    ASSERT_TRUE(chunk.fromBase64Encoding(juce::String(value.second.c_str())));
    ASSERT_GT(chunk.getSize(), 8u);
    EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(chunk.getData()), 4), "VC2!");

    SavedState preset;
    const int32_t program = 38; // "4.8 Infinite"
    preset.values[map(kUri + ":Program")] = {map(LV2_ATOM__Int), std::string((const char*)&program, 4)};
    ASSERT_EQ(plugin.restore(preset), LV2_STATE_SUCCESS);
    plugin.runSilence(64);
    auto xml = plugin.document();
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("program"), 3);
    EXPECT_EQ(xml->getIntAttribute("variation"), 8);
    EXPECT_FLOAT_EQ(plugin.parameter("rtime"), 99.0f);

    SavedState wrongType;
    wrongType.values[map(kUri + ":StateString")] = {map(LV2_ATOM__Int), std::string(4, '\0')};
    EXPECT_EQ(plugin.restore(wrongType), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_EQ(plugin.restore(SavedState{}), LV2_STATE_ERR_NO_PROPERTY);
}

// The panel as the host's UI: what changes on the plug-in's side (here a preset's program, as the
// keypad would select it) reaches the host's control values through the UI's write function; what
// the host itself changed is not written back. Needs an X display.
TEST_F(Lv2Module, PanelChangesReachTheHostsControlsThroughTheUi)
{
    Display* display = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr)
        GTEST_SKIP() << "no X display";
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 300, 0, 0, 0);
    XMapWindow(display, parent);
    XFlush(display);

    const LV2_Feature* features[] = {&mapFeature, nullptr};
    Instance plugin(map, features);
    ASSERT_NE(plugin.handle, nullptr);
    plugin.runSilence(64);

    auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module().library, "lv2ui_descriptor"));
    ASSERT_NE(uiEntry, nullptr);
    const auto* uiDescriptor = uiEntry(0);
    ASSERT_NE(uiDescriptor, nullptr);
    std::map<uint32_t, float> written;
    LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, plugin.handle};
    LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>((uintptr_t)parent)};
    const LV2_Feature* uiFeatures[] = {&mapFeature, &instanceAccess, &parentFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    auto write =
        [](LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        if (protocol == 0 && size == sizeof(float))
            (*static_cast<std::map<uint32_t, float>*>(controller))[port] = *static_cast<const float*>(data);
    };
    auto ui = uiDescriptor->instantiate(uiDescriptor, kUri.c_str(), bundle().c_str(), write, &written,
                                        &widget, uiFeatures);
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(widget, nullptr);
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(uiDescriptor->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);
    const auto settle = [&]
    {
        for (int i = 0; i < 5; ++i)
        {
            idle->idle(ui);
            juce::Thread::sleep(10);
        }
    };
    settle();
    EXPECT_TRUE(written.empty()) << "nothing changed yet, but the UI wrote " << written.size() << " values";

    SavedState preset;
    const int32_t program = 38; // "4.8 Infinite": reverb time Infinite (99), pre-echoes off
    preset.values[map(kUri + ":Program")] = {map(LV2_ATOM__Int), std::string((const char*)&program, 4)};
    ASSERT_EQ(plugin.restore(preset), LV2_STATE_SUCCESS);
    settle();
    EXPECT_EQ(written.count(kFirstControl + 1), 1u) << "rtime not written";
    EXPECT_FLOAT_EQ(written[kFirstControl + 1], 99.0f);
    EXPECT_EQ(written.count(kFirstControl + 3), 1u) << "preecho not written";
    EXPECT_FLOAT_EQ(written[kFirstControl + 3], 0.0f);
    EXPECT_EQ(written.count(kFirstControl + 10), 0u) << "outmix is not part of a program";
    EXPECT_EQ(written.count(kProgramPort), 1u) << "the program not written";
    EXPECT_FLOAT_EQ(written[kProgramPort], 38.0f);

    // The host takes the values over; then it moves a control itself: nothing is written back.
    plugin.control("rtime") = 99.0f;
    plugin.control("preecho") = 0.0f;
    plugin.control("program") = 38.0f;
    plugin.runSilence(64);
    written.clear();
    plugin.control("outmix") = 6.0f;
    plugin.runSilence(64);
    settle();
    EXPECT_TRUE(written.empty()) << "the UI wrote back " << written.size() << " values the host had set";

    // With no audio running (a host with its engine stopped), a control the host moves reaches the
    // plug-in through the UI's port_event alone, and is not written back.
    plugin.control("rtime") = 5.0f;
    const float fiveSeconds = 5.0f;
    uiDescriptor->port_event(ui, kFirstControl + 1, sizeof(float), 0, &fiveSeconds);
    settle();
    EXPECT_FLOAT_EQ(plugin.parameter("rtime"), 5.0f);
    EXPECT_TRUE(written.empty()) << "the UI wrote back " << written.size() << " values the host had set";

    // A restored state's program reaches the host's program control too.
    SavedState largePlate;
    {
        Instance source(map, features);
        ASSERT_NE(source.handle, nullptr);
        const int32_t plate = 12; // "2.2 Large Plate"
        SavedState select;
        select.values[map(kUri + ":Program")] = {map(LV2_ATOM__Int), std::string((const char*)&plate, 4)};
        ASSERT_EQ(source.restore(select), LV2_STATE_SUCCESS);
        largePlate = source.save();
    }
    ASSERT_EQ(plugin.restore(largePlate), LV2_STATE_SUCCESS);
    settle();
    EXPECT_FLOAT_EQ(written[kProgramPort], 12.0f);

    uiDescriptor->cleanup(ui);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}

// What changes on the plug-in's side while no UI is open waits for one, however much it is: a UI
// opened after many more program changes than the edits waiting hold tells the host every control
// that differs from its port. Needs an X display.
TEST_F(Lv2Module, PanelChangesMadeWhileNoUiIsOpenReachTheHostWhenOneOpens)
{
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    Instance plugin(map, features);
    ASSERT_NE(plugin.handle, nullptr);
    // 1.0 Concert Hall and 1.1 Large Hall in turn, then 4.8 Infinite, with pre-echoes off.
    const auto select = [&](int32_t program)
    {
        SavedState preset;
        preset.values[map(kUri + ":Program")] = {map(LV2_ATOM__Int), std::string((const char*)&program, 4)};
        return plugin.restore(preset);
    };
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(select(i % 2 == 0 ? 1 : 0), LV2_STATE_SUCCESS);
    ASSERT_EQ(select(38), LV2_STATE_SUCCESS);

    OpenUi ui(mapFeature, plugin.handle);
    if (ui.display == nullptr)
        GTEST_SKIP() << "no X display";
    ASSERT_NE(ui.ui, nullptr);
    auto& written = ui.written;
    EXPECT_TRUE(
        ui.idleUntil([&] { return written.count(kProgramPort) == 1 && written[kProgramPort] == 38.0f; }))
        << "the program control was not written as 38";
    EXPECT_EQ(written.count(kFirstControl + 3), 1u) << "preecho not written";
    EXPECT_FLOAT_EQ(written[kFirstControl + 3], 0.0f);
    EXPECT_FLOAT_EQ(written[kFirstControl + 1], 99.0f);
    EXPECT_EQ(written.count(kFirstControl + 10), 0u) << "outmix is not part of a program";
}

// The host's scale for its display (the ui:scaleFactor option, when the UI opens and later through
// the options interface) scales the panel: the UI asks the host for a window that much larger. A
// scale that is no positive number leaves the panel as it is. Needs an X display.
TEST_F(Lv2Module, UiScalesThePanelByTheHostsScaleFactor)
{
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    Instance plugin(map, features);
    ASSERT_NE(plugin.handle, nullptr);
    // The size a UI opened with these offers asked for.
    const auto sizeAsked = [&](UiOffers offered)
    {
        OpenUi ui(mapFeature, plugin.handle, offered);
        EXPECT_NE(ui.ui, nullptr);
        EXPECT_FALSE(ui.sizesAsked.empty()) << "the UI asked for no size";
        return ui.sizesAsked.empty() ? std::make_pair(0, 0) : ui.sizesAsked.back();
    };
    const auto expectScaled = [](std::pair<int, int> size, std::pair<int, int> unscaled, float scale)
    {
        EXPECT_NEAR(size.first, unscaled.first * scale, 2.0) << "width at scale " << scale;
        EXPECT_NEAR(size.second, unscaled.second * scale, 2.0) << "height at scale " << scale;
    };

    {
        OpenUi probe(mapFeature, plugin.handle);
        if (probe.display == nullptr)
            GTEST_SKIP() << "no X display";
    }
    const auto unscaled = sizeAsked({true, std::nullopt});
    ASSERT_GT(unscaled.first, 0);
    expectScaled(sizeAsked({true, 2.0f}), unscaled, 2.0f);
    expectScaled(sizeAsked({true, 0.0f}), unscaled, 1.0f);

    OpenUi ui(mapFeature, plugin.handle, {true, std::nullopt});
    ASSERT_NE(ui.ui, nullptr);
    EXPECT_EQ(ui.setScaleFactor(1.5f), LV2_OPTIONS_SUCCESS);
    ASSERT_FALSE(ui.sizesAsked.empty());
    expectScaled(ui.sizesAsked.back(), unscaled, 1.5f);
    const auto before = ui.sizesAsked.size();
    ui.setScaleFactor(std::nanf(""));
    EXPECT_EQ(ui.sizesAsked.size(), before) << "a scale that is not a number resized the panel";
}

// A host may free the instance while the UI it gave the instance to is still open: the panel keeps
// working until the host closes it, and tells the host of no more edits. Needs an X display.
TEST_F(Lv2Module, HostFreesTheInstanceBeforeItsUi)
{
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    auto plugin = std::make_unique<Instance>(map, features);
    ASSERT_NE(plugin->handle, nullptr);
    plugin->runSilence(64);
    OpenUi ui(mapFeature, plugin->handle);
    if (ui.display == nullptr)
        GTEST_SKIP() << "no X display";
    ASSERT_NE(ui.ui, nullptr);
    ASSERT_TRUE(ui.idleUntilPainted()) << "the panel did not appear";
    const int writesBefore = ui.writes;

    plugin.reset();
    for (int i = 0; i < 20; ++i)
        ui.idle();
    ui.close();
    EXPECT_EQ(ui.writes, writesBefore) << "the UI wrote to the controls of a freed instance";
}

// A display without a window manager lacks the window-manager properties the UI's window asks for
// where one exists. A host that keeps Xlib's default error handler is ended by any X error: the UI
// opens, paints and closes there without one. Needs an X display (the tests' own has no window
// manager).
TEST_F(Lv2Module, UiOpensOnAnXServerWithoutWindowManagerUnderXlibsDefaultErrorHandler)
{
    XSetErrorHandler(nullptr);
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    Instance plugin(map, features);
    ASSERT_NE(plugin.handle, nullptr);
    OpenUi ui(mapFeature, plugin.handle);
    if (ui.display == nullptr)
        GTEST_SKIP() << "no X display";
    ASSERT_NE(ui.ui, nullptr);
    ASSERT_TRUE(ui.idleUntilPainted()) << "the panel did not appear";
    plugin.runSilence(64);
    for (int i = 0; i < 20; ++i)
        ui.idle();
    ui.close();
}

// A host's threads at once, as a DAW drives them while playing: its audio thread runs blocks and
// moves controls, while another of its threads (neither the audio thread nor the plug-in's own
// message thread) loads presets, restores and saves states, and then destroys the instance while
// the plug-in's message thread is still busy with the changes. Fresh instances, several rounds; the
// sanitizer builds run it too.
TEST_F(Lv2Module, HostThreadRestoresPresetsAndStatesWhileTheAudioThreadRuns)
{
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    SavedState states[2];
    {
        Instance source(map, features);
        ASSERT_NE(source.handle, nullptr);
        source.control("size") = 20.0f;
        source.control("diffusion") = 0.0f;
        source.runSilence(64);
        states[0] = source.save();
        source.control("size") = 40.0f;
        source.control("rtime") = 7.5f;
        source.runSilence(64);
        states[1] = source.save();
    }
    const auto programKey = map(kUri + ":Program");
    const auto intType = map(LV2_ATOM__Int);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        auto plugin = std::make_unique<Instance>(map, features);
        ASSERT_NE(plugin->handle, nullptr);
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::thread audio(
            [&]
            {
                const auto noise = burst(256);
                for (int b = 0; !stop.load(); ++b)
                {
                    // Port writes as one store each, as a host's audio thread makes them.
                    float outmix = (float)(b % 11), rtime = 0.5f + (float)(b % 7);
                    __atomic_store(&plugin->control("outmix"), &outmix, __ATOMIC_RELAXED);
                    __atomic_store(&plugin->control("rtime"), &rtime, __ATOMIC_RELAXED);
                    plugin->run(noise, noise);
                    blocks.fetch_add(1);
                }
            });
        // The restores overlap the audio thread's blocks only once it runs: on a busy machine, or
        // with a message thread that grants the host's locks at once, they could all be over first.
        while (blocks.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 30; ++i)
        {
            SavedState preset;
            const int32_t program = (round * 30 + i) % 60;
            preset.values[programKey] = {intType, std::string((const char*)&program, 4)};
            EXPECT_EQ(plugin->restore(preset), LV2_STATE_SUCCESS);
            EXPECT_EQ(plugin->restore(states[i % 2]), LV2_STATE_SUCCESS);
            EXPECT_FALSE(plugin->save().values.empty());
        }
        stop.store(true);
        audio.join();
        EXPECT_GT(blocks.load(), 0);
        plugin.reset();
    }
}
