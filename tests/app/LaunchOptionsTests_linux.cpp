#include "tests/app/LaunchPathCases.h"

using namespace t0rv4;

// Paths as Linux reads them: only a slash starts an absolute path, so drive and
// backslash forms stay relative to the working folder.
TEST (CommandLinePaths, LinuxForms)
{
    test::expectLaunchPaths (juce::File ("/tmp/tq-work"),
        {
            { "--data", "/srv/tq", "/srv/tq" },
            { "--data", "rel/data", "/tmp/tq-work/rel/data" },
            { "--data", "~/x", "/tmp/tq-work/~/x" },
            { "--data", "C:\\Data", "/tmp/tq-work/C:\\Data" },
            { "--data", "\\\\server\\share", "/tmp/tq-work/\\\\server\\share" },
            { "--shot", "/abs/shot.png", "/abs/shot.png" },
            { "--shot", "~/shot.png", "/tmp/tq-work/~/shot.png" },
            { "--shot", "../shot.png", "/tmp/shot.png" },
            { "--home", "/home/ann", "/home/ann" },
            { "--home", "~ann", "/tmp/tq-work/~ann" },
        });
}
