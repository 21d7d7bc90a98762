#include "install/FileOperations.h"

#include "platform/Platform.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace t0rv4
{
namespace
{
constexpr int elevatedWaitMs = 300000;
constexpr int grantWaitMs = 120000;
constexpr int stillActiveCode = 259; // what a grant still running after the wait reports
const juce::String makerFolderName ("Tessaly Music Group");

namespace sentences
{
juce::String couldNotPut (const juce::File& target)
{
    return "Could not put " + target.getFileName () + " into " + target.getParentDirectory ().getFullPathName () + ".";
}

juce::String oldInUse (const juce::File& target)
{
    return "The old " + target.getFileName ()
        + " could not be replaced. Is a DAW open that uses it? Close it and try again.";
}

const juce::String rightsRefused (
    " Windows did not give Tessaly Quillon the rights to write there (the question answered"
    " with No?). Try again, or choose another folder under FOLDERS.");
const juce::String elevatedDeletionFailed ("the elevated deletion failed");

juce::String couldNotStart (const juce::String& program)
{
    return "Could not start " + program;
}
juce::String tookTooLong (const juce::String& program)
{
    return program + " took too long";
}
} // namespace sentences

//==============================================================================
// Asked-folders list: folders for which rights were requested in this run.
juce::CriticalSection askedLock;
juce::Array<juce::File> askedFolders;

bool markAsked (const juce::File& folder)
{
    const juce::ScopedLock sl (askedLock);
    for (auto& asked : askedFolders)
        if (samePath (asked, folder))
            return false;
    askedFolders.add (folder);
    return true;
}

juce::File programFolder ()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory ();
}

bool existsOrIsLink (const juce::File& item)
{
    return item.exists () || item.isSymbolicLink ();
}

// Only absolute paths are taken from the elevated instance's command line.
std::optional<juce::File> absoluteFile (const juce::String& text)
{
    const auto file = fileFromPath (text);
    if (file == juce::File ())
        return std::nullopt;
    return file;
}

bool copyItem (const juce::File& source, const juce::File& target)
{
    return source.isDirectory () ? source.copyDirectoryTo (target) : source.copyFileTo (target);
}

//==============================================================================
enum class Replaced
{
    done,
    oldInUse,
    failed
};

// Replaces whatever is at target by what putNew puts there. An existing item is
// moved aside first and deleted only once the new one is in place; when putting
// the new one fails, what it left is removed and the old item put back.
template <typename PutNew> Replaced replaceItem (const juce::File& target, PutNew&& putNew)
{
    juce::File aside;
    if (existsOrIsLink (target))
    {
        aside = target.getParentDirectory ().getNonexistentChildFile (
            "." + target.getFileName () + ".replaced", {}, false);
        if (!target.moveFileTo (aside))
            return Replaced::oldInUse;
    }

    target.getParentDirectory ().createDirectory ();
    if (!putNew ())
    {
        if (existsOrIsLink (target))
            target.deleteRecursively ();
        if (aside != juce::File ())
            aside.moveFileTo (target);
        return Replaced::failed;
    }

    if (aside != juce::File ())
        aside.deleteRecursively ();
    return Replaced::done;
}

Replaced moveReplacing (const juce::File& source, const juce::File& target)
{
    if (samePath (source, target))
        return existsOrIsLink (source) ? Replaced::done : Replaced::failed;
    if (!existsOrIsLink (source))
        return Replaced::failed;

    return replaceItem (target,
        [&]
        {
            if (source.moveFileTo (target))
                return true;
            if (!copyItem (source, target))
                return false;
            source.deleteRecursively (); // the copy is in place; a source that stays is harmless
            return true;
        });
}

//==============================================================================
struct ChildRun
{
    bool started = false;
    bool timedOut = false;
    int exitCode = 0;
    juce::String output;
};

// A child with its output pipe. The reading thread shares ownership, so a child
// that keeps its output open past the time-out can be left behind safely.
struct RunningChild
{
    juce::ChildProcess process;
    std::mutex outputLock;
    juce::MemoryOutputStream output;
    std::atomic<bool> outputClosed { false };
};

ChildRun runChild (const juce::StringArray& arguments, int timeoutMs, bool stopAtTimeout)
{
    ChildRun run;
    if (arguments.isEmpty () || !platform::canStartProgram (arguments[0]))
        return run;

    auto child = std::make_shared<RunningChild> ();
    const auto startedAt = juce::Time::getMillisecondCounterHiRes ();
    if (!child->process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.started = true;

    std::thread (
        [child]
        {
            char buffer[4096];
            for (;;)
            {
                const auto count = child->process.readProcessOutput (buffer, (int)sizeof (buffer));
                if (count <= 0)
                    break;
                const std::lock_guard<std::mutex> guard (child->outputLock);
                child->output.write (buffer, (size_t)count);
            }
            child->outputClosed = true;
        })
        .detach ();

    // Once the child is known to have ended it is not asked again: a second
    // question would lose its exit code.
    bool running = true;
    for (;;)
    {
        if (running)
            running = child->process.isRunning ();
        if (!running && child->outputClosed)
            break;
        if (juce::Time::getMillisecondCounterHiRes () - startedAt >= (double)timeoutMs)
        {
            run.timedOut = true;
            if (running && stopAtTimeout)
            {
                child->process.kill ();
                child->process.waitForProcessToFinish (1000);
            }
            return run;
        }
        juce::Thread::sleep (2);
    }

    run.exitCode = (int)child->process.getExitCode ();
    const std::lock_guard<std::mutex> guard (child->outputLock);
    run.output = child->output.toString ();
    return run;
}

//==============================================================================
juce::String elevatedCopy (const juce::String& sourceText, const juce::String& targetText)
{
    const auto source = absoluteFile (sourceText);
    const auto target = absoluteFile (targetText);
    if (!source || !target)
        return "copy";
    if (samePath (*source, *target))
        return existsOrIsLink (*source) ? juce::String () : juce::String ("copy");

    switch (replaceItem (*target, [&] { return copyItem (*source, *target); }))
    {
    case Replaced::done:
        return {};
    case Replaced::oldInUse:
        return "in use";
    case Replaced::failed:
        break;
    }
    return "copy";
}

juce::String elevatedGrant (const juce::String& folderText, const juce::String& account)
{
    const auto folder = absoluteFile (folderText);
    const auto command = platform::grantCommand (folder.value_or (juce::File ()), account);
    const auto word = command[0];
    if (!folder || account.isEmpty ())
        return word;

    folder->createDirectory ();
    const auto run = runChild (command, grantWaitMs, false);
    if (!run.started)
        return word;
    if (run.timedOut)
        return word + " " + juce::String (stillActiveCode);
    if (run.exitCode != 0)
        return word + " " + juce::String (run.exitCode);
    return {};
}

// Every "--elevated-delete" names the one path after it.
juce::String elevatedDelete (const juce::StringArray& arguments, int first)
{
    bool allGone = true;
    for (int i = first; i >= 0; i = arguments.indexOf ("--elevated-delete", false, i + 1))
    {
        const auto item = absoluteFile (arguments[i + 1]);
        if (!item)
            allGone = false;
        else if (existsOrIsLink (*item))
            allGone = item->deleteRecursively () && allGone;
    }
    return allGone ? juce::String () : juce::String ("delete");
}
} // namespace

//==============================================================================
juce::File fileFromPath (const juce::String& path)
{
    if (path.isEmpty () || path.startsWithChar ('~') || !juce::File::isAbsolutePath (path))
        return {};
    return juce::File (path);
}

bool samePath (const juce::File& a, const juce::File& b)
{
    return a == b;
}

juce::File safeChildFile (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File () || name.isEmpty () || name.containsOnly (". ") || name.startsWithChar ('~')
        || name.containsAnyOf ("/\\:"))
        return {};

    // Windows opens a device for these base names, with any extension.
    static const juce::StringArray devices { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$" };
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd ().toUpperCase ();
    if (devices.contains (base))
        return {};
    if ((base.startsWith ("COM") || base.startsWith ("LPT")) && base.length () == 4)
    {
        const auto digit = base.getLastCharacter ();
        if ((digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3) // also ¹ ² ³
            return {};
    }

    const auto child = folder.getChildFile (name);
    if (child.getParentDirectory () != folder)
        return {};
    return child;
}

bool canWriteTo (const juce::File& folder)
{
    if (folder == juce::File () || !folder.isDirectory ())
        return false;

    const auto probe = folder.getNonexistentChildFile (".t0rv4-probe", {}, true);
    if (!probe.create ().wasOk ())
        return false;
    probe.deleteFile ();
    return true;
}

bool parentWritable (const juce::File& item)
{
    return canWriteTo (item.getParentDirectory ());
}

juce::String grantAccount (const juce::String& domain, const juce::String& user)
{
    return domain.isNotEmpty () ? domain + "\\" + user : user;
}

bool mayGrantAccess (const juce::File& folder, const juce::File& programFolderToSpare)
{
    if (folder == juce::File ())
        return false;
    if (programFolderToSpare != juce::File ()
        && (samePath (folder, programFolderToSpare) || programFolderToSpare.isAChildOf (folder)))
        return false;

    for (auto f = folder; f != juce::File () && f.getParentDirectory () != f; f = f.getParentDirectory ())
        if (f.getFileName () == makerFolderName)
            return true;
    return false;
}

bool grantFolderAccess (const juce::File& folder)
{
    if (!mayGrantAccess (folder, programFolder ()) || !markAsked (folder))
        return false;

    const auto account
        = grantAccount (juce::SystemStats::getEnvironmentVariable ("USERDOMAIN", {}), platform::userName ());
    return runSelfElevated ({ "--elevated-grant", folder.getFullPathName (), account }) && canWriteTo (folder);
}

bool runSelfElevated (const juce::StringArray& arguments)
{
    return platform::runSelfElevated (arguments, elevatedWaitMs);
}

bool deleteItem (const juce::File& item)
{
    if (item == juce::File () || !existsOrIsLink (item))
        return true;

    if (parentWritable (item) || grantFolderAccess (item.getParentDirectory ()))
        return item.deleteRecursively ();

    return runSelfElevated ({ "--elevated-delete", item.getFullPathName () }) && !existsOrIsLink (item);
}

juce::String placeItem (const juce::File& source, const juce::File& target)
{
    const auto parent = target.getParentDirectory ();
    for (;;)
    {
        parent.createDirectory ();
        if (canWriteTo (parent))
        {
            switch (moveReplacing (source, target))
            {
            case Replaced::done:
                return {};
            case Replaced::oldInUse:
                return sentences::oldInUse (target);
            case Replaced::failed:
                return sentences::couldNotPut (target);
            }
        }
        // A second request for the same folder answers false, so this runs at most twice.
        if (!grantFolderAccess (parent))
            break;
    }

    // A run that failed or timed out may still be at work: nothing here touches
    // the source or the target after it.
    if (runSelfElevated ({ "--elevated-copy", source.getFullPathName (), target.getFullPathName () })
        && existsOrIsLink (target))
        return {};
    return sentences::couldNotPut (target) + sentences::rightsRefused;
}

bool moveItem (const juce::File& source, const juce::File& target)
{
    return moveReplacing (source, target) == Replaced::done;
}

juce::String deletePathsElevated (const juce::StringArray& paths)
{
    if (paths.isEmpty ())
        return {};

    if (platform::deletesThroughElevatedShell ())
        return runProcess (powerShellDeletionCommand (paths), elevatedWaitMs);

    juce::StringArray arguments;
    for (auto& path : paths)
    {
        arguments.add ("--elevated-delete");
        arguments.add (path);
    }
    return runSelfElevated (arguments) ? juce::String () : sentences::elevatedDeletionFailed;
}

juce::String runProcess (const juce::StringArray& arguments, int timeoutMs)
{
    const auto program = arguments[0];
    const auto run = runChild (arguments, timeoutMs, true);
    if (!run.started)
        return sentences::couldNotStart (program);
    if (run.timedOut)
        return sentences::tookTooLong (program);
    if (run.exitCode != 0)
        return program + ": " + run.output.trim ().getLastCharacters (300);
    return {};
}

juce::String handleElevatedCommand (const juce::StringArray& arguments)
{
    if (arguments.isEmpty ())
        return "unknown";

    if (const auto at = arguments.indexOf ("--elevated-copy"); at >= 0)
        return elevatedCopy (arguments[at + 1], arguments[at + 2]);
    if (const auto at = arguments.indexOf ("--elevated-grant"); at >= 0)
        return elevatedGrant (arguments[at + 1], arguments[at + 2]);
    if (const auto at = arguments.indexOf ("--elevated-delete"); at >= 0)
        return elevatedDelete (arguments, at);
    return "unknown";
}

int elevatedExitCode (const juce::String& result)
{
    return result.isEmpty () ? 0 : 1;
}

//==============================================================================
juce::String powerShellLiteral (const juce::String& path)
{
    // PowerShell takes the typographic single quotes for quotes as well.
    juce::String literal ("'");
    for (auto p = path.getCharPointer (); !p.isEmpty (); ++p)
    {
        const auto c = *p;
        literal << c;
        if (c == '\'' || (c >= 0x2018 && c <= 0x201b))
            literal << c;
    }
    return literal + "'";
}

juce::String powerShellDeletionScript (const juce::StringArray& paths)
{
    juce::StringArray literals;
    for (auto& path : paths)
        literals.add (powerShellLiteral (path));
    return "$ErrorActionPreference='Stop'; Remove-Item -LiteralPath " + literals.joinIntoString (",")
        + " -Recurse -Force";
}

juce::String encodePowerShellCommand (const juce::String& script)
{
    juce::MemoryOutputStream bytes;
    auto writeUnit = [&bytes] (juce::uint32 unit)
    {
        bytes.writeByte ((char)(unit & 0xff));
        bytes.writeByte ((char)((unit >> 8) & 0xff));
    };
    for (auto p = script.getCharPointer (); !p.isEmpty (); ++p)
    {
        const auto c = (juce::uint32)*p;
        if (c < 0x10000)
        {
            writeUnit (c);
        }
        else
        {
            writeUnit (0xd800 + ((c - 0x10000) >> 10));
            writeUnit (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
    }
    return juce::Base64::toBase64 (bytes.getData (), bytes.getDataSize ());
}

juce::StringArray powerShellDeletionCommand (const juce::StringArray& paths)
{
    const auto encoded = encodePowerShellCommand (powerShellDeletionScript (paths));
    const auto outer = "$p = Start-Process -FilePath powershell.exe -Verb RunAs -Wait -PassThru -WindowStyle Hidden"
                       " -ArgumentList '-NoProfile','-NonInteractive','-EncodedCommand','"
        + encoded + "'; exit $p.ExitCode";
    return { "powershell.exe", "-NoProfile", "-NonInteractive", "-Command", outer };
}
} // namespace t0rv4
