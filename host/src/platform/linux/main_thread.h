#pragma once

#include "core/router.h"

namespace korvane::linux_host {

// The one way back to the GTK main thread: `task` runs there on a later loop turn.
void runOnMainThread(Task task);

}  // namespace korvane::linux_host
