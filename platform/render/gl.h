// The one include for OpenGL ES 3.0 (WebGL2 later): nothing beyond ES 3.0 may be called.
#pragma once

#include <GLES3/gl3.h>
