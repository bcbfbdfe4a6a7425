// The editor object: construction, size and scale, destruction.
#include "editor/VorlanthusEditor.h"

#include "editor/Drawing.h"

#include <BinaryData.h>

// The processor's editor hook lives with the editor, so the processor never sees editor headers.
juce::AudioProcessorEditor* VorlanthusProcessor::createEditor()
{
    return new VorlanthusEditor(*this);
}

namespace
{
// The pictures are embedded at build time; a build without them does not configure.
juce::Image loadPanelPicture()
{
    auto picture = juce::ImageCache::getFromMemory(BinaryData::panel_bg_png, BinaryData::panel_bg_pngSize);
    jassert(picture.isValid());
    return picture;
}

juce::Image loadFaderCapPicture()
{
    auto picture = juce::ImageCache::getFromMemory(BinaryData::fader_cap_png, BinaryData::fader_cap_pngSize);
    jassert(picture.isValid());
    return picture;
}

float scaleForNewEditor(float storedScale)
{
    if (storedScale > 0.0f)
        return layout::initialScale(storedScale, false, 0.0f, 0.0f);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return layout::initialScale(0.0f, true, (float)display->userArea.getWidth(),
                                    (float)display->userArea.getHeight());
    return layout::initialScale(0.0f, false, 0.0f, 0.0f);
}
} // namespace

VorlanthusEditor::VorlanthusEditor(VorlanthusProcessor& processorToControl)
    : juce::AudioProcessorEditor(processorToControl), vorlanthusProcessor(processorToControl),
      model(processorToControl.getModel())
{
    // Deadlines start expired: left at 0 they would read as pending in the last moments before
    // the counter wraps.
    const auto startMs = now();
    peakHoldUntilMs = {startMs, startMs};
    overloadUntilMs = {startMs, startMs};

    panelPicture = loadPanelPicture();
    faderCapPicture = loadFaderCapPicture();
    staticLayer = drawing::buildStaticLayer(panelPicture);

    setOpaque(false);
    setResizable(true, true);
    getConstrainer()->setFixedAspectRatio((double)layout::kAspectRatio);
    setResizeLimits(layout::kMinWidth, layout::kMinHeight, layout::kMaxWidth, layout::kMaxHeight);

    scale = scaleForNewEditor(vorlanthusProcessor.getUiScale());
    const auto size = layout::sizeForScale(scale);
    setSize(size.width, size.height);

    setWantsKeyboardFocus(true);
    constructing = false;
    startTimer(22);
}

VorlanthusEditor::~VorlanthusEditor()
{
    stopTimer();
    // Closed while the mouse button is still down: nothing stays held, no gesture stays open.
    releasePress();
}

void VorlanthusEditor::resized()
{
    scaledPanelWidth = scaledPanelHeight = 0;
    scale = (float)getWidth() / (float)layout::kViewWidth;
    if (!constructing)
    {
        vorlanthusProcessor.setUiScale(scale);
        sizeOverlayTicks = 70;
    }
}

layout::Point VorlanthusEditor::artPointFor(juce::Point<float> editorPoint) const
{
    return layout::artFromEditor(editorPoint.x, editorPoint.y, scale);
}

juce::RangedAudioParameter* VorlanthusEditor::parameterFor(const juce::String& id) const
{
    return vorlanthusProcessor.getParameterState().getParameter(id);
}

float VorlanthusEditor::rawValue(const juce::String& id) const
{
    if (auto* raw = vorlanthusProcessor.getParameterState().getRawParameterValue(id))
        return raw->load();
    return 0.0f;
}

void VorlanthusEditor::setParameterNotifyingHost(const juce::String& id, float plainValue)
{
    if (auto* parameter = parameterFor(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}
