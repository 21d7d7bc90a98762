/*
 * Decides which files are project files and what names they get. checkProjectFile rejects a file
 * by existence, extension and size before opening it, then reads only the first
 * smallestProjectFile bytes for hasProjectHeader. freeProjectTarget and freeSibling choose names
 * that overwrite nothing, storageLocalName and storageDownloadFile name the copies of web-storage
 * files, and the storage id and checksum tests accept only lower-case hexadecimal text of a fixed
 * length.
 */
#include "install/ProjectFiles.h"

namespace t0rv4
{
namespace
{
const juce::String projectExtension (".zdp");

bool isLowerHex (const juce::String& text, int length)
{
    // Both the exact length and the lower-case characters are required, so an upper-case checksum
    // is rejected.
    return text.length () == length && text.containsOnly ("0123456789abcdef");
}

// The stem numbered the way the framework numbers a name that is taken: 2, 3, ...
// after it (with an underscore when it ends in a digit), or in brackets when it ends
// with ")", counting on from a number already bracketed there.
juce::String numberedStem (const juce::String& stem, int step)
{
    auto prefix = stem;
    int number = 1;
    // With "Mix (3)" and step 1, open is 4 and close is 6, giving prefix "Mix " and number 3, so
    // the result is "Mix (4)". Because open must be above 0, "(3)" is not parsed and becomes
    // "(3)(2)".
    const bool brackets = stem.trim ().endsWithChar (')');
    if (brackets)
    {
        const auto open = prefix.lastIndexOfChar ('(');
        const auto close = prefix.lastIndexOfChar (')');
        if (open > 0 && close > open && prefix.substring (open + 1, close).containsOnly ("0123456789"))
        {
            number = prefix.substring (open + 1, close).getIntValue ();
            prefix = prefix.substring (0, open);
        }
    }
    // The number starts at 1, so step 1 yields 2: "Mix" becomes "Mix2", and "Mix2" becomes
    // "Mix2_2".
    number += step;
    if (brackets)
        return prefix + "(" + juce::String (number) + ")";
    return prefix + (juce::CharacterFunctions::isDigit (prefix.getLastCharacter ()) ? "_" : "") + juce::String (number);
}
} // namespace

bool hasProjectHeader (const juce::MemoryBlock& firstBytes)
{
    // The length check comes first because the comparisons below read up to byte 18.
    if (firstBytes.getSize () < (size_t)smallestProjectFile)
        return false;
    const auto* bytes = static_cast<const char*> (firstBytes.getData ());
    static const char start[] = { 'F', 'L', 'h', 'd', 6, 0, 0, 0 };
    return std::memcmp (bytes, start, sizeof (start)) == 0 && std::memcmp (bytes + 14, "FLdt", 4) == 0;
}

bool hasProjectExtension (const juce::String& fileName)
{
    return fileName.endsWithIgnoreCase (projectExtension);
}

ProjectFileCheck checkProjectFile (const juce::File& file)
{
    const auto size = file.getSize ();
    if (!file.existsAsFile () || !file.getFileExtension ().equalsIgnoreCase (projectExtension)
        || size < smallestProjectFile || size > largestProjectFile)
        return ProjectFileCheck::notValid;

    juce::FileInputStream in (file);
    juce::MemoryBlock firstBytes;
    // A short or failed read counts as notProject, not notValid, because the size check has
    // already passed.
    if (!in.openedOk () || in.readIntoMemoryBlock (firstBytes, smallestProjectFile) != (size_t)smallestProjectFile)
        return ProjectFileCheck::notProject;
    return hasProjectHeader (firstBytes) ? ProjectFileCheck::accepted : ProjectFileCheck::notProject;
}

juce::File freeProjectTarget (
    const juce::File& projectsFolder, const juce::File& storageFolder, const juce::String& chosenFileName)
{
    // The chosen extension is dropped and ".zdp" is added in lower case, so "Beat.ZDP" becomes
    // "Beat.zdp".
    const auto stem = juce::File::createFileWithoutCheckingPath (chosenFileName).getFileNameWithoutExtension ();
    auto name = stem + projectExtension;
    // Each candidate name must be free in both folders; if "Beat.zdp" exists only in storage, the
    // result is "Beat2.zdp" in the projects folder.
    for (int step = 1; projectsFolder.getChildFile (name).exists () || storageFolder.getChildFile (name).exists ();
         ++step)
        name = numberedStem (stem, step) + projectExtension;
    return projectsFolder.getChildFile (name);
}

bool isStorageId (const juce::String& id)
{
    return isLowerHex (id, 16);
}

bool isStorageChecksum (const juce::String& sha256)
{
    return isLowerHex (sha256, 64);
}

juce::String storageLocalName (const juce::var& name, const juce::String& id)
{
    auto legal = juce::File::createLegalFileName (
        name.isVoid () ? juce::String ("Tessaly Studio Project.zdp") : name.toString ());
    if (!hasProjectExtension (legal))
        legal << projectExtension;
    // The cut to 90 characters applies to the stem only; "Song" with id "0123456789abcdef" gives
    // "Song [0123456789abcdef].zdp".
    const auto stem = legal.substring (0, legal.length () - projectExtension.length ()).substring (0, 90);
    return stem + " [" + id + "]" + projectExtension;
}

juce::File storageDownloadFile (const juce::File& storageFile)
{
    return storageFile.getSiblingFile ("." + storageFile.getFileName () + ".download");
}

juce::File freeSibling (const juce::File& wanted)
{
    // The framework appends a number until the name is free; the wanted name is returned as it is
    // when nothing holds it.
    return wanted.getParentDirectory ().getNonexistentChildFile (
        wanted.getFileNameWithoutExtension (), wanted.getFileExtension (), false);
}

bool sameContent (const juce::File& a, const juce::File& b)
{
    // Two missing files never count as equal.
    return a.existsAsFile () && b.existsAsFile () && a.hasIdenticalContentTo (b);
}
} // namespace t0rv4
