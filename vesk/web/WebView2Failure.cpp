/*
 * Turns a WebView2 start failure into a kind and a readable message. classifyStartFailure maps
 * known HRESULTs to kinds, and describeStartFailure builds the user-facing text, adding the hex
 * code and the data folder path where the kind calls for them.
 */
#include "WebView2Failure.h"

#include <windows.h>

namespace vesk::web::webview2
{
StartFailure classifyStartFailure (std::int32_t hresult)
{
    // Only the listed Win32 codes are recognised; anything else, including success codes, becomes
    // other. This function never returns the loader or window kinds.
    switch ((HRESULT) hresult)
    {
        case HRESULT_FROM_WIN32 (ERROR_FILE_NOT_FOUND): return StartFailure::runtimeMissing;
        case HRESULT_FROM_WIN32 (ERROR_ACCESS_DENIED): // also E_ACCESSDENIED
        case HRESULT_FROM_WIN32 (ERROR_DIRECTORY):
        case HRESULT_FROM_WIN32 (ERROR_WRITE_PROTECT):
        case HRESULT_FROM_WIN32 (ERROR_DISK_FULL): return StartFailure::dataFolderNotWritable;
        case HRESULT_FROM_WIN32 (ERROR_INVALID_STATE): return StartFailure::dataFolderInUse;
        default: return StartFailure::other;
    }
}

bool isDataFolderFailure (StartFailure failure)
{
    return failure == StartFailure::dataFolderNotWritable || failure == StartFailure::dataFolderInUse;
}

juce::String hresultText (std::int32_t hresult)
{
    // Uppercase hex padded to eight digits, so a code of 5 reads 0x00000005.
    return "0x" + juce::String::toHexString ((int) hresult).paddedLeft ('0', 8).toUpperCase();
}

juce::String describeStartFailure (StartFailure failure, std::int32_t hresult, const juce::File& dataFolder)
{
    const juce::String start = "The editor's web view could not start";
    const auto code = hresultText (hresult);
    // Each known kind names its cause, but loaderMissing and runtimeMissing leave the code out of
    // their text. The other kind falls through to the generic line below.
    switch (failure)
    {
        case StartFailure::loaderMissing: return start + ": its WebView2 loader is missing.";
        case StartFailure::loaderUnusable: return start + ": its WebView2 loader cannot be used (error " + code + ").";
        case StartFailure::runtimeMissing: return start + ". It needs the Microsoft Edge WebView2 Runtime.";
        case StartFailure::dataFolderNotWritable:
            return start + ": its data folder " + dataFolder.getFullPathName() + " cannot be written (error " + code + ").";
        case StartFailure::dataFolderInUse:
            return start + ": its data folder " + dataFolder.getFullPathName()
                 + " is in use by web views with other settings (error " + code + "). Close the other editors and try again.";
        case StartFailure::windowRefused: return start + ": its window could not be placed in the editor (error " + code + ").";
        case StartFailure::other: break;
    }
    return start + " (error " + code + ").";
}
} // namespace vesk::web::webview2
