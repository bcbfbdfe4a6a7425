#pragma once

#include "editor/Layout.h"
#include "processor/VorlanthusProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The front panel: one picture of the unit with its moving parts painted over it, played with the
// mouse and the computer keyboard. It has no child controls; every gesture is resolved by layout::hitAt.
class VorlanthusEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VorlanthusEditor(VorlanthusProcessor& processorToControl);
    ~VorlanthusEditor() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;

    // Sets the fader parameter `name` to the value whose cap centre sits at art y.
    void setSliderFromArtY(const juce::String& name, float y);

    //==== what the panel shows; read by painting, and by tests and tools
    float getScale() const { return scale; }
    float getKnobAngle(int knob) const { return knobAngle[(size_t)knob]; }
    float getMeterLevel(int channel) const { return meterLevel[(size_t)channel]; }
    float getMeterPeak(int channel) const { return meterPeak[(size_t)channel]; }
    layout::HitKind getPressKind() const { return pressKind; }
    const juce::String& getPressName() const { return pressName; }
    const PanelModel::Display& getShown() const { return shown; }
    int getSizeOverlayTicks() const { return sizeOverlayTicks; }
    // Where the size overlay shows after a resize, in editor coordinates.
    juce::Rectangle<int> getSizeOverlayArea() const;
    // Whether meter row `row` of `channel` is lit at counter value nowMs.
    bool meterRowLit(int channel, int row, juce::uint32 nowMs) const;

    // Meter dB of a linear peak: 20 log10(p) + 13, floored; -100 for silence.
    static float meterDbFromPeak(float peak);
    // Knob angle for a normalised position u: a 300 degree sweep centred on straight up.
    static float knobAngleFromPosition(float u);
    // Whether a deadline of the wrapping 32-bit counter is still ahead of now (or, with orAt, reached
    // just now). Deadlines are never set more than kLongestDeadlineMs ahead, so anything further
    // counts as long past: the initial 0 and old deadlines stay expired when the counter wraps.
    static bool deadlinePending(juce::uint32 deadline, juce::uint32 nowMs, bool orAt = false);
    static constexpr juce::int32 kLongestDeadlineMs = 1500;

    // The art point under an editor point at the current scale.
    layout::Point artPointFor(juce::Point<float> editorPoint) const;

    // Whether the last tick asked for a repaint; idle ticks leave the panel alone.
    bool lastTickRepainted() const { return tickRepainted; }

private:
    // Everything painting reads, as of one tick: when nothing of it changed the frame would be
    // identical, so the tick does not repaint.
    struct PaintInputs
    {
        PanelModel::Display shown;
        std::array<float, 3> knobAngle{};
        std::array<float, 4> faderAndTrimValues{};
        std::array<bool, 24> meterRows{};
        layout::HitKind pressKind = layout::HitKind::None;
        juce::String pressName;
        float sizeOverlayFade = 0.0f;

        bool operator==(const PaintInputs& other) const;
    };
    PaintInputs capturePaintInputs(juce::uint32 nowMs) const;
    // Ends the current press: held buttons let go, a fader or trim gesture ended.
    void releasePress();

    // The size overlay: how strongly it shows after a number of remaining ticks, and its layout.
    struct SizeOverlay
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> box;
        float height;
    };
    static float sizeOverlayFade(int ticks);
    SizeOverlay sizeOverlay() const;
    // Asks for a repaint of just the parts of the panel whose look differs between the two.
    void repaintChangedAreas(const PaintInputs& before, const PaintInputs& after);
    void repaintArt(const layout::Rect& art);

    // A part of the panel drawn once into an image at device resolution and copied from there.
    struct Sprite
    {
        juce::Image image;
        juce::String key;
        juce::Point<int> origin;
    };
    void drawSprite(juce::Graphics& g, Sprite& sprite, const juce::String& content,
                    const layout::Rect& artArea, const std::function<void(juce::Graphics&)>& draw);
    juce::AffineTransform artTransform() const;

    void drawPanelCache(juce::Graphics& g);
    void drawMovingParts(juce::Graphics& g);
    void drawMeters(juce::Graphics& g);
    std::array<float, 3> knobTargetAngles() const;
    juce::RangedAudioParameter* parameterFor(const juce::String& id) const;
    void setParameterNotifyingHost(const juce::String& id, float plainValue);
    float rawValue(const juce::String& id) const;
    // The panel's millisecond counter, shared with the model so tests can substitute one clock.
    juce::uint32 now() const { return model.now(); }

    VorlanthusProcessor& vorlanthusProcessor;
    PanelModel& model;
    juce::Image panelPicture;
    juce::Image staticLayer;
    juce::Image faderCapPicture;
    juce::Image scaledPanel;
    int scaledPanelWidth = 0, scaledPanelHeight = 0;
    float pixelScale = 1.0f; // device pixels per editor unit, as of the current paint
    std::array<Sprite, 3> knobSprites;
    std::array<Sprite, 5> displaySprites;
    float scale = 0.55f;
    bool constructing = true;
    int sizeOverlayTicks = 0;

    layout::HitKind pressKind = layout::HitKind::None;
    juce::String pressName;
    int pressIndex = -1;
    layout::HitKind dragKind = layout::HitKind::None;
    juce::String dragName;
    int dragIndex = -1;
    float encoderRemainder = 0.0f, lastDragY = 0.0f, grabOffset = 0.0f;
    juce::uint32 lastDragMs = 0;

    std::array<float, 3> knobAngle{};
    bool firstFrame = true;
    std::array<float, 2> meterLevel{-100.0f, -100.0f};
    std::array<float, 2> meterPeak{-100.0f, -100.0f};
    std::array<juce::uint32, 2> peakHoldUntilMs{};
    std::array<juce::uint32, 2> overloadUntilMs{};
    PanelModel::Display shown;
    PaintInputs lastTickInputs;
    bool tickRepainted = false, hasLastTickInputs = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VorlanthusEditor)
};
