# Settings shared by every JUCE build of the project: features the plug-in does not use are off,
# so nothing links against curl, webkit or the Ogg/Vorbis libraries.
set(FLYVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# System libraries that Debian's JUCE takes from the system instead of bundling.
set(FLYVANE_JUCE_SYSTEM_LIBS PkgConfig::FLAC ZLIB::ZLIB juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# A test, tool or library that uses a plug-in's shared code (Flyvane's unless another plug-in's
# target is named): it links the one JUCE build inside it and sees the same definitions and
# include paths, without compiling JUCE again.
function(flyvane_use_shared_code target)
    set(sharedCode Flyvane)
    if(ARGC GREATER 1)
        set(sharedCode ${ARGV1})
    endif()

    target_link_libraries(${target} PRIVATE ${sharedCode})
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:${sharedCode},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:${sharedCode},COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:${sharedCode},COMPILE_OPTIONS>)
endfunction()
