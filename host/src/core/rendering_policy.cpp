/*
 * Chooses how the web view composites from facts already gathered about the machine, without
 * probing anything itself. softwareGl reduces those facts to one yes or no, which sets the default
 * policy; a recognised override then replaces the policy but not the frame transport setting.
 */
#include "core/rendering_policy.h"

#include <algorithm>
#include <cctype>

namespace korvane {

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Any text but "0" counts as set, even "false".
bool setFlag(const std::string& value) { return !value.empty() && value != "0"; }

}  // namespace

// Case is ignored. "auto", an empty string or a misspelling gives null, which
// decideRenderingPolicy takes as no override.
std::optional<RenderingPolicy> parseRenderingPolicy(std::string_view text) {
  const std::string name = lowered(text);
  if (name == "always") return RenderingPolicy::Always;
  if (name == "never") return RenderingPolicy::Never;
  if (name == "ondemand" || name == "on-demand") return RenderingPolicy::OnDemand;
  return std::nullopt;
}

std::string_view renderingPolicyName(RenderingPolicy policy) {
  switch (policy) {
    case RenderingPolicy::Always:
      return "always";
    case RenderingPolicy::OnDemand:
      return "ondemand";
    case RenderingPolicy::Never:
      return "never";
  }
  // Reached only by a value outside the enumerators, which an enum class can still hold after a
  // cast.
  return "never";
}

bool softwareGl(const GraphicsFacts& facts) {
  if (setFlag(facts.libglAlwaysSoftware)) return true;
  const std::string driver = lowered(facts.galliumDriver);
  if (driver == "llvmpipe" || driver == "softpipe" || driver == "swrast") return true;
  if (!facts.renderNode) return true;
  // On Wayland the render node alone is enough. Elsewhere the display must offer DRI too, so a
  // machine with a GPU still counts as software when its display server lacks direct rendering.
  return !facts.waylandDisplay && !facts.displayHasDri;
}

RenderingChoice decideRenderingPolicy(const GraphicsFacts& facts) {
  const bool software = softwareGl(facts);
  RenderingChoice choice{software ? RenderingPolicy::Never : RenderingPolicy::Always,
                         software ? "software OpenGL" : "hardware OpenGL"};
  // With "always" on a software GL machine the policy becomes Always and the reason changes, yet
  // disableDmabufRenderer is still true if the user left that variable empty.
  if (const auto forced = parseRenderingPolicy(facts.overrideSetting)) {
    choice.policy = *forced;
    choice.reason = "set by KORVANE_RENDERING";
  }
  // The frame transport follows the machine, whatever policy was forced.
  choice.disableDmabufRenderer = software && facts.dmabufRendererSetting.empty();
  return choice;
}

}  // namespace korvane
