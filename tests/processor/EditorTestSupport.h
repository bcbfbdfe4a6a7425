#pragma once

// An editor bound to a real processor, a clock the test turns by hand, and mouse events at art points.
#include "editor/VorlanthusEditor.h"

#include <gtest/gtest.h>

#include <memory>

class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { openEditor(1.0f); }

    void openEditor(float storedScale)
    {
        editor.reset();
        processor.getModel().setClock([this] { return clockMs; });
        processor.setUiScale(storedScale);
        editor = std::make_unique<VorlanthusEditor>(processor);
    }

    juce::MouseEvent mouseAt(float artX, float artY, juce::ModifierKeys mods = {}, int clicks = 1) const
    {
        const auto point = layout::editorFromArt(artX, artY, editor->getScale());
        const juce::Point<float> position(point.x, point.y);
        const auto time = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, editor.get(), editor.get(), time, position, time, clicks,
                                false);
    }

    void click(float artX, float artY)
    {
        editor->mouseDown(mouseAt(artX, artY));
        editor->mouseUp(mouseAt(artX, artY));
    }

    void clickKey(const char* label)
    {
        for (const auto& key : layout::keys)
            if (juce::String(key.name) == label)
                return click(key.rect.centreX(), key.rect.centreY());
        FAIL() << "no key " << label;
    }

    float raw(const char* id) const { return processor.getParameterState().getRawParameterValue(id)->load(); }

    // Starts the clock where the real counter is, so the model's own checks agree with it.
    juce::uint32 clockMs = juce::Time::getMillisecondCounter();
    VorlanthusProcessor processor;
    std::unique_ptr<VorlanthusEditor> editor;
};
