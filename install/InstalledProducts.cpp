/*
 * Works out what the maker has installed for a catalogue product by matching bundle names and
 * metadata on disk. productNameKeys builds every normal form a product's bundles might carry,
 * using normaliseProductName and the data from makerNames. findBundles lists candidate bundles in
 * a plug-in folder. readBundleMetadata joins a bundle's metadata files into one text. That text
 * feeds isMakerBundle and versionFromMetadata, so a bundle is read once per check and never
 * cached.
 */
#include "install/InstalledProducts.h"

#include "platform/BoundedRead.h"

namespace t0rv4
{
namespace
{
// A metadata file must be strictly smaller than this, and the read is capped one byte below it, so
// 1999999 bytes is the most any file adds.
constexpr juce::int64 metadataSizeLimit = 2000000;
// Recursion stops at depth 2, so children are listed at depths 0, 1 and 2: items one to three
// levels below the starting folder.
constexpr int maximumBundleDepth = 2;

// Empty keys are dropped and repeats are ignored, so the key list keeps the order of first
// appearance.
void addKey (juce::StringArray& keys, const juce::String& key)
{
    if (key.isNotEmpty ())
        keys.addIfNotAlreadyThere (key);
}

// Only regular files reached without a link inside the bundle: a FIFO or a link to a
// device named like a metadata file must not hang or flood detection.
void appendMetadataFile (juce::String& text, const juce::File& file, const juce::File& bundle)
{
    // The size is checked before opening, so an oversized file is skipped without reading. A
    // failed bounded read still adds a lone newline.
    if (file.getSize () < metadataSizeLimit)
        text << readTextFileBounded (file, metadataSizeLimit - 1, bundle).value_or (juce::String ()) << "\n";
}

// Example: " 1.2.3 " becomes "1.2.3". An empty text, or one of 24 or more characters after
// trimming, gives an empty string.
juce::String acceptedVersion (const juce::String& candidate)
{
    const auto version = candidate.trim ();
    return version.isNotEmpty () && version.length () < 24 ? version : juce::String ();
}
} // namespace

juce::String normaliseProductName (const juce::String& name)
{
    juce::String result;
    for (auto p = name.getCharPointer (); !p.isEmpty (); ++p)
    {
        auto c = *p;
        // Ä ä, Ö ö, Ü ü
        if (c == 0xc4 || c == 0xe4)
            c = 'A';
        else if (c == 0xd6 || c == 0xf6)
            c = 'O';
        else if (c == 0xdc || c == 0xfc)
            c = 'U';
        // Only ASCII lower case is raised. Any other letter, such as an accented one not folded
        // above, is dropped by the next test. Example: "Küche-2 Pro" becomes "KUCHE2PRO".
        if (c >= 'a' && c <= 'z')
            c = c - 'a' + 'A';
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            result << c;
    }
    return result;
}

juce::StringArray productNameKeys (const CatalogProduct& product)
{
    juce::StringArray keys;
    const auto nameKey = normaliseProductName (product.name);
    const auto idKey = normaliseProductName (product.id);

    addKey (keys, nameKey);
    // A second key spells the capital umlauts as AE, OE and UE before normalising. Lower-case ones
    // are left to the single-letter folding.
    addKey (keys,
        normaliseProductName (product.name.replace (juce::CharPointer_UTF8 ("\xc3\x84"), "AE")
                                  .replace (juce::CharPointer_UTF8 ("\xc3\x96"), "OE")
                                  .replace (juce::CharPointer_UTF8 ("\xc3\x9c"), "UE")));
    addKey (keys, idKey);
    // Example: the id "echo-vst" gives "ECHOVST" and also "ECHO". The length test needs more than
    // the suffix itself.
    if (idKey.endsWith ("VST") && idKey.length () > 3)
        addKey (keys, idKey.dropLastCharacters (3));

    const auto& names = makerNames ();
    // The pair members are compared with normalised keys as they stand, so they have to be stored
    // already in normal form.
    const auto& [twoLetters, folded] = names.umlautPair;
    for (auto& [current, former] : names.formerNames)
    {
        const auto currentKey = normaliseProductName (current);
        const bool umlautPair
            = (currentKey == twoLetters && nameKey == folded) || (currentKey == folded && nameKey == twoLetters);
        // A former name is added when its current name matches the product's name key or id key.
        // It is also added when the name and the current name are the pair's two spellings.
        if (currentKey == nameKey || currentKey == idKey || umlautPair)
            addKey (keys, normaliseProductName (former));
    }
    return keys;
}

juce::StringArray findBundles (const juce::File& folder, const juce::String& extension, int depth)
{
    juce::StringArray bundles;
    // An empty extension would match every child, so it yields nothing instead.
    if (extension.isEmpty () || !folder.isDirectory ())
        return bundles;

    for (auto& child :
        folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        // A matching child is collected and not descended into, whether it is a file or a folder.
        // The match is a case-insensitive suffix on the file name.
        if (child.getFileName ().endsWithIgnoreCase (extension))
            bundles.add (child.getFullPathName ());
        else if (depth < maximumBundleDepth && child.isDirectory () && !child.isSymbolicLink ())
            bundles.addArray (findBundles (child, extension, depth + 1));
    }
    return bundles;
}

juce::String readBundleMetadata (const juce::File& bundle)
{
    juce::String text;
    if (!bundle.isDirectory ())
        return text;

    // The fixed files are read in this order, then every top-level ".ttl" file. The text is only
    // searched for words and keys, so order and repeats do not matter.
    for (auto* name :
        { "Contents/Resources/moduleinfo.json", "Contents/moduleinfo.json", "Contents/Info.plist", "manifest.ttl" })
        if (const auto file = bundle.getChildFile (name); file.existsAsFile ())
            appendMetadataFile (text, file, bundle);

    for (auto& file : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        appendMetadataFile (text, file, bundle);
    return text;
}

bool isMakerBundle (const juce::String& metadata)
{
    // The test is a case-insensitive substring match, and any single word is enough.
    for (auto& word : makerNames ().makerWords)
        if (metadata.containsIgnoreCase (word))
            return true;
    return false;
}

juce::String versionFromMetadata (const juce::String& metadata)
{
    if (const auto at = metadata.indexOf ("\"Version\""); at >= 0)
    {
        // Nine is the length of the quoted key including its quotes. The value starts after the
        // next quote, which skips the colon and spaces. Example: "Version": "3.1.0" gives "3.1.0".
        // The key match is case-sensitive.
        const auto afterKey = metadata.substring (at + 9);
        const auto quote = afterKey.indexOfChar ('"');
        const auto value = quote >= 0 ? afterKey.substring (quote + 1) : juce::String ();
        // If this value is empty or too long, the plist key is tried next instead of giving up.
        if (auto version = acceptedVersion (value.upToFirstOccurrenceOf ("\"", false, false)); version.isNotEmpty ())
            return version;
    }

    if (const auto at = metadata.indexOf ("CFBundleShortVersionString"); at >= 0)
    {
        const auto fromKey = metadata.substring (at);
        const auto open = fromKey.indexOf ("<string>");
        // Eight is the length of "<string>". Example:
        // <key>CFBundleShortVersionString</key><string>2.4</string> gives "2.4". Without a closing
        // tag the rest of the text is taken, which usually fails the length rule.
        const auto value = open >= 0 ? fromKey.substring (open + 8) : juce::String ();
        return acceptedVersion (value.upToFirstOccurrenceOf ("</string>", false, false));
    }
    return {};
}

juce::String bundleVersion (const juce::File& bundle)
{
    return versionFromMetadata (readBundleMetadata (bundle));
}
} // namespace t0rv4
