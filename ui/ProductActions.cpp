/*
 * Decides what a card's "..." menu holds, maps the chosen id back to an action, and carries out
 * the simple actions: opening a web product, starting a launch file, revealing a file and building
 * diagnostics text. Menu building and mapping are pure and agree through the ProductMenuId values;
 * the executing functions validate their input before calling into the platform layer.
 */
#include "ui/ProductActions.h"

#include "BuildConfig.h"
#include "platform/Platform.h"

namespace t0rv4
{
bool isProjectFile (const CatalogProduct& product)
{
    return product.kind == "project";
}

std::vector<ProductMenuItem> productMenuItems (
    const CatalogProduct& product, const InstalledState& installed, bool cardBusy, bool previewMode)
{
    using namespace productActionText;
    const auto project = isProjectFile (product);
    const auto hasInstalled = !installed.paths.isEmpty();
    std::vector<ProductMenuItem> items;

    // Release notes and diagnostics are always present; the first item's caption switches for
    // project files.
    items.push_back ({ releaseNotesItem, project ? showProjectFile : releaseNotes });
    if (installed.launch.isNotEmpty())
        items.push_back ({ openStartItem, openStart });
    if (!project && !previewMode && !cardBusy
        && product.downloadFor (currentPlatform()).url.startsWithIgnoreCase ("qmv://"))
        items.push_back ({ restoreItem, hasInstalled ? repair : restoreMissing });
    items.push_back ({ diagnosticsItem, copyDiagnostics });
    // Uninstall needs installed files and an idle card, and never applies to projects.
    if (hasInstalled && !cardBusy && !project)
        items.push_back ({ uninstallItem, uninstall });
    return items;
}

// Ids with no case, such as 0 or 4, yield none.
ProductMenuAction productMenuAction (int result, bool projectFile)
{
    switch (result)
    {
    case releaseNotesItem:
        return projectFile ? ProductMenuAction::revealProjectFile : ProductMenuAction::showReleaseNotes;
    case openStartItem:
        return ProductMenuAction::start;
    case uninstallItem:
        return ProductMenuAction::confirmRemove;
    case restoreItem:
        return ProductMenuAction::confirmRestore;
    case diagnosticsItem:
        return ProductMenuAction::copyDiagnostics;
    default:
        return ProductMenuAction::none;
    }
}

bool isWebAddress (const juce::String& address)
{
    juce::String rest;
    if (address.startsWithIgnoreCase ("https://"))
        rest = address.substring (8);
    else if (address.startsWithIgnoreCase ("http://"))
        rest = address.substring (7);
    else
        return false;

    // The host is the text after the scheme up to the first slash, question mark or hash; an empty
    // host or one holding a backslash is refused.
    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    if (host.isEmpty() || host.containsChar ('\\'))
        return false;

    // The whole address is scanned, scheme included; anything at or below 0x20 covers control
    // characters and spaces.
    for (auto p = address.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= 0x20 || c == 0x7f || c == '"' || juce::CharacterFunctions::isWhitespace (c))
            return false;
    }
    return true;
}

juce::String webProductAddress (const CatalogProduct& product)
{
    // A non-empty openUrl wins even when invalid: the page is not tried as a fallback, and the
    // result is empty.
    const auto address = product.openUrl.isNotEmpty() ? product.openUrl : product.page;
    return isWebAddress (address) ? address : juce::String();
}

bool openWebProduct (const CatalogProduct& product)
{
    const auto address = webProductAddress (product);
    // An empty address short-circuits, so nothing is handed to the platform.
    return address.isNotEmpty() && platform::openExternally (address);
}

juce::String startFailureText (const CatalogProduct& product)
{
    if (isProjectFile (product))
        return productActionText::projectStartFailed;
    return "Could not start " + product.name + ".";
}

bool startLaunchFile (const juce::String& launchPath, bool isDocument)
{
    // Relative paths are refused before a juce::File is built from them.
    if (!juce::File::isAbsolutePath (launchPath))
        return false;
    const juce::File file (launchPath);
    if (!file.existsAsFile())
        return false;
    // Documents go to the system's associated program by full path; anything else is started
    // directly.
    if (isDocument)
        return platform::openExternally (file.getFullPathName());
    return platform::startProgram (file);
}

bool revealInFileManager (const juce::String& path)
{
    if (!juce::File::isAbsolutePath (path))
        return false;
    return platform::revealFile (juce::File (path));
}

juce::String productDiagnosticsText (
    const CatalogProduct& product, const InstalledState& installed, const juce::String& systemName)
{
    const auto hasInstalled = !installed.paths.isEmpty();
    juce::StringArray lines;
    lines.add (juce::String (build::productName) + " " + build::version);
    lines.add ("System: " + systemName);
    lines.add ("Product: " + product.id);
    lines.add ("Latest: " + product.latestVersion);
    // An installed product with no recorded version leaves this line as "Installed: " with nothing
    // after it.
    lines.add ("Installed: " + (hasInstalled ? installed.version : juce::String ("not detected")));
    lines.add ("Files: " + juce::String (installed.paths.size()));
    return lines.joinIntoString ("\n");
}
} // namespace t0rv4
