/*
 * Prepares what must exist before the window opens and provides a way to run work on a thread with
 * a larger stack. buildAppContext checks the entry page up front, so a broken bundle stops the
 * start instead of showing up later as a failed page request.
 */
#include "core/startup.h"

#include <pthread.h>

#include <algorithm>
#include <stdexcept>

#include "core/brotli_codec.h"
#include "core/content_policy.h"
#include "core/identity.h"

namespace korvane {

AppContext buildAppContext(HostEnvironment environment, std::span<const EmbeddedFile> bundle) {
  const auto entry = std::find_if(bundle.begin(), bundle.end(), [](const EmbeddedFile& file) {
    return file.path == identity::entryPath;
  });
  if (entry == bundle.end())
    throw std::runtime_error("the embedded user interface has no " +
                             std::string(identity::entryPath));
  // The decompressed text is thrown away; this is only a test, and serveResource decompresses
  // again for each request.
  if (!decompressBrotli(entry->compressed, entry->originalSize)) {
    throw std::runtime_error("the embedded " + std::string(identity::entryPath) + " is corrupt");
  }
  // The span does not copy the files, so the table behind `bundle` must outlive the context.
  return {std::move(environment), contentSecurityPolicy(), bundle};
}

namespace {

void* runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

// The thread receives a pointer to the caller's `work`, not a copy, which holds because the join
// keeps this call waiting until it ends. An exception leaving `work` would terminate the process.
// On false, `work` has not run.
bool runOnLargeStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool created =
      pthread_attr_setstacksize(&attributes, largeStackBytes) == 0 &&
      pthread_create(&thread, &attributes, runWork, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (created) pthread_join(thread, nullptr);
  return created;
}

}  // namespace korvane
