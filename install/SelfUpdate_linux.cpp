#include "install/SelfUpdate.h"

namespace t0rv4
{
// The elevated instance's copy is a new file without the execute bit, owned by
// root, so the program it leaves could not start.
bool elevatedSwapKeepsProgramStartable ()
{
    return false;
}
} // namespace t0rv4
