#pragma once

namespace orv::GLSL {

using uchar = unsigned char;

// Plain value records exchanged between renderers.
struct vec3 {
  float x, y, z;  // left unset, like the shader type it is named after
};

struct vec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct cvec3 {
  uchar x = 0, y = 0, z = 0;
};

}  // namespace orv::GLSL
