#include "sentry_juce.h"

#include "sentry_juce/Assertions.cpp"
#include "sentry_juce/ExceptionHandler.cpp"
#include "sentry_juce/Sentry.cpp"
