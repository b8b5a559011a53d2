/*
 * Checks how decideRenderingPolicy turns facts about the machine and the user's settings into a
 * compositing policy and a choice of frame transport. Each case starts either from default facts,
 * which count as software GL, or from gpuDesktop, and then changes a field or two, so a failure
 * points at the fact that was misjudged.
 */
#include "core/rendering_policy.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

GraphicsFacts gpuDesktop() {
  GraphicsFacts facts;
  facts.displayHasDri = true;
  facts.renderNode = true;
  return facts;
}

TEST(RenderingPolicy, SoftwareGlTurnsCompositingOffAndAGpuTurnsItOn) {
  EXPECT_EQ(decideRenderingPolicy(gpuDesktop()).policy, RenderingPolicy::Always);

  GraphicsFacts xvfb = gpuDesktop();  // a GPU in the machine, but a server without DRI
  xvfb.displayHasDri = false;
  EXPECT_EQ(decideRenderingPolicy(xvfb).policy, RenderingPolicy::Never);

  GraphicsFacts noGpu = gpuDesktop();
  noGpu.renderNode = false;
  EXPECT_EQ(decideRenderingPolicy(noGpu).policy, RenderingPolicy::Never);

  GraphicsFacts wayland = gpuDesktop();
  // DRI is missing here too, yet the answer stays Always: with a Wayland display the render node
  // is enough.
  wayland.displayHasDri = false;
  wayland.waylandDisplay = true;
  EXPECT_EQ(decideRenderingPolicy(wayland).policy, RenderingPolicy::Always);

  // Either variable alone forces software GL on a GPU machine. The mixed case of "SoftPipe" shows
  // that driver names are matched without regard to case.
  for (const auto& [software, driver] : {std::pair{"1", ""}, std::pair{"true", ""},
                                         std::pair{"", "llvmpipe"}, std::pair{"", "SoftPipe"}}) {
    GraphicsFacts facts = gpuDesktop();
    facts.libglAlwaysSoftware = software;
    facts.galliumDriver = driver;
    EXPECT_EQ(decideRenderingPolicy(facts).policy, RenderingPolicy::Never) << software << driver;
  }
  GraphicsFacts zero = gpuDesktop();
  zero.libglAlwaysSoftware = "0";
  EXPECT_EQ(decideRenderingPolicy(zero).policy, RenderingPolicy::Always);
}

TEST(RenderingPolicy, AValidOverrideWinsAndAnythingElseIsIgnored) {
  // The starting facts decide the last two rows: "auto" and the unknown "fast" both fall back to
  // what the machine gets, which is Never here.
  GraphicsFacts facts;  // software GL
  for (const auto& [setting, policy] :
       {std::pair{"always", RenderingPolicy::Always},
        std::pair{"ONDEMAND", RenderingPolicy::OnDemand},
        std::pair{"on-demand", RenderingPolicy::OnDemand},
        std::pair{"never", RenderingPolicy::Never}, std::pair{"auto", RenderingPolicy::Never},
        std::pair{"fast", RenderingPolicy::Never}}) {
    facts.overrideSetting = setting;
    EXPECT_EQ(decideRenderingPolicy(facts).policy, policy) << setting;
  }
  EXPECT_EQ(renderingPolicyName(RenderingPolicy::OnDemand), "ondemand");
}

TEST(RenderingPolicy, SoftwareGlSendsFramesThroughSharedMemoryUnlessTheUserChose) {
  GraphicsFacts xvfb;  // no render node, no DRI
  EXPECT_TRUE(decideRenderingPolicy(xvfb).disableDmabufRenderer);
  xvfb.overrideSetting = "always";  // a forced policy keeps the transport the machine needs
  EXPECT_TRUE(decideRenderingPolicy(xvfb).disableDmabufRenderer);
  // Both values count as a choice by the user, even "0", so the host leaves the transport alone
  // although the machine has no GPU.
  for (const char* chosen : {"1", "0"}) {
    xvfb.dmabufRendererSetting = chosen;
    EXPECT_FALSE(decideRenderingPolicy(xvfb).disableDmabufRenderer) << chosen;
  }
  EXPECT_FALSE(decideRenderingPolicy(gpuDesktop()).disableDmabufRenderer);
}

}  // namespace
}  // namespace korvane
