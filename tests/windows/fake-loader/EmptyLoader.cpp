// A WebView2Loader.dll that loads but exports nothing: the editor must say its loader cannot be used.
#include <windows.h>

BOOL WINAPI DllMain (HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
