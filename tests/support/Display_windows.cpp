#include "tests/support/TestSupport.h"

namespace t0rv4::test
{
// Windows has no display errors to forgive.
void tolerateDisplayErrors () {}
} // namespace t0rv4::test
