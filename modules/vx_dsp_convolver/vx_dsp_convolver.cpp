#include "vx_dsp_convolver.h"
