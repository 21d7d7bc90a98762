/*
 * Turns a catalogue product and its installed state into what a product card shows: a RowState,
 * the main and start buttons, the status line and its colour, a placeholder picture, and pixel
 * rectangles for the card's parts. rowStateOf is the hub: updateRequiredFor, mainActionEnabledFor,
 * cardButtonsFor and cardStatusFor all classify through it, and idleMainCaption picks a caption
 * from the state it is handed. The functions keep no state of their own, so the same inputs give
 * the same card. The layout functions inset the card by 12 pixels on each side and clamp most
 * sizes at zero, so a tiny card gets empty rectangles rather than negative ones.
 */
#include "ui/Look.h"
#include "ui/PluginRow.h"

// The card's captions, states and geometry as plain functions; the component and
// its painting only apply them.
namespace t0rv4
{
namespace
{
namespace text
{
const juce::String stopTooltip { "Click to stop this operation" };
const juce::String uninstalling { "UNINSTALLING..." };
const juce::String loading { "LOADING..." };
const juce::String reinstalling { "REINSTALLING..." };
const juce::String installing { "INSTALLING..." };
const juce::String openInStudio { "OPEN IN TESSALY STUDIO" };
const juce::String download { "DOWNLOAD" };
const juce::String open { "OPEN" };
const juce::String install { "INSTALL" };
const juce::String updateRequired { "UPDATE REQUIRED" };
const juce::String update { "UPDATE" };
const juce::String installed { "INSTALLED" };
const juce::String start { "START" };
const juce::String reinstall { "REINSTALL" };

const juce::String notInstalled { "NOT INSTALLED" };
const juce::String installedVersion { "INSTALLED  v" };
const juce::String requiredUpdateVersion { "REQUIRED UPDATE  v" };
const juce::String updateVersion { "UPDATE  v" };
const juce::String versionArrow { "  >  v" };
const juce::String versionUnknown { "INSTALLED  (version unknown)" };
const juce::String runsInBrowser { "RUNS IN YOUR BROWSER" };
const juce::String downloaded { "DOWNLOADED" };
const juce::String availableToDownload { "AVAILABLE TO DOWNLOAD" };
const juce::String buildSuffix { "  |  BUILD:" };

// The maker's brand word starts with this letter; project files show it.
const juce::String brandInitial { "T" };
} // namespace text

// An exact, case-sensitive comparison of the catalogue kind string.
bool isKind (const CatalogProduct& product, const char* kind)
{
    return product.kind == kind;
}

// "Installed" here means at least one recorded path, whatever the version or launch entry say.
bool somethingInstalled (const InstalledState& installed)
{
    return !installed.paths.isEmpty ();
}

// Needs a launch entry and no running operation; idleMainCaption passes busy as false because it
// is only used when idle.
bool isLaunchable (const InstalledState& installed, bool busy)
{
    return installed.launch.isNotEmpty () && !busy;
}

// Project products are handled before the state switch, so they never show INSTALL or UPDATE.
// UpToDate breaks out of the switch: themes read INSTALLED, other kinds START when launchable and
// REINSTALL otherwise.
juce::String idleMainCaption (const CatalogProduct& product, const InstalledState& installed, RowState state)
{
    const auto launchable = isLaunchable (installed, false);

    if (isKind (product, "project"))
        return launchable ? text::openInStudio : text::download;

    switch (state)
    {
    case RowState::WebProduct:
        return text::open;
    case RowState::NotForPlatform:
        return "NOT FOR " + platformDisplayName ().toUpperCase () + " YET";
    case RowState::Installable:
        return text::install;
    case RowState::UpdateAvailable:
    case RowState::InstalledVersionUnknown:
        // Both update states share one caption; it reads UPDATE REQUIRED only when
        // updateRequiredFor agrees.
        return updateRequiredFor (product, installed) ? text::updateRequired : text::update;
    case RowState::UpToDate:
        break;
    }

    if (isKind (product, "theme"))
        return text::installed;
    return launchable ? text::start : text::reinstall;
}
} // namespace

// Any key other than "windows" or "mac", including an empty one, reads as Linux.
juce::String platformDisplayName (const juce::String& key)
{
    if (key == "windows")
        return "Windows";
    if (key == "mac")
        return "Mac";
    return "Linux";
}

// True when the catalogue lists a non-empty download address under platformKey.
bool productHasWindowsBuild (const CatalogProduct& product)
{
    return product.downloadFor (platformKey).url.isNotEmpty ();
}

// Order matters: a web product is WebProduct even if files are recorded, an installed project is
// UpToDate without a version check, and otherwise availability decides. An installed product with
// an empty version on either side is InstalledVersionUnknown; a compareVersions result other than
// 1 keeps it UpToDate.
RowState rowStateOf (const CatalogProduct& product, const InstalledState& installed)
{
    if (isKind (product, "web"))
        return RowState::WebProduct;

    if (somethingInstalled (installed))
    {
        if (isKind (product, "project"))
            return RowState::UpToDate;

        if (installed.version.isNotEmpty () && product.latestVersion.isNotEmpty ())
            return compareVersions (product.latestVersion, installed.version) == 1 ? RowState::UpdateAvailable
                                                                                   : RowState::UpToDate;
        return RowState::InstalledVersionUnknown;
    }

    return productHasWindowsBuild (product) ? RowState::Installable : RowState::NotForPlatform;
}

// Requires the catalogue flag, installed files, a download for this platform and a latest version,
// then only the two update states count. Installed projects classify as UpToDate and web products
// as WebProduct, so neither is ever a required update.
bool updateRequiredFor (const CatalogProduct& product, const InstalledState& installed)
{
    if (!product.requiredUpdate || !somethingInstalled (installed) || !productHasWindowsBuild (product)
        || product.latestVersion.isEmpty ())
        return false;

    const auto state = rowStateOf (product, installed);
    return state == RowState::UpdateAvailable || state == RowState::InstalledVersionUnknown;
}

// Web products are always enabled; other kinds need a platform download, and an up-to-date theme
// is disabled because its caption only says INSTALLED.
bool mainActionEnabledFor (const CatalogProduct& product, const InstalledState& installed)
{
    if (isKind (product, "web"))
        return true;

    return productHasWindowsBuild (product)
        && !(isKind (product, "theme") && rowStateOf (product, installed) == RowState::UpToDate);
}

// Keyword match on the trimmed, lowercased step text, with removal checked first: "Removing
// download" gives UNINSTALLING, "Downloading package" gives LOADING, and any other text gives
// INSTALLING, or REINSTALLING when files were already present.
juce::String busyCaptionFor (const juce::String& operationText, bool installedBefore)
{
    const auto step = operationText.trim ().toLowerCase ();

    if (step.contains ("uninstall") || step.contains ("remov"))
        return text::uninstalling;
    if (step.contains ("download") || step.contains ("check") || step.contains ("wait") || step.contains ("load"))
        return text::loading;
    return installedBefore ? text::reinstalling : text::installing;
}

CardButtons cardButtonsFor (
    const CatalogProduct& product, const InstalledState& installed, bool busy, const juce::String& operationText)
{
    const auto state = rowStateOf (product, installed);
    const auto launchable = isLaunchable (installed, busy);

    CardButtons buttons;
    // While busy the main button stays enabled so the click that stops the operation, as its
    // tooltip says, can land.
    buttons.mainEnabled = busy || mainActionEnabledFor (product, installed);
    buttons.mainKind = (busy || state == RowState::NotForPlatform) ? "ghost" : "solid";
    // The start button appears only when the main button says something else; for UpToDate the
    // main caption is already START, and during a required update starting is not offered.
    buttons.startVisible = launchable && state != RowState::UpToDate && !updateRequiredFor (product, installed);

    if (busy)
    {
        buttons.mainCaption = busyCaptionFor (operationText, somethingInstalled (installed));
        buttons.mainTooltip = text::stopTooltip;
    }
    else
    {
        buttons.mainCaption = idleMainCaption (product, installed, state);
    }

    // An installed product that cannot be started only offers a reinstall: keep it quiet.
    if (state == RowState::UpToDate && !busy && !launchable)
        buttons.mainKind = "ghost";

    // The "..." menu is locked for the whole operation.
    buttons.moreEnabled = !busy;
    return buttons;
}

// Text and colour come from the state first; kind-specific rules below may then replace or extend
// the text.
CardStatus cardStatusFor (const CatalogProduct& product, const InstalledState& installed)
{
    const auto state = rowStateOf (product, installed);
    CardStatus status;

    switch (state)
    {
    case RowState::NotForPlatform:
        status = { "NO " + platformDisplayName ().toUpperCase () + " VERSION YET", palette::muted };
        break;
    case RowState::Installable:
        status = { text::notInstalled, palette::muted };
        break;
    case RowState::UpToDate:
        // The version is appended as stored, so an empty version leaves "INSTALLED  v".
        status = { text::installedVersion + installed.version, palette::green };
        break;
    case RowState::UpdateAvailable:
    {
        const auto required = updateRequiredFor (product, installed);
        // With installed 1.0 and latest 1.2 this reads "UPDATE  v1.0  >  v1.2" in amber, or
        // "REQUIRED UPDATE  v1.0  >  v1.2" in red.
        status = { (required ? text::requiredUpdateVersion : text::updateVersion) + installed.version
                + text::versionArrow + product.latestVersion,
            required ? palette::red : palette::amber };
        break;
    }
    case RowState::InstalledVersionUnknown:
        status = { text::versionUnknown, palette::green };
        break;
    case RowState::WebProduct:
        status = { text::runsInBrowser, palette::gold };
        break;
    }

    // A project replaces the text but keeps the state's colour; apps and DAWs with a build number
    // gain, for example, "  |  BUILD:42".
    if (isKind (product, "project"))
        status.text = somethingInstalled (installed) ? text::downloaded : text::availableToDownload;
    else if ((isKind (product, "app") || isKind (product, "daw")) && product.buildNumber.isNotEmpty ())
        status.text += text::buildSuffix + product.buildNumber;

    status.filledDot = somethingInstalled (installed) || state == RowState::WebProduct;
    return status;
}

CardLayout cardLayoutFor (int w, int h, bool startVisible)
{
    using std::max;
    using std::min;

    const auto iW = max (0, w - 24);
    const auto iH = max (0, h - 24);

    CardLayout layout;
    // The image takes the smaller of h - 170 and 45% of the width, each at least 100, capped by
    // the inner height. For a 300 x 400 card: iW 276, iH 376, imageH min(376, min(230, 135)) =
    // 135.
    const auto imageH = min (iH, min (max (100, h - 170), max (100, 9 * w / 20)));
    layout.imageArea = { 12, 12, iW, imageH };

    const auto gap = min (10, iH - imageH);
    // 44 pixels are reserved below the text for the button row; continuing the example the text
    // area starts at y 157 and is 376 - 135 - 10 - 44 = 187 high.
    layout.textArea = { 12, 12 + imageH + gap, iW, max (0, iH - imageH - gap - 44) };

    // The more button is anchored to the inner width; for iW 276 it spans x 250 to 280, near the
    // image's top-right corner.
    layout.moreButton = { iW - 26, 20, 30, 28 };

    // The button row sits on the bottom inset edge: for iH 376 it is 36 high at y 352.
    const auto rowH = min (36, iH);
    const auto rowY = 12 + iH - rowH;

    if (startVisible)
    {
        // 64 % of iW to the nearest integer; 64 * iW never ends in 50, so no ties.
        const auto mainW = min (iW, (iW * 64 + 50) / 100);
        // The gap shrinks to fit; with iW 276 the main button is 177 wide and the start button
        // starts at 197 and is 91 wide.
        const auto g = min (8, iW - mainW);
        layout.mainButton = { 12, rowY, mainW, rowH };
        layout.startButton = { 12 + mainW + g, rowY, iW - mainW - g, rowH };
    }
    else
    {
        layout.mainButton = { 12, rowY, iW, rowH };
    }

    return layout;
}

CardPlaceholder cardPlaceholderFor (const CatalogProduct& product)
{
    // Everything below derives from the id's hash, so a product gets the same placeholder on every
    // run.
    const auto hash = product.id.hashCode64 ();

    CardPlaceholder placeholder;
    placeholder.accent = (hash & 1) != 0 ? palette::violet : palette::gold;

    // The seed is the hash's low 32 bits, sign-extended back to 64.
    juce::Random random ((juce::int64) (juce::int32)hash);
    for (auto& half : placeholder.barHalves)
        half = random.nextInt (30) + 5;

    if (isKind (product, "project"))
        placeholder.letter = text::brandInitial;
    else if (product.name.isNotEmpty ())
        placeholder.letter = juce::String::charToString (product.name[0]).toUpperCase ();

    return placeholder;
}

CardBottomZone cardBottomZoneFor (int w, int h, double progress, juce::uint32 millisecondCounter)
{
    using std::max;
    using std::min;

    const auto iW = max (0, w - 24);
    const auto iH = max (0, h - 24);
    // The zone sits directly above the button row; for a 300 x 400 card b is 36, z is 28 and zy is
    // 324.
    const auto b = min (36, iH);
    const auto z = min (28, iH - b);
    const auto zy = 12 + iH - b - z;

    CardBottomZone bottom;
    bottom.zone = { 12, zy, iW, z };

    const auto barH = min (3, z);
    bottom.track = { 12, zy, iW, barH };

    if (progress >= 0.0)
    {
        // Known progress fills proportionally, with values above 1 capped at a full bar.
        bottom.fill = { 12, zy, max (0, (int)(iW * min (1.0, progress))), barH };
    }
    else
    {
        // Unknown progress sweeps a quarter-width block across the track every 1400 ms; its left
        // edge stops at 75% so it never passes the track's end. At counter 700 it starts at 12 +
        // 103.
        const auto p = (double)(millisecondCounter % 1400) / 1400.0;
        bottom.fill = { 12 + (int)(0.75 * iW * p), zy, max (0, iW / 4), barH };
    }

    auto rest = z - barH;
    const auto gap = min (3, rest);
    rest -= gap;
    // The label follows a 3-pixel gap under the bar; in the example it is 18 high at y 330.
    bottom.label = { 12, zy + barH + gap, iW, min (18, rest) };
    return bottom;
}

// A negative progress means unknown and gives no text; 0.456 gives "46%".
juce::String progressPercentText (double progress)
{
    if (progress < 0.0)
        return {};
    return juce::String (juce::roundToInt (progress * 100.0)) + "%";
}
} // namespace t0rv4
