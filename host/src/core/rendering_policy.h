#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// How the web view composites the page: WebKit's hardware acceleration policies.
enum class RenderingPolicy { Always, OnDemand, Never };

// What the machine offers for drawing, gathered by the platform layer.
struct GraphicsFacts {
  std::string overrideSetting;        // KORVANE_RENDERING: "always", "never", "ondemand" or "auto"
  bool displayHasDri = false;         // the display server offers direct rendering (DRI2/DRI3)
  bool renderNode = false;            // a GPU render node exists (/dev/dri/renderD*)
  bool waylandDisplay = false;        // running on Wayland, where DRI is not asked of the server
  std::string libglAlwaysSoftware;    // LIBGL_ALWAYS_SOFTWARE
  std::string galliumDriver;          // GALLIUM_DRIVER
  std::string dmabufRendererSetting;  // WEBKIT_DISABLE_DMABUF_RENDERER as the user left it
};

struct RenderingChoice {
  RenderingPolicy policy;
  std::string reason;  // one line for the log
  // WebKit hands frames from the web process in DMA-BUF buffers by default; without direct
  // rendering (Xvfb, no GPU) those frames stall, while shared-memory frames paint at once.
  bool disableDmabufRenderer = false;
};

std::optional<RenderingPolicy> parseRenderingPolicy(std::string_view text);
std::string_view renderingPolicyName(RenderingPolicy policy);

// True when OpenGL would be drawn on the CPU (llvmpipe, softpipe, no direct rendering).
bool softwareGl(const GraphicsFacts& facts);

// Accelerated compositing on a software GL redraws the whole page through llvmpipe on every
// change, which costs several times the CPU of WebKit's own non-composited drawing; with a
// real GPU it is the fast path. A valid override setting wins. On software GL the frames also
// travel in shared memory, unless the user set WEBKIT_DISABLE_DMABUF_RENDERER themselves.
RenderingChoice decideRenderingPolicy(const GraphicsFacts& facts);

}  // namespace korvane
