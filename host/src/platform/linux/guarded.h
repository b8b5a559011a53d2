#pragma once

#include <cstdio>
#include <exception>

namespace korvane::linux_host {

// No exception may unwind into GTK or WebKit: report it and carry on.
template <class Work>
void guarded(const char* where, Work&& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", where, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unknown error\n", where);
  }
}

}  // namespace korvane::linux_host
