#pragma once

#include <functional>
#include <span>
#include <string>

#include "core/host_environment.h"
#include "core/resources.h"

namespace korvane {

// Everything the window needs, built once before it opens.
struct AppContext {
  HostEnvironment environment;
  std::string contentPolicy;
  std::span<const EmbeddedFile> resources;
};

// Throws when the context cannot be built (e.g. a bundle without its entry page).
AppContext buildAppContext(HostEnvironment environment, std::span<const EmbeddedFile> bundle);

inline constexpr std::size_t largeStackBytes = std::size_t{8} * 1024 * 1024;

// Runs `work` on a new thread with an 8 MiB stack and waits for it to end; false when the
// thread cannot be created.
bool runOnLargeStack(const std::function<void()>& work);

}  // namespace korvane
