#include "vx_dsp.h"

#include "src/vx_dsp/filters/ReloadJobPool.cpp"
#include "src/vx_dsp/helpers/ParameterHelpers.cpp"
#include "src/vx_dsp/resources/AudioFormatManager/AudioFormatManager.cpp"
#include "src/vx_dsp/resources/EmbeddedZipHelper.cpp"
