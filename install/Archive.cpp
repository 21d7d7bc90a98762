#include "install/Archive.h"

namespace t0rv4
{
juce::String verifyChecksum (const juce::File&, const juce::String&)
{
    return {};
}

juce::String unpackArchive (const juce::File&, const juce::File&)
{
    return {};
}

void collectInstallItems (const juce::File&, const juce::Array<FolderKind>&, std::vector<InstallItem>&, int)
{
}

juce::File findLaunchExecutable (const juce::File&, const juce::String&)
{
    return {};
}

bool moveFolderContents (const juce::File&, const juce::File&)
{
    return false;
}

void removeEmptiedParent (const juce::File&, const InstallPaths&)
{
}
} // namespace t0rv4
