#pragma once

#include "catalog/Catalog.h"

// The project index "local-projects.json": every project file that reached the
// projects folder through the program, and the catalogue products made of them.
namespace t0rv4
{
/** One entry of the index; all values are text. */
struct LocalProject
{
    juce::String id; // 16 lower-case hexadecimal digits
    juce::String name; // the file's name without extension
    juce::String filename; // the file's name in the projects folder
    juce::String sha256; // 64 lower-case hexadecimal digits
    juce::String date; // ISO 8601 local time of recording

    juce::var toVar () const;
};

/** "local-projects.json" in the data folder. */
juce::File projectIndexFile (const juce::File& dataFolder);

/** The index's entries, whatever their form; none when the file is missing,
    damaged or its "projects" is not an array. */
juce::Array<juce::var> readProjectIndex (const juce::File& indexFile);

/** Whether an entry's "sha256" equals the checksum, ignoring case. */
bool isRecordedContent (const juce::Array<juce::var>& entries, const juce::String& sha256);

/** A new entry for a file of the projects folder with a fresh random id. */
LocalProject makeLocalProject (const juce::File& file, const juce::String& sha256, const juce::Time& now);

/** Rewrites the index on one line with the entries and the new one after them;
    false when the old index stayed. */
bool appendToProjectIndex (const juce::File& indexFile, juce::Array<juce::var> entries, const LocalProject&);

/** The catalogue product of one usable entry. */
CatalogProduct localProjectProduct (const LocalProject&);

/** Appends to the catalogue one product per entry whose id is 16 hexadecimal
    digits, whose name and file name are usable, whose file lies in the projects
    folder, and whose product id the catalogue does not hold yet. */
void mergeProjectIndex (Catalog&, const juce::Array<juce::var>& entries, const juce::File& projectsFolder);
} // namespace t0rv4
