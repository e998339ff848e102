#include "vx_dsp.h"
