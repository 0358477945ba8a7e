/*
 * Sets JUCE's application factory before entering its main, which creates the app through it and
 * takes the command line unchanged.
 */
#include "FrameworkApp.h"

#include <juce_audio_utils/juce_audio_utils.h>

juce::JUCEApplicationBase* juce_CreateApplication(); // the framework's standalone app

int runFrameworkApp (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
