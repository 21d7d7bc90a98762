#pragma once

#include "catalog/Catalog.h"
#include "install/InstalledProducts.h"

#include <juce_core/juce_core.h>

#include <vector>

// What a product card offers besides its main button: the "..." menu, starting a
// product and the diagnostics text. Pure rules; the main component shows the menu,
// the alerts and the clipboard.
namespace t0rv4
{
/** The product menu's result values. */
enum ProductMenuId
{
    releaseNotesItem = 1,
    openStartItem = 2,
    uninstallItem = 3,
    restoreItem = 5,
    diagnosticsItem = 6
};

struct ProductMenuItem
{
    int id = 0;
    juce::String caption;
};

/** What a product menu result asks for. */
enum class ProductMenuAction
{
    none,
    revealProjectFile,
    showReleaseNotes,
    start,
    confirmRemove,
    confirmRestore,
    copyDiagnostics
};

/** The program's own words for the product actions. */
namespace productActionText
{
inline constexpr const char* releaseNotes = "Release notes";
inline constexpr const char* showProjectFile = "Show project file";
inline constexpr const char* openStart = "Open / start";
inline constexpr const char* repair = "Repair with latest installer...";
inline constexpr const char* restoreMissing = "Install / restore missing files...";
inline constexpr const char* copyDiagnostics = "Copy product diagnostics";
inline constexpr const char* uninstall = "Uninstall";

inline constexpr const char* restoreTitle = "Restore product files?";
inline constexpr const char* restoreMessage
    = "Close your DAW first. Quillon will download the latest package and reinstall it in your configured folders.";
inline constexpr const char* restoreContinue = "Continue";
inline constexpr const char* restoreCancel = "Cancel";

inline constexpr const char* projectStartFailed
    = "Open the downloaded .zdp from Tessaly Studio, or set Tessaly Studio as the default app for .zdp files.";
} // namespace productActionText

/** A project file (kind "project"). */
bool isProjectFile (const CatalogProduct&);

/** The items of a card's "..." menu, in order. installed and cardBusy describe the
    last card with the product's id; previewMode is the "--preview" option. */
std::vector<ProductMenuItem> productMenuItems (
    const CatalogProduct& product, const InstalledState& installed, bool cardBusy, bool previewMode);

/** The action behind a menu result; none for 0 (dismissed) and unknown ids. */
ProductMenuAction productMenuAction (int result, bool projectFile);

/** True only for an http or https address with a host and without blanks, quotes or
    control characters. Catalogue addresses are opened only when this holds, so an
    entry can never start a program or open a local or network-share path. */
bool isWebAddress (const juce::String& address);

/** What a web product opens: its openUrl, else its page; empty when that is not a
    web address. */
juce::String webProductAddress (const CatalogProduct&);

/** Opens webProductAddress in the user's browser; false when there is none. */
bool openWebProduct (const CatalogProduct&);

/** The card's status sentence when starting the product failed. */
juce::String startFailureText (const CatalogProduct&);

/** Starts a program (no arguments) or opens a document in the program the system
    associates with its type. False when the path is not a complete absolute path,
    the file is missing or the start failed. */
bool startLaunchFile (const juce::String& launchPath, bool isDocument);

/** Shows the file in the file manager (selected where it can); false for an empty
    or relative path. */
bool revealInFileManager (const juce::String& path);

/** The six-line diagnostics text for the clipboard (no line feed at the end).
    It holds versions and counts only: no paths, names of the user or tokens. */
juce::String productDiagnosticsText (const CatalogProduct& product, const InstalledState& installed,
    const juce::String& systemName = juce::SystemStats::getOperatingSystemName());
} // namespace t0rv4
