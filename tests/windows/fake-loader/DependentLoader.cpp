// A WebView2Loader.dll that needs FakeDependency.dll, which lies beside the test program and not
// beside this loader: loaded with its dependencies searched only in its own folder and the system
// folder, it must fail to load.
#include <windows.h>

#include <WebView2.h>

extern "C" __declspec (dllimport) int fakeDependencyAnswer();

extern "C" __declspec (dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions (
    PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)
{
    return fakeDependencyAnswer() == 42 ? E_FAIL : E_UNEXPECTED;
}
