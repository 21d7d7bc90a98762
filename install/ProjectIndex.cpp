/*
 * Maintains the index local-projects.json, an object whose "projects" array lists the project
 * files added to the projects folder, and turns those entries into catalogue products.
 * readProjectIndex returns the entries exactly as stored, and isRecordedContent searches them for
 * a checksum. makeLocalProject and appendToProjectIndex record a file by rewriting the whole index
 * with the old entries followed by the new one. mergeProjectIndex checks every stored field again
 * before adding a product, because the file is read just as it is.
 */
#include "install/ProjectIndex.h"

#include "install/ProjectFiles.h"
#include "platform/JsonFile.h"

namespace t0rv4
{
namespace
{
const juce::String productIdPrefix ("local-project-");
const juce::String projectKind ("project");
} // namespace

juce::var LocalProject::toVar () const
{
    auto* entry = new juce::DynamicObject ();
    entry->setProperty ("id", id);
    entry->setProperty ("name", name);
    entry->setProperty ("filename", filename);
    entry->setProperty ("sha256", sha256);
    entry->setProperty ("date", date);
    return juce::var (entry);
}

juce::File projectIndexFile (const juce::File& dataFolder)
{
    return dataFolder.getChildFile ("local-projects.json");
}

juce::Array<juce::var> readProjectIndex (const juce::File& indexFile)
{
    // A missing file, missing key or non-array value all yield an empty list.
    const auto projects = readJsonObject (indexFile).getProperty ("projects", {});
    if (const auto* list = projects.getArray ())
        return *list;
    return {};
}

bool isRecordedContent (const juce::Array<juce::var>& entries, const juce::String& sha256)
{
    for (auto& entry : entries)
        if (entry.getProperty ("sha256", {}).toString ().equalsIgnoreCase (sha256))
            return true;
    return false;
}

LocalProject makeLocalProject (const juce::File& file, const juce::String& sha256, const juce::Time& now)
{
    LocalProject project;
    // The id is the first 16 characters of a random Uuid's text; mergeProjectIndex later accepts
    // only 16 lower-case hexadecimal digits.
    project.id = juce::Uuid ().toString ().substring (0, 16);
    project.name = file.getFileNameWithoutExtension ();
    project.filename = file.getFileName ();
    project.sha256 = sha256.toLowerCase ();
    project.date = now.toISO8601 (true);
    return project;
}

bool appendToProjectIndex (const juce::File& indexFile, juce::Array<juce::var> entries, const LocalProject& project)
{
    // The entries are passed by value, so adding the new one leaves the caller's array unchanged.
    entries.add (project.toVar ());
    auto* root = new juce::DynamicObject ();
    root->setProperty ("projects", entries);
    return writeJsonFile (indexFile, juce::var (root), false);
}

CatalogProduct localProjectProduct (const LocalProject& project)
{
    CatalogProduct product;
    // The same prefix plus id is what mergeProjectIndex searches for to skip duplicates.
    product.id = productIdPrefix + project.id;
    product.name = project.name;
    product.description = "Saved in your Tessaly Quillon project library.";
    product.date = project.date;
    product.category = projectKind;
    product.kind = projectKind;
    product.tags = { "TESSALY STUDIO", ".ZDP" };
    // All three platforms receive the same file name and checksum, with the middle field left
    // empty.
    for (auto* platform : { "windows", "mac", "linux" })
        product.platformDownloads[platform] = PlatformDownload { project.filename, {}, project.sha256 };
    return product;
}

void mergeProjectIndex (Catalog& catalogue, const juce::Array<juce::var>& entries, const juce::File& projectsFolder)
{
    for (auto& entry : entries)
    {
        LocalProject project;
        // The id and checksum are lowered and the name is trimmed before the checks below.
        project.id = entry.getProperty ("id", {}).toString ().toLowerCase ();
        project.name = entry.getProperty ("name", {}).toString ().trim ();
        project.filename = entry.getProperty ("filename", {}).toString ();
        project.sha256 = entry.getProperty ("sha256", {}).toString ().toLowerCase ();
        project.date = entry.getProperty ("date", {}).toString ();

        // The legal-name and separator tests keep the file name inside the projects folder.
        // Because each accepted product is pushed before the next entry is checked, a second entry
        // with the same id finds the first one and is skipped.
        const bool usable = isStorageId (project.id) && project.name.isNotEmpty ()
            && hasProjectExtension (project.filename)
            && juce::File::createLegalFileName (project.filename) == project.filename
            && !project.filename.containsAnyOf ("/\\:")
            && projectsFolder.getChildFile (project.filename).existsAsFile ()
            && catalogue.findProduct (productIdPrefix + project.id) == nullptr;
        if (usable)
            catalogue.products.push_back (localProjectProduct (project));
    }
}
} // namespace t0rv4
