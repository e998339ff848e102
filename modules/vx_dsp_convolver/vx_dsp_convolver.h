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
  linuxLibs:        fftw3f_threads

 END_JUCE_MODULE_DECLARATION
*******************************************************************************/

#pragma once
#define VX_DSP_CONVOLVER_H_INCLUDED

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <sentry_juce/sentry_juce.h>

#include "vx_dsp_convolver/Split_complex_buffer.h"
#include "vx_dsp_convolver/Spectral_kernels.h"
#include "vx_dsp_convolver/fft/Real_fft_setup.h"
#include "vx_dsp_convolver/fft/FFTProcessorVDSP.h"
#include "vx_dsp_convolver/Convolution_stage_base.h"
#include "vx_dsp_convolver/Convolution_stage.h"
#include "vx_dsp_convolver/Partition_plan.h"
#include "vx_dsp_convolver/Partition_planer_wisdom.h"
#include "vx_dsp_convolver/Partition_planner.h"
#include "vx_dsp_convolver/Impulse_response_preparation.h"
#include "vx_dsp_convolver/Load_history.h"
#include "vx_dsp_convolver/Convolver.h"
