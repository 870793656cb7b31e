#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vesk::web::webview2
{
/** Why the web view could not start, as far as the user can act on it. */
enum class StartFailure
{
    loaderMissing,         // no WebView2Loader.dll beside the module
    loaderUnusable,        // it is there but does not load or lacks its entry point
    runtimeMissing,        // no WebView2 Runtime installed
    dataFolderNotWritable, // the user-data folder cannot be created or written (another account's, a file)
    dataFolderInUse,       // web views started with other settings already use the folder
    windowRefused,         // the view's window could not be made inside the editor's
    other
};

/** What a failed creation step's HRESULT means. */
StartFailure classifyStartFailure (std::int32_t hresult);

/** Whether another user-data folder could get past `failure`. */
bool isDataFolderFailure (StartFailure failure);

/** The one line the editor shows, naming the cause and, where it helps, the folder and the code. */
juce::String describeStartFailure (StartFailure failure, std::int32_t hresult, const juce::File& dataFolder);

/** "0x80070005": an HRESULT as Windows tools print it. */
juce::String hresultText (std::int32_t hresult);
} // namespace vesk::web::webview2
