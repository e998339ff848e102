# The app code is compiled once, into one static library (the plug-in's shared
# code target), and linked by the app, the tests and the benchmarks alike.
#
# vantor_configure_shared_code(<target>) gives a static library target every
# framework module, our own modules and the build settings.
# vantor_link_shared_code(<consumer>) lets an executable (app, test, benchmark)
# link it and the assets, and see its headers and definitions without compiling
# any module again.

set(VANTOR_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_cryptography
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra)

set(VANTOR_OWN_MODULES
    vx_dsp_convolver
    vx_dsp
    sentry_juce)

function(vantor_configure_shared_code target)
    target_compile_definitions(${target}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=1
            JUCE_JACK=1
            JUCE_ALSA=1
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_STRICT_REFCOUNTEDPOINTER=1
            JUCE_DSP_USE_STATIC_FFTW=1
            JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
            VANTOR_PRODUCT_NAME="${VANTOR_PRODUCT_NAME}"
            VANTOR_VERSION_STRING="${VANTOR_VERSION_STRING}")

    target_link_libraries(${target}
        PRIVATE
            ${VANTOR_OWN_MODULES}
            ${VANTOR_JUCE_MODULES}
            juce::juce_recommended_config_flags
        PUBLIC
            PkgConfig::VANTOR_CODECS
            PkgConfig::VANTOR_FFTW
            PkgConfig::VANTOR_SOXR
            CURL::libcurl
            # juce_graphics' image codecs, needed once anything uses the GUI modules
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
            Threads::Threads
            ${CMAKE_DL_LIBS})

    set_property(GLOBAL PROPERTY VANTOR_SHARED_CODE_TARGET ${target})
endfunction()

# The embedded assets are linked by the final executables, not by the shared
# code: the build tools that make the assets link the shared code themselves
# (with placeholder assets of the same names). Asset folders add their
# juce_add_binary_data targets to VantorAssets with vantor_register_binary_data().
add_library(VantorAssets INTERFACE)

function(vantor_register_binary_data target)
    target_link_libraries(VantorAssets INTERFACE ${target})
endfunction()

# Build tools that make the embedded assets link the shared code without them.
function(vantor_link_shared_code_without_assets consumer)
    get_property(shared GLOBAL PROPERTY VANTOR_SHARED_CODE_TARGET)
    target_link_libraries(${consumer} PRIVATE ${shared})
    target_include_directories(${consumer} PRIVATE $<TARGET_PROPERTY:${shared},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${consumer} PRIVATE $<TARGET_PROPERTY:${shared},COMPILE_DEFINITIONS>)
    target_compile_options(${consumer} PRIVATE $<$<CONFIG:Release>:-O3>)
endfunction()

function(vantor_link_shared_code consumer)
    vantor_link_shared_code_without_assets(${consumer})
    target_link_libraries(${consumer} PRIVATE VantorAssets)
endfunction()
