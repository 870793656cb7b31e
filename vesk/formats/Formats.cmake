# The maker's own entries around JUCE's plug-in formats, for any product's plug-in target. Called
# from the product's CMakeLists.txt, so the source properties below land in its directory.

# vesk_add_lv2_entry(PLUGIN): our lv2_descriptor (Lv2Entry.cpp) around JUCE's, renamed, so that
# activating an instance starts it afresh; the link wraps createPluginFilter so the entry learns each
# instance's processor. Names and the state URI come from the target's JucePlugin_ definitions.
function(vesk_add_lv2_entry plugin)
  if(NOT TARGET ${plugin}_LV2)
    return()
  endif()
  target_sources(${plugin}_LV2 PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Lv2Entry.cpp)
  target_link_options(${plugin}_LV2 PRIVATE "LINKER:--wrap=_Z18createPluginFilterv")
  set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp
    PROPERTIES COMPILE_DEFINITIONS lv2_descriptor=juce_lv2_descriptor)
endfunction()

# vesk_add_standalone_app(PLUGIN): our own app class (StandaloneApp.cpp) around the framework's
# plug-in window: it says which device it opened, prefers a running JACK server on a first start,
# and opens the audio settings when no device could be opened.
function(vesk_add_standalone_app plugin)
  if(NOT TARGET ${plugin}_Standalone)
    return()
  endif()
  target_sources(${plugin}_Standalone PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/StandaloneApp.cpp)
  target_compile_definitions(${plugin}_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
  # JACK beside ALSA. JUCE loads libjack at run time, so nothing links it and a machine without JACK
  # simply lists no JACK devices. Set on the device module's source alone: a definition on the
  # target would recompile every test that takes the plug-in's definitions.
  set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
    PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)
endfunction()
