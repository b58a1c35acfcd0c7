// The OBJ library's implementation, for builds where no compiled copy of the library exists
// (the Windows cross build).  Same header, same double-precision settings as the shared copy
// the Linux build links.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
