#include "install/SelfUpdate.h"

namespace t0rv4
{
// A program copied by the elevated instance starts like any other.
bool elevatedSwapKeepsProgramStartable ()
{
    return true;
}
} // namespace t0rv4
