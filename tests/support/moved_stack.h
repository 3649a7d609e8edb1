// x64 stand-ins for outside functions that break the stack. With one calling
// convention and the caller owning the stack, a wrong number of arguments
// unbalances nothing on x64; what the stack check catches there is a callee
// that returns with RSP moved. Both take any arguments and return 42.
#pragma once
#include <stdint.h>

#ifdef _WIN64
extern "C" uintptr_t ReturnsWithStackRaised();    // ends in "ret $8": RSP 8 bytes higher
extern "C" uintptr_t ReturnsWithStackLowered();   // leaves 8 bytes pushed: RSP 8 bytes lower
#endif
