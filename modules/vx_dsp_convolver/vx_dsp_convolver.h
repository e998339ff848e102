/*******************************************************************************
 BEGIN_JUCE_MODULE_DECLARATION

  ID:               vx_dsp_convolver
  vendor:           vantor
  version:          1.1.1672
  name:             Partitioned FFT convolution engine
  description:      Uniformly partitioned convolution stages, the partition
                    planner and the zero-latency convolver.
  license:          Proprietary
  minimumCppStandard: 17

  dependencies:     juce_core juce_audio_basics sentry_juce
  linuxPackages:    fftw3f soxr

 END_JUCE_MODULE_DECLARATION
*******************************************************************************/

#pragma once
#define VX_DSP_CONVOLVER_H_INCLUDED

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <sentry_juce/sentry_juce.h>
