#pragma once

// Points the user's home folder, and with it the registers file, at a fresh temporary folder
// for the lifetime of the object; the previous home comes back afterwards.
#include "HomeLayout.h"

#include <juce_core/juce_core.h>

class TempHome
{
public:
    TempHome()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("vorlanthus-home-" + juce::Uuid().toString())),
          redirect(std::filesystem::u8path(folder.getFullPathName().toStdString()))
    {
        folder.createDirectory();
    }

    ~TempHome() { folder.deleteRecursively(); }

    const juce::File& home() const { return folder; }
    // The user's application-data folder inside the home ("~/.config" on Linux).
    juce::File userAppDataFolder() const { return folder.getChildFile(testing_support::kAppDataInHome); }
    juce::File appDataFolder() const
    {
        return userAppDataFolder().getChildFile(testing_support::kRegistersFolderInAppData);
    }
    juce::File registersFile() const
    {
        return appDataFolder().getChildFile(testing_support::kRegistersFileName);
    }

    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

private:
    juce::File folder;
    testing_support::ScopedHomeFolder redirect;
};
