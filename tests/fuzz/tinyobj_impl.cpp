// The OBJ library's implementation, compiled into the OBJ fuzz target with the target's own
// instrumentation, in the double-precision build the hosts use.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
