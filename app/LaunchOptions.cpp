/*
 * Turns a raw command line into an argument list and then into start options. splitCommandLine
 * feeds makeLaunchOptions, which starts from built-in defaults and lets each option given override
 * one field. findOptionValue does every lookup, so a repeated option takes its first value.
 * Relative paths are resolved against the working folder passed in.
 */
#include "app/LaunchOptions.h"

#include "BuildConfig.h"
#include "platform/Platform.h"

namespace t0rv4
{
namespace
{
// Relative to the working folder even when the text looks like "~/..." to JUCE;
// an absolute path stays as it is.
juce::File resolve (const juce::File& workingFolder, const juce::String& value)
{
    // The '~' test stops the text being expanded to the user's home: "~/x" becomes a folder named
    // "~" inside the working folder.
    if (juce::File::isAbsolutePath (value) && !value.startsWithChar ('~'))
        return juce::File (value);
    // The "./" prefix makes getChildFile read the text relative to the working folder, e.g.
    // "out/a.png" with /work gives /work/out/a.png.
    return workingFolder.getChildFile ("./" + value);
}
} // namespace

juce::StringArray splitCommandLine (const juce::String& commandLine)
{
    juce::StringArray tokens;
    // The quote characters stay inside the tokens, so a quoted run such as "a b" arrives as one
    // token with its quotes.
    tokens.addTokens (commandLine, " \t\r\n", "\"");

    juce::StringArray arguments;
    for (auto& token : tokens)
    {
        // One quote dropped at the start, and at the end when it is a quote too.
        auto argument = token.unquoted ();
        // A token that is only blanks, such as a quoted space, is dropped, but a kept argument
        // keeps its own surrounding blanks.
        if (argument.trim ().isNotEmpty ())
            arguments.add (argument);
    }
    return arguments;
}

juce::String findOptionValue (const juce::StringArray& arguments, const juce::String& option)
{
    const auto at = arguments.indexOf (option);
    // With "--tab a --tab b" the value is "a".
    return (at >= 0 && at + 1 < arguments.size ()) ? arguments[at + 1] : juce::String ();
}

juce::String builtInCatalogueUrl ()
{
    return juce::String (build::serverUrl) + "/api/v1/index.php/products";
}

juce::File defaultDataFolder ()
{
    return platform::specialFolder (platform::Folder::appData).getChildFile ("Tessaly Quillon");
}

bool isAbsoluteDataPath (const juce::String& value)
{
    // The colon test is what makes "C:\data" and "C:foo" count as absolute.
    return value.startsWithChar ('\\') || value.startsWithChar ('/') || value[1] == ':';
}

LaunchOptions makeLaunchOptions (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    LaunchOptions options;
    // Defaults come first; an option below replaces its field only when its value is non-empty.
    options.catalogueUrl = builtInCatalogueUrl ();
    options.homeFolder = platform::specialFolder (platform::Folder::userProfile);
    options.dataFolder = defaultDataFolder ();

    if (const auto value = findOptionValue (arguments, "--catalog"); value.isNotEmpty ())
        options.catalogueUrl = value;
    if (const auto value = findOptionValue (arguments, "--home"); value.isNotEmpty ())
        options.homeFolder = resolve (workingFolder, value);
    if (const auto value = findOptionValue (arguments, "--shot"); value.isNotEmpty ())
        options.screenshotFile = resolve (workingFolder, value);
    // Tab and install ids are passed on as given, empty when absent, and are not checked here.
    options.startTab = findOptionValue (arguments, "--tab");
    options.installIds = findOptionValue (arguments, "--install");
    options.arguments = arguments;
    // These are flags: their presence anywhere counts, and no value is read after them.
    options.updated = arguments.contains ("--updated");
    options.preview = arguments.contains ("--preview");

    if (const auto value = findOptionValue (arguments, "--data"); value.isNotEmpty ())
    {
        // A drive or backslash path means nothing where the system has neither: it stays relative there.
        const auto native = value.replaceCharacter ('/', juce::File::getSeparatorChar ());
        // Both tests must pass. Where '/' is the separator, "C:\data" passes the first but not
        // isAbsolutePath, so it becomes a child of the working folder, while "/srv/data" passes
        // both.
        options.dataFolder = isAbsoluteDataPath (value) && juce::File::isAbsolutePath (native)
            ? juce::File (value)
            : workingFolder.getChildFile ("./" + value);
    }
    return options;
}
} // namespace t0rv4
