#pragma once

// Points the user's home folder, and with it the registers file, at a fresh temporary folder
// for the lifetime of the object; the previous home comes back afterwards.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

class TempHome
{
public:
    TempHome()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("vorlanthus-home-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        if (const char* home = std::getenv("HOME"))
            previousHome = home;
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        if (previousHome)
            setenv("HOME", previousHome->c_str(), 1);
        else
            unsetenv("HOME");
        folder.deleteRecursively();
    }

    const juce::File& home() const { return folder; }
    juce::File appDataFolder() const { return folder.getChildFile(".config/Fallowcrest/Vorlanthus 2000"); }
    juce::File registersFile() const { return appDataFolder().getChildFile("registers.xml"); }

    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

private:
    juce::File folder;
    std::optional<std::string> previousHome;
};
