// A DLL that the dependent fake loader imports. It is built beside the test program only, never beside
// that loader: a loader whose dependencies were searched along the program's path would find it.
#include <windows.h>

extern "C" __declspec (dllexport) int fakeDependencyAnswer()
{
    return 42;
}
