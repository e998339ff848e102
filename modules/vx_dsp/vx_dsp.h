/*******************************************************************************
 BEGIN_JUCE_MODULE_DECLARATION

  ID:               vx_dsp
  vendor:           vantor
  version:          1.1.1672
  name:             Reverb engine
  description:      The emulated unit's signal chain, its parameters and its
                    impulse-response library and formats.
  license:          Proprietary
  minimumCppStandard: 17

  dependencies:     juce_core juce_audio_basics juce_audio_formats juce_audio_processors juce_cryptography juce_dsp vx_dsp_convolver sentry_juce

 END_JUCE_MODULE_DECLARATION
*******************************************************************************/

#pragma once
#define VX_DSP_H_INCLUDED

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_dsp/juce_dsp.h>
#include <sentry_juce/sentry_juce.h>
#include <vx_dsp_convolver/vx_dsp_convolver.h>

// In dependency order.
// clang-format off
#include "src/vx_dsp/helpers/ParameterHelpers.h"
#include "src/vx_dsp/resources/AudioFormatManager/ImpulseResponseCipher.h"
#include "src/vx_dsp/resources/AudioFormatManager/DRMAudioFormat.h"
#include "src/vx_dsp/resources/AudioFormatManager/AudioFormatManager.h"
#include "src/vx_dsp/resources/EmbeddedImpulseResponseArchive.h"
#include "src/vx_dsp/resources/EmbeddedZipHelper.h"
#include "src/vx_dsp/resources/CorvelIRDatabase.h"
#include "src/vx_dsp/filters/ReloadJobPool.h"
#include "src/vx_dsp/filters/Corvel.h"
// clang-format on
