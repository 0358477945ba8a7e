// The processor's editor is made here, so that the processor itself knows
// nothing of the editor and its code.
#include "PluginEditor.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessorEditor* BrandleProcessor::createEditor()
{
    return new BrandleEditor (*this);
}
