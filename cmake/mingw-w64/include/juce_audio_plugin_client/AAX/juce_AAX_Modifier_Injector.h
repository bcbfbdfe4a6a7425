// JUCE's Windows peer lets an AAX wrapper hand it the host's modifier keys through two small
// interfaces; Debian's JUCE source leaves the AAX folder out. The plug-in builds no AAX, so these
// declarations only let the peer compile: no provider is ever set.
#pragma once

namespace juce
{
struct ModifierKeyProvider
{
    virtual ~ModifierKeyProvider() = default;
    virtual int getWin32Modifiers() const = 0;
};

struct ModifierKeyReceiver
{
    virtual ~ModifierKeyReceiver() = default;
    virtual void setModifierKeyProvider(ModifierKeyProvider* provider) = 0;
    virtual void removeModifierKeyProvider() = 0;
};
} // namespace juce
