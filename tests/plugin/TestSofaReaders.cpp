// Stand-ins for flyvane-sofa-reader that misbehave on purpose, for the tests of what the plug-in
// does about a reader that hangs. Built for the tests only; the plug-in never starts them unless a
// test names one.

#include <unistd.h>

int main()
{
#if FLYVANE_TEST_READER_SLEEPS
    // Never answers and never closes its output: only a kill ends it.
    for (;;)
        ::pause();
#endif
    return 0;
}
