// vorlanthus-lv2-ttl BUNDLE_DIR BINARY_NAME: writes the LV2 bundle's Turtle files (the build runs it
// after linking the module).
#include "lv2/Turtle.h"
#include "processor/VorlanthusProcessor.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: vorlanthus-lv2-ttl BUNDLE_DIR BINARY_NAME\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundleDir(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    // A registers file that does not exist: the description must not depend on the user's registers.
    VorlanthusProcessor processor(bundleDir.getChildFile("no-registers-here.xml"));
    const auto texts = lv2turtle::describe(processor, juce::String::fromUTF8(argv[2]));
    return lv2turtle::write(texts, bundleDir) ? 0 : 1;
}
