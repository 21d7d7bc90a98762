/*
 * Fixture and helpers for the library window tests. LibraryWindow builds a MainComponent on the
 * desktop at a fixed 1120 by 740, with a default look-and-feel and a settings file in a temporary
 * home. open closes any previous window first, so at most one main component exists at a time. The
 * free functions read back what the tests check: the server's request log, open modal windows,
 * card ids and visible cards.
 */
#pragma once

#include "tests/support/TestSupport.h"
#include "ui/Look.h"
#include "ui/MainComponent.h"

#include <gtest/gtest.h>

// The library window for real, in a window under the test display, against the local
// web server. Screenshots go to TQ_MAIN_SHOTS when it is set.
namespace t0rv4::test
{
inline juce::var json (const juce::String& text)
{
    // Text that does not parse gives a void var.
    return juce::JSON::parse (text);
}

// The open modal window or dialog with this name; null when none is open.
inline juce::Component* modalNamed (const juce::String& name)
{
    // Returns the first match in the manager's order.
    auto* manager = juce::ModalComponentManager::getInstance ();
    for (int i = 0; i < manager->getNumModalComponents (); ++i)
        if (auto* c = manager->getModalComponent (i); c != nullptr && c->getName () == name)
            return c;
    return nullptr;
}

inline juce::StringArray idsOf (const juce::OwnedArray<PluginRow>& cards)
{
    juce::StringArray ids;
    for (auto* card : cards)
        ids.add (card->product.id);
    return ids;
}

// Filtering and search hide cards rather than remove them, so only the visible ones are counted.
inline int visibleCards (MainComponent& main)
{
    int n = 0;
    for (auto* card : main.getCards ())
        n += card->isVisible () ? 1 : 0;
    return n;
}

// Requests the server saw whose path ends with the suffix.
inline int requestsEndingWith (const test::LocalServer& server, const juce::String& suffix)
{
    // A missing or non-array log counts 0. Each logged entry counts once, so two requests to
    // /products give 2.
    int n = 0;
    const auto log = server.requests ().getProperty ("data", {}).getProperty ("requests", {});
    if (log.isArray ())
        for (auto& entry : *log.getArray ())
            n += entry.getProperty ("path", {}).toString ().endsWith (suffix) ? 1 : 0;
    return n;
}

inline int productsRequests (const test::LocalServer& server)
{
    return requestsEndingWith (server, "/products");
}

struct LibraryWindow : testing::Test
{
    // Set as the default look-and-feel before any component is built, and cleared in the
    // destructor before this member is destroyed.
    Look look;
    test::TempFolder home;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<MainComponent> main;

    LibraryWindow ()
    {
        test::tolerateDisplayErrors ();
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        juce::PropertiesFile::Options o;
        o.applicationName = "TessalyQuillon";
        o.filenameSuffix = ".settings";
        // The settings file lives in the temp home, so every test starts with no saved section,
        // sort or filter.
        settings = std::make_unique<juce::PropertiesFile> (home.child ("TessalyQuillon.settings"), o);
    }

    ~LibraryWindow () override
    {
        // The window goes first because it was given a raw pointer to settings.
        close ();
        settings.reset ();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::File dataFolder () const { return home.child ("data"); }

    LaunchOptions options (juce::StringArray extra = {})
    {
        // Data and home point into the temp home, and extra arguments such as --preview follow.
        juce::StringArray arguments { "--data", dataFolder ().getFullPathName (), "--home",
            home.path ().getFullPathName () };
        arguments.addArray (extra);
        return makeLaunchOptions (arguments);
    }

    MainComponent& open (const LaunchOptions& launchOptions, const juce::String& apiBase)
    {
        close ();
        main = std::make_unique<MainComponent> (launchOptions, settings.get (), apiBase);
        // The layout values and pixel checks in the tests rely on this size.
        main->setBounds (0, 0, 1120, 740);
        main->addToDesktop (0);
        main->setVisible (true);
        return *main;
    }

    void close () { main.reset (); }

    bool loaded () const { return main != nullptr && !main->isLoading (); }

    // Every visible card on the first screen whose product names a picture has it.
    bool picturesShown () const
    {
        for (auto* card : main->getCards ())
            if (card->isVisible () && card->product.artworkUrl.isNotEmpty ()
                && card->getY () < main->getViewport ().getHeight ()
                && !main->hasProductImage (card->product.artworkUrl))
                return false;
        return true;
    }

    juce::File shot (const juce::String& name)
    {
        const auto env = juce::SystemStats::getEnvironmentVariable ("TQ_MAIN_SHOTS", {});
        const auto folder = env.isNotEmpty () ? juce::File (env) : home.child ("shots");
        folder.createDirectory ();
        const auto file = folder.getChildFile (name + ".png");
        // Deleted first because the output stream would append to an existing file.
        file.deleteFile ();
        const auto image = main->createComponentSnapshot (main->getLocalBounds (), true, 1.0f);
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk ());
        EXPECT_TRUE (juce::PNGImageFormat ().writeImageToStream (image, out));
        return file;
    }
};
} // namespace t0rv4::test
