#pragma once

#include "core/rendering_policy.h"

namespace korvane::linux_host {

// What the open display and the machine offer for OpenGL; call after gtk_init.
GraphicsFacts readGraphicsFacts();

}  // namespace korvane::linux_host
