/*******************************************************************************
 BEGIN_JUCE_MODULE_DECLARATION

  ID:               sentry_juce
  vendor:           vantor
  version:          1.1.1672
  name:             Crash reporting and diagnostics
  description:      Failed-check reports, the crash-report singleton, the run log,
                    crash capture and the crash-report transport.
  license:          Proprietary
  minimumCppStandard: 17

  dependencies:     juce_core juce_events juce_data_structures

 END_JUCE_MODULE_DECLARATION
*******************************************************************************/

#pragma once
#define SENTRY_JUCE_H_INCLUDED

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>
#include <vector>

#include "sentry_juce/client/SentryValue.h"
#include "sentry_juce/client/SentryDsn.h"
#include "sentry_juce/client/SentryEnvelope.h"
#include "sentry_juce/client/SentryOptions.h"
#include "sentry_juce/client/SentryScope.h"
#include "sentry_juce/client/SentryClient.h"

#include "sentry_juce/Assertions.h"
#include "sentry_juce/ExceptionHandler.h"
#include "sentry_juce/Sentry.h"
#include "sentry_juce/EventTransport.h"
#include "sentry_juce/SystemInfo.h"
#include "sentry_juce/FeedbackPage.h"
#include "sentry_juce/WebRequestTimeLimit.h"
#include "sentry_juce/CrashReport.h"
#include "sentry_juce/CrashReportSettings.h"
