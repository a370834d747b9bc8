#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/show_source.h"
#include "host/render.h"

namespace marquee::cli {

namespace {

// Until the window player exists, running a show records it headless.
int runShowFile(const std::string& path) {
    std::string error;
    auto image = loadShowSource(path, error);
    if (!image) {
        std::fprintf(stderr, "marquee run: %s\n", error.c_str());
        return 1;
    }
    RenderOptions options;
    options.capture = Capture::frames;
    options.pngDir = "marquee-run";
    options.wavPath = "marquee-run/speaker.wav";
    options.machine.startTicks = hostTimeOfDayTicks();
    const RenderResult r = renderShow(*image, options);
    if (!r.ok) {
        std::fprintf(stderr, "marquee run: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("marquee run: no window player yet; recorded %llu show frames and the speaker "
                "into marquee-run/\n",
                static_cast<unsigned long long>(r.showFrames));
    return 0;
}

}  // namespace

int runBuiltinShow() { return runShowFile(""); }

void addRunCommand(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("run", "Run a show (default: the built-in show)");
    cmd->add_option("show", *path, "Show file");
    cmd->callback([path] { throw CLI::RuntimeError(runShowFile(*path)); });
}

}  // namespace marquee::cli
