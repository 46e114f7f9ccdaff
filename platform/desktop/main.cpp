// quindal — the process entry on desktop.
//
//   quindal --headless --frames N     run N frames on the virtual clock without a display, then exit
//   quindal --size WxH                the window's (or headless frame's) size in pixels
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/director.h"
#include "engine/layer.h"
#include "engine/log.h"

namespace {

struct Options {
    bool headless = false;
    long frames = -1;
    int width = 960;
    int height = 640;
};

void usage() {
    std::fprintf(stderr,
                 "usage: quindal [--headless] [--frames N] [--size WxH]\n"
                 "  --headless   run without a window on the virtual clock\n"
                 "  --frames N   stop after N frames\n"
                 "  --size WxH   frame size in pixels (default 960x640)\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames" && i + 1 < argc) {
            char* end = nullptr;
            o.frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end || o.frames < 0) return false;
        } else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0)
                return false;
        } else if (a == "--help" || a == "-h") {
            usage();
            std::exit(0);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    if (!o.headless) {
        // The window back end is not part of this build yet; run headless rather than fail.
        ENGINE_LOGW("quindal: no window back end yet, running headless");
        o.headless = true;
    }
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize({static_cast<float>(o.width), static_cast<float>(o.height)});
    director->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::FixedHeight);
    director->runWithScene(engine::Scene::create());
    const float dt = static_cast<float>(director->getAnimationInterval());
    long frames = o.frames < 0 ? 180 : o.frames;
    for (long i = 0; i < frames; ++i) director->tick(dt);
    ENGINE_LOG("quindal: ran %ld frames headless", frames);
    engine::Director::reset();
    return 0;
}
