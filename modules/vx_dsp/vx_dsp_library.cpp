// The impulse-response library refers to the embedded archive, which only the
// final executables link. It is compiled on its own, with the effect that uses
// it, so that the tool that renders the archive can link this module (for the
// ".hyir" writer) without it: a static library's object is pulled into a link
// only when something refers to it, and nothing in the tool refers to these.
#include "vx_dsp.h"

#include "src/vx_dsp/filters/Corvel.cpp"
#include "src/vx_dsp/resources/CorvelIRDatabase.cpp"
