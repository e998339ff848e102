#include "sentry_juce.h"

// Screens and the plug-in host are described when the program has those
// modules; the crash reporting itself needs neither.
#if JUCE_MODULE_AVAILABLE_juce_gui_basics
    #include <juce_gui_basics/juce_gui_basics.h>
#endif

#if JUCE_MODULE_AVAILABLE_juce_audio_processors
    #include <juce_audio_processors/juce_audio_processors.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "sentry_juce/client/SentryClient.cpp"
#include "sentry_juce/client/SentryDsn.cpp"
#include "sentry_juce/client/SentryEnvelope.cpp"
#include "sentry_juce/client/SentryOptions.cpp"
#include "sentry_juce/client/SentryScope.cpp"
#include "sentry_juce/client/SentryValue.cpp"

#include "sentry_juce/Assertions.cpp"
#include "sentry_juce/CrashReport.cpp"
#include "sentry_juce/CrashReportSettings.cpp"
#include "sentry_juce/EventTransport.cpp"
#include "sentry_juce/ExceptionHandler.cpp"
#include "sentry_juce/FeedbackPage.cpp"
#include "sentry_juce/Sentry.cpp"
#include "sentry_juce/SystemInfo.cpp"
#include "sentry_juce/WebRequestTimeLimit.cpp"
#include "sentry_juce/crash/AlternateStack.cpp"
#include "sentry_juce/crash/CallbackDeadline.cpp"
#include "sentry_juce/crash/CpuContext.cpp"
#include "sentry_juce/crash/CrashDumper.cpp"
#include "sentry_juce/crash/MinidumpWriter.cpp"
#include "sentry_juce/crash/ProcessMaps.cpp"
#include "sentry_juce/crash/SignalSafe.cpp"
#include "sentry_juce/crash/StackWalk.cpp"
#include "sentry_juce/crash/SystemSnapshot.cpp"
