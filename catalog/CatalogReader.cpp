/*
 * Turns a catalogue JSON text into a Catalog: the top level must be an object with a format below
 * 2, the hub fields come from "hub", and the lists come from a "data" object when there is one,
 * else from the top level. Entries are appended in a fixed order: "products", then the older
 * "plugins" and "tools" lists, then "themes", then "projects", each with its own defaults and
 * checks. Element wraps a JSON value so that keys of non-objects read as empty. Keys and Words are
 * built once on first use, so every reader shares the same Identifier and String objects.
 */
#include "catalog/CatalogReader.h"

#include "BuildConfig.h"
#include "platform/Json.h"

#include <cmath>
#include <set>

namespace t0rv4
{
namespace
{
// The catalogue's keys, made once: building an Identifier goes through the global string pool.
struct Keys
{
    const juce::Identifier format { "format" }, hub { "hub" }, data { "data" }, products { "products" },
        plugins { "plugins" }, tools { "tools" }, themes { "themes" }, projects { "projects" }, version { "version" },
        page { "page" }, files { "files" }, name { "name" }, url { "url" }, sha256 { "sha256" }, id { "id" },
        description { "description" }, artworkUrl { "artworkUrl" }, latestVersion { "latestVersion" }, date { "date" },
        buildNumber { "buildNumber" }, notes { "notes" }, downloads { "downloads" }, category { "category" },
        kind { "kind" }, subtitle { "subtitle" }, requiredUpdate { "requiredUpdate" }, tags { "tags" },
        releases { "releases" }, platforms { "platforms" }, formats { "formats" }, was { "was" }, image { "image" },
        open { "open" }, fileUrl { "fileUrl" }, file { "file" }, family { "family" }, mood { "mood" },
        author { "author" }, downloadUrl { "downloadUrl" };
};

const Keys& keys ()
{
    // A function-local static is built on the first call, and that first build is thread-safe in
    // C++.
    static const Keys instance;
    return instance;
}

const juce::String& serverAddress ()
{
    static const juce::String address (build::serverUrl);
    return address;
}

// Words the reader stores again and again, made once: a String made from a literal allocates.
struct Words
{
    // detailsPage is built from the server address, so words () needs serverAddress () to be
    // usable when it is first called.
    const juce::String plugin { "plugin" }, app { "app" }, synth { "synth" }, theme { "theme" }, project { "project" },
        daw { "daw" }, application { "application" }, linux { "linux" }, mac { "mac" }, windows { "windows" },
        zip { ".zip" }, qmv { "qmv://" }, detailsPage { serverAddress () + "/details.php?pro_id=" };
};

const Words& words ()
{
    static const Words instance;
    return instance;
}

// One allocation for the whole text instead of one per "+".
template <typename... Parts> juce::String joined (const Parts&... parts)
{
    juce::String text;
    // StringRef::length counts characters, and UTF-8 needs at most 4 bytes each; e.g. "fx", "-",
    // "1.0", ".zip" gives (2+1+3+4)*4 = 40 bytes, so no appending reallocates.
    text.preallocateBytes ((juce::StringRef (parts).length () + ...) * 4);
    ((text += parts), ...);
    return text;
}

// Lower case, sharing the text when it already is.
juce::String lowerCased (const juce::String& text)
{
    // Returns at the first character that lower-casing would change; a text with none is returned
    // as the same juce::String, whose data is shared rather than copied.
    for (auto p = text.getCharPointer (); !p.isEmpty (); ++p)
        if (juce::CharacterFunctions::toLowerCase (*p) != *p)
            return text.toLowerCase ();
    return text;
}

// A JSON string unchanged, a number in its decimal form, anything else empty.
juce::String textOf (const juce::var& value)
{
    // Booleans, arrays, objects and void read as empty, so a wrong type never turns into a text
    // such as "true".
    if (value.isString () || value.isInt () || value.isInt64 () || value.isDouble ())
        return value.toString ();
    return {};
}

// Accepts an optional sign, digits and an optional fraction, with at least one digit in total:
// "12", "-3.5" and ".5" pass, while "", ".", "1e3" and "1 2" fail.
bool looksLikeNumber (const juce::String& text)
{
    auto p = text.getCharPointer ();
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        ++digits;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            ++digits;
    return digits > 0 && p.isEmpty ();
}

int clampToInt (double value)
{
    // Clamping first keeps the cast in range: 3e9 becomes 2147483647 and -3e9 becomes -2147483648.
    return (int)juce::jlimit (-2147483648.0, 2147483647.0, value);
}

// A JSON number (fraction dropped) or a text holding one; otherwise the fallback.
int integerOf (const juce::var& value, int fallback)
{
    // Fractions are cut toward zero, so 2.9 gives 2 and the text " -2.7 " gives -2 after trimming;
    // "abc", true or an array give the fallback.
    if (value.isInt ())
        return (int)value;
    if (value.isInt64 () || value.isDouble ())
        return clampToInt (std::trunc ((double)value));
    if (value.isString ())
    {
        const auto text = value.toString ().trim ();
        if (looksLikeNumber (text))
            return clampToInt (std::trunc (text.getDoubleValue ()));
    }
    return fallback;
}

bool flagOf (const juce::var& value)
{
    // Only a JSON true counts; the text "true" or the number 1 read as false.
    return value.isBool () && (bool)value;
}

juce::StringArray listOf (const juce::var& value)
{
    juce::StringArray list;
    // Elements that are not text or numbers become empty strings in place, so the list keeps one
    // entry per element.
    if (auto* array = value.getArray ())
    {
        list.ensureStorageAllocated (array->size ());
        for (auto& element : *array)
            list.add (textOf (element));
    }
    return list;
}

juce::String withoutLeadingVs (const juce::String& text)
{
    int start = 0;
    // Every leading "v" or "V" is dropped, e.g. "vV1.2" gives "1.2"; reading at the end gives 0,
    // which stops the loop, so "vv" gives an empty text.
    while (text[start] == 'v' || text[start] == 'V')
        ++start;
    return start == 0 ? text : text.substring (start);
}

// Reads a key of an object element; elements that are not objects read as empty.
struct Element
{
    // Holds a raw pointer into the value, so an Element is usable only while the var it was made
    // from lives.
    explicit Element (const juce::var& value)
        : object (value.getDynamicObject ())
    {
    }

    bool has (const juce::Identifier& key) const { return object != nullptr && object->hasProperty (key); }
    const juce::var& operator[] (const juce::Identifier& key) const
    {
        // A static void var lets a missing key or a non-object be returned by reference like a
        // real property.
        static const juce::var none;
        return object != nullptr ? object->getProperties ()[key] : none;
    }
    juce::String text (const juce::Identifier& key) const { return textOf ((*this)[key]); }
    juce::String textOr (const juce::Identifier& key, const juce::String& fallback) const
    {
        // The fallback is used only when the key is absent: a key holding null or an object gives
        // an empty text, not the fallback.
        return has (key) ? text (key) : fallback;
    }

    juce::DynamicObject* object;
};

// Must run after latestVersion, date and notes are set, because a product with no usable
// "releases" array gets one release built from those three fields.
void readReleases (CatalogProduct& product, const Element& element)
{
    if (auto* array = element[keys ().releases].getArray ())
    {
        product.releases.reserve ((size_t)array->size ());
        for (auto& entry : *array)
        {
            const Element release (entry);
            product.releases.push_back ({ withoutLeadingVs (release.text (keys ().version)),
                release.text (keys ().date), release.text (keys ().notes) });
        }
    }
    if (product.releases.empty () && product.latestVersion.isNotEmpty ())
        product.releases.push_back ({ product.latestVersion, product.date, product.notes });
}

// The same entry under "linux", "mac" and "windows", appended in key order.
void addToEveryPlatform (std::map<juce::String, PlatformDownload>& downloads, const PlatformDownload& entry)
{
    // The hint at the end matches the ascending key order, and emplace leaves an already present
    // key untouched.
    for (auto* platform : { &words ().linux, &words ().mac, &words ().windows })
        downloads.emplace_hint (downloads.end (), *platform, entry);
}

void readProductDownloads (CatalogProduct& product, const Element& element)
{
    const PlatformDownload entry { joined (product.id, "-", product.latestVersion, words ().zip),
        joined (words ().qmv, product.id), {} };
    auto& downloads = product.platformDownloads;

    // A "platforms" array decides on its own: each element's text becomes a key, even an empty
    // one, and "formats" is not looked at.
    if (auto* platforms = element[keys ().platforms].getArray ())
    {
        for (auto& platform : *platforms)
            downloads[textOf (platform)] = entry;
        return;
    }

    const auto& formats = element[keys ().formats];
    // Without "platforms" or a non-empty "formats" array the product gets no downloads.
    if (!formats.isArray () || formats.getArray ()->isEmpty ())
        return;

    auto has = [&formats] (const char* word) { return arrayContainsIgnoreCase (formats, word); };
    // Relies on readProduct having already lower-cased and defaulted kind, so a category of "daw"
    // with no kind reaches here as "app".
    if (has ("vst3") || has ("clap") || has ("studio") || product.kind == "app" || product.kind == "daw")
    {
        addToEveryPlatform (downloads, entry);
        return;
    }
    // Not exclusive: a product listing both "au" and "lv2" gets "mac" and "linux", and only the
    // branch above ever sets "windows".
    if (has ("au") || has ("aax"))
        downloads["mac"] = entry;
    if (has ("lv2"))
        downloads["linux"] = entry;
}

CatalogProduct readProduct (const Element& element)
{
    const auto& k = keys ();
    CatalogProduct product;
    product.id = element.text (k.id);
    product.name = element.textOr (k.name, product.id);
    product.description = element.text (k.description);
    product.artworkUrl = element.text (k.artworkUrl);
    product.latestVersion = withoutLeadingVs (element.text (k.latestVersion));
    product.date = element.text (k.date);
    product.buildNumber = element.text (k.buildNumber);
    product.notes = element.text (k.notes);
    // A "page" key that is present but empty keeps the empty page; only an absent key gets the
    // details page.
    product.page = element.has (k.page) ? element.text (k.page) : defaultProductPage (product.id);
    product.downloadCount = integerOf (element[k.downloads], 0);
    product.category = lowerCased (element.textOr (k.category, words ().plugin));
    product.kind = lowerCased (element.text (k.kind));
    // kind falls back on category: category "daw" or "application" gives "app", anything else,
    // including the default "plugin", gives "plugin".
    if (product.kind.isEmpty ())
        product.kind = (product.category == words ().daw || product.category == words ().application) ? words ().app
                                                                                                      : words ().plugin;
    product.subtitle = element.text (k.subtitle);
    product.requiredUpdate = flagOf (element[k.requiredUpdate]);
    product.tags = listOf (element[k.tags]);
    readReleases (product, element);
    // Runs last because it reads id, latestVersion and kind set above.
    readProductDownloads (product, element);
    return product;
}

// A description wins outright; otherwise family, mood and author are joined with separators, with
// a fixed author when the entry names none.
juce::String themeNotes (const Element& element)
{
    const auto& k = keys ();
    const auto description = element.text (k.description);
    if (description.isNotEmpty ())
        return description;
    auto author = element.text (k.author);
    if (author.isEmpty ())
        author = "Tessaly Music Group";
    return element.text (k.family) + juce::String::fromUTF8 (" \xc2\xb7 ") + element.text (k.mood)
        + juce::String::fromUTF8 (" \xc2\xb7 by ") + author;
}

// The last path segment of an address, without its fragment and query.
juce::String fileNameOfAddress (const juce::String& address)
{
    // Fragment and query are cut before the last "/" is looked for, so "dir/b.zip?x=1#top" gives
    // "b.zip".
    const auto path = address.upToFirstOccurrenceOf ("#", false, false).upToFirstOccurrenceOf ("?", false, false);
    return path.fromLastOccurrenceOf ("/", false, false);
}

void readThemes (Catalog& catalog, const juce::var& themes)
{
    auto* array = themes.getArray ();
    if (array == nullptr)
        return;

    const auto& k = keys ();
    for (auto& entry : *array)
    {
        const Element element (entry);
        CatalogProduct theme;
        theme.kind = words ().theme;
        theme.category = words ().theme;
        theme.id = element.text (k.id);
        theme.name = element.textOr (k.name, theme.id);
        theme.latestVersion = withoutLeadingVs (element.text (k.version));
        theme.page = element.textOr (k.page, serverAddress () + "/themes");

        auto address = element.has (k.fileUrl) ? element.text (k.fileUrl) : element.text (k.file);
        if (address.isNotEmpty () && !address.startsWithIgnoreCase ("https://"))
            address = serverAddress () + "/themes/" + address;
        const auto checksum = element.text (k.sha256).trim ().toLowerCase ();

        // Entries lacking an id, a version, an address or a 64-character checksum are skipped
        // silently rather than failing the catalogue.
        if (theme.id.isEmpty () || theme.latestVersion.isEmpty () || address.isEmpty () || checksum.length () != 64)
            continue;

        theme.notes = themeNotes (element);
        addToEveryPlatform (theme.platformDownloads, { fileNameOfAddress (address), address, checksum });
        catalog.products.push_back (std::move (theme));
    }
}

bool isLowerHex (const juce::String& text, int length)
{
    return text.length () == length && text.containsOnly ("0123456789abcdef");
}

// "https://", or plain http to the loopback host by name (any port).
bool isAllowedProjectAddress (const juce::String& address)
{
    if (address.startsWith ("https://"))
        return true;
    const juce::String loopback ("http://localhost");
    if (!address.startsWith (loopback))
        return false;
    auto rest = address.substring (loopback.length ());
    if (rest.startsWithChar (':'))
    {
        const auto port = rest.substring (1).upToFirstOccurrenceOf ("/", false, false);
        if (port.isEmpty () || !port.containsOnly ("0123456789"))
            return false;
        rest = rest.substring (1 + port.length ());
    }
    return rest.startsWithChar ('/');
}

juce::String projectFileName (const juce::String& name, const juce::String& id)
{
    // Characters that cannot stand in a file name are removed, the name is cut to 80 characters
    // and trimmed; e.g. "My: Song" with id "0123456789abcdef" gives "My Song
    // [0123456789abcdef].zdp".
    return name.removeCharacters ("\"#@,;:<>*^|?\\/").substring (0, 80).trim () + " [" + id + "].zdp";
}

void readProjects (Catalog& catalog, const juce::var& projects)
{
    auto* array = projects.getArray ();
    if (array == nullptr)
        return;

    // Upper-case ids of everything read so far that could equal "project-" + id: the same
    // test as findProduct, without a scan per entry.
    std::set<juce::String> takenIds;
    for (auto& product : catalog.products)
        if (product.id.startsWithIgnoreCase ("project-"))
            takenIds.insert (product.id.toUpperCase ());

    const auto& k = keys ();
    for (auto& entry : *array)
    {
        const Element element (entry);
        const auto id = element.text (k.id);
        const auto checksum = element.text (k.sha256);
        const auto address = element.text (k.downloadUrl);
        const auto name = element.text (k.name);

        // The address must end in a path built from the entry's own id and checksum, so an entry
        // cannot point at another project's file; a blank name also skips the entry.
        if (!isLowerHex (id, 16) || !isLowerHex (checksum, 64) || !isAllowedProjectAddress (address)
            || !address.endsWith ("/api/v1/index.php/projects/" + id + "/" + checksum + ".zdp")
            || name.trim ().isEmpty ())
            continue;

        CatalogProduct project;
        project.id = "project-" + id;
        // A failed insert means the id was taken by an earlier product or an earlier entry of this
        // list, so only the first one is kept.
        if (!takenIds.insert (project.id.toUpperCase ()).second)
            continue;

        project.name = name;
        project.description = element.text (k.description);
        project.date = element.text (k.date);
        project.kind = words ().project;
        project.category = words ().project;
        project.tags = { ".ZDP", "TESSALY STUDIO" };
        addToEveryPlatform (project.platformDownloads, { projectFileName (name, id), address, checksum });
        catalog.products.push_back (std::move (project));
    }
}
} // namespace

juce::String defaultProductPage (const juce::String& productId)
{
    // Ids made only of letters, digits and "_-.~" are used as they are; any other id is escaped
    // before it is appended.
    const auto plain = productId.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.~");
    return joined (words ().detailsPage, plain ? productId : juce::URL::addEscapeChars (productId, true));
}

PlatformDownload parsePlatformDownload (const juce::var& download)
{
    const Element element (download);
    // Name and address are kept as given; only the checksum is normalised, so a checksum in
    // capitals still compares equal later.
    return { element.text (keys ().name), element.text (keys ().url),
        element.text (keys ().sha256).trim ().toLowerCase () };
}

std::map<juce::String, PlatformDownload> parsePlatformDownloads (const juce::var& files)
{
    std::map<juce::String, PlatformDownload> downloads;
    if (auto* object = files.getDynamicObject ())
    {
        for (auto& property : object->getProperties ())
        {
            auto download = parsePlatformDownload (property.value);
            // Entries without an address are left out, so a key whose object lacks "url" yields no
            // map entry at all.
            if (download.url.isNotEmpty ())
                downloads[property.name.toString ()] = std::move (download);
        }
    }
    return downloads;
}

bool arrayContainsIgnoreCase (const juce::var& array, const juce::String& word)
{
    if (auto* elements = array.getArray ())
        for (auto& element : *elements)
            if (textOf (element).equalsIgnoreCase (word))
                return true;
    return false;
}

// Unlike readProduct, entries without an id are skipped, "image" supplies the artwork, kind is
// kept in its given case, the page is not defaulted and downloads come from the "files" object.
void parseLegacyItems (Catalog& catalog, const juce::var& items, const juce::String& defaultKind)
{
    auto* array = items.getArray ();
    if (array == nullptr)
        return;

    const auto& k = keys ();
    for (auto& entry : *array)
    {
        const Element element (entry);
        CatalogProduct product;
        product.id = element.text (k.id);
        if (product.id.isEmpty ())
            continue;

        product.name = element.textOr (k.name, product.id);
        product.formerIds = listOf (element[k.was]);
        product.description = element.text (k.description);
        product.artworkUrl = element.text (k.image);
        product.latestVersion = withoutLeadingVs (element.text (k.version));
        product.date = element.text (k.date);
        product.notes = element.text (k.notes);
        product.page = element.text (k.page);
        product.downloadCount = integerOf (element[k.downloads], 0);
        product.kind = element.textOr (k.kind, defaultKind);
        product.category = lowerCased (element.textOr (k.category, words ().synth));
        product.subtitle = element.text (k.subtitle);
        product.openUrl = element.text (k.open);
        product.tags = listOf (element[k.tags]);
        product.platformDownloads = parsePlatformDownloads (element[k.files]);
        readReleases (product, element);
        catalog.products.push_back (std::move (product));
    }
}

juce::String unreadableCatalogue (const juce::String& reason)
{
    return "The plugin list could not be read (" + reason + ").";
}

bool Catalog::parse (const juce::String& text, Catalog& out, juce::String& error)
{
    juce::var json;
    const auto result = json::parse (text, json);
    // A top level that parses but is not an object is refused with the reason "not a list"; out is
    // untouched on this path.
    if (result.failed () || json.getDynamicObject () == nullptr)
    {
        error = unreadableCatalogue (result.failed () ? result.getErrorMessage () : juce::String ("not a list"));
        return false;
    }

    const auto& k = keys ();
    const Element top (json);
    // A missing or unreadable "format" counts as 1; any format of 2 or more, including the text
    // "2", is refused before out is changed.
    if (integerOf (top[k.format], 1) >= 2)
    {
        error = "This product list needs a newer Tessaly Quillon. Get the latest app from the website.";
        return false;
    }

    // From here on out is modified, which is why the empty-list failure below leaves the hub
    // fields set.
    const Element hub (top[k.hub]);
    out.hubVersion = hub.text (k.version);
    out.hubPage = hub.text (k.page);
    const auto hubFiles = parsePlatformDownloads (hub[k.files]);
    // Only the download under the platform key is kept for the hub; other platforms' entries are
    // dropped.
    const auto ownDownload = hubFiles.find (platformKey);
    out.hubDownload = ownDownload != hubFiles.end () ? ownDownload->second : PlatformDownload {};

    out.products.clear ();

    const Element source (top[k.data].getDynamicObject () != nullptr ? top[k.data] : json);
    const auto& products = source[k.products];
    // One reservation for the sum of all list sizes; skipped entries make it an upper bound, never
    // too small.
    size_t entries = 0;
    for (auto* list : { &products, &source[k.plugins], &source[k.tools], &source[k.themes], &source[k.projects] })
        if (auto* array = list->getArray ())
            entries += (size_t)array->size ();
    out.products.reserve (entries);

    if (auto* array = products.getArray ())
    {
        for (auto& entry : *array)
        {
            const Element element (entry);
            // Products without an id are dropped here, before readProduct builds anything.
            if (element.text (k.id).isNotEmpty ())
                out.products.push_back (readProduct (element));
        }
    }

    parseLegacyItems (out, source[k.plugins], words ().plugin);
    parseLegacyItems (out, source[k.tools], words ().app);
    readThemes (out, source[k.themes]);
    // Projects are read last so that their id check sees every product, plugin, tool and theme
    // already added.
    readProjects (out, source[k.projects]);

    // Fails only when nothing was read and neither "products" nor "projects" is an array:
    // {"products": []} succeeds with no products, while {} fails.
    if (out.products.empty () && !products.isArray () && !source[k.projects].isArray ())
    {
        error = "The plugin list is empty.";
        return false;
    }
    return true;
}
} // namespace t0rv4
