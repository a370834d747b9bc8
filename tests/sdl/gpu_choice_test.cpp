// The window's renderer choice by the OpenGL driver's own name: the processor's rasterisers
// are turned down, real graphics processors (some with "LLVM" in their names) are not.
#include <gtest/gtest.h>

#include "sdl/gpu_choice.h"

namespace marquee {
namespace {

TEST(GpuChoice, TellsSoftwareRasterizersFromGraphicsProcessors) {
    const struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
        {"virgl (Mesa Intel(R) Xe Graphics)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSoftwareRasterizer(c.name), c.software) << c.name;
    }
}

}  // namespace
}  // namespace marquee
