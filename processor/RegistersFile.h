#pragma once

#include "processor/RegisterBank.h"

#include <juce_core/juce_core.h>

// The registers file every instance on the computer shares: reading it into a bank, and writing a
// bank's own changes into it under an inter-process lock. Message thread only.
class RegistersFile
{
public:
    // "registers.xml" under "Fallowcrest"/"Vorlanthus 2000" in the user's application-data folder
    // (on Windows the folder APPDATA names, when it names one).
    static juce::File defaultLocation();

    explicit RegistersFile(juce::File location) : file(std::move(location)) {}

    const juce::File& getFile() const { return file; }

    // Reads the file into the bank; a missing or unreadable file leaves the bank as it is.
    void load(RegisterBank& bank) const;

    // Writes what the file holds now plus the bank's own stores and clears; other instances' stores
    // since the bank last saw the file are taken into the bank, except over the project's
    // registers. A file that is not a whole bank is first kept beside it as
    // "registers.xml.unreadable-<date>-<time>"; a link is followed and the file it leads to written;
    // a file the user cannot write is left alone. True when the file was written; the changes stay
    // owed otherwise.
    bool save(RegisterBank& bank) const;

private:
    juce::File file;
};
