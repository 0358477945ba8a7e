#include "FrameworkApp.h"

#include <juce_audio_utils/juce_audio_utils.h>

juce::JUCEApplicationBase* juce_CreateApplication(); // the framework's standalone app

// The framework reads the command line from Windows itself.
int runFrameworkApp (int, char*[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main();
}
