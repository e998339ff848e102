// The impulse-response cipher sits in a source file of its own because it is
// the only one compiled with the key, a setting of the build (VANTOR_IR_KEY):
// changing the key rebuilds this file alone.
#include "vx_dsp.h"

#include "src/vx_dsp/resources/AudioFormatManager/ImpulseResponseCipher.cpp"
