// Renderer benchmarks: the main menu and the match screen (four colors, every piece on the board)
// in windows of 960 x 640 and 2048 x 1536 drawn by the software renderer and by the rasteriser it replaced,
// one after the other in the same process. Each prints frames/s; the summary at the end gives the
// ratio of each pair. Only drawing is timed: the screen is set up, and its animations settled, first;
// the span renderer draws each of these frames whole.
//
// Render/match/live: the first 30 s of a match the computer plays for all four colors (dice rolling,
// pieces walking, turns changing), the clock moved on a frame between draws, drawn by the span renderer
// redrawing only what changed ("changed") and whole ("whole"). The time of the frame's update is not counted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ai/ordenador.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/file_utils.h"
#include "engine/log.h"
#include "engine/software_renderer.h"
#include "engine/sprite.h"
#include "engine_sdl/sdl_loaders.h"
#include "match/tablero_scene.h"
#include "menu/main_scene.h"
#include "reference_renderer.h"
#include "rules/quindal.h"
#include "shell/app_delegate.h"
#include "shell/local_storage.h"
#include "shell/nb.h"
#include "shell/screens.h"

namespace {

// Virtual time the screen runs before drawing is timed, so fades and entrances are over.
constexpr float kSettleSeconds = 2;
constexpr float kFrame = 1.0f / 30;

enum class Screen { menu, match, computerMatch };

// The game started on a w x h surface with one screen showing; everything undone at the end.
class ScreenSetUp {
public:
    ScreenSetUp(Screen screen, float w, float h) {
        char tmpl[] = "/tmp/quindal-render-bench-XXXXXX";
        dir_ = std::string(mkdtemp(tmpl)) + "/";
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setWritablePath(dir_);
        files->setDefaultResourceRoot(QUINDAL_ART_DIR);
        engine::setLogLevel(engine::LogLevel::Error);
        engine::sdl::installLoaders();
        engine::AudioEngine::getInstance()->setBackend(nullptr);
        velmorix::clearScreenLoaders();
        velmorix::registerScreenLoader("MainScene",
                                       []() -> engine::NodeLoader* { return MainSceneLoader::loader(); });
        registerMatchScreens();
        engine::Director* d = engine::Director::getInstance();
        d->setFrameSize({w, h});
        app_ = std::make_unique<AppDelegate>();
        app_->applicationDidFinishLaunching();
        if (screen == Screen::menu) {
            velmorix::loadScreen("MainScene");
        } else {
            engine::Scene* scene = velmorix::createScreenScene("TableroScene");
            auto* match = scene ? dynamic_cast<TableroScene*>(scene->getChildren().front()) : nullptr;
            if (match) {
                std::map<std::string, quindal::ai::Nivel> computers;
                if (screen == Screen::computerMatch) {
                    for (const char* c : {"red", "blue", "green", "yellow"})
                        computers[c] = quindal::ai::Nivel::Normal;
                }
                match->createLocalGame({{"red", "avatars3"},
                                        {"blue", "avatars17"},
                                        {"green", "avatars8"},
                                        {"yellow", "avatars30"}},
                                       computers);
                d->replaceScene(scene);
            }
        }
        const int frames = static_cast<int>(kSettleSeconds / kFrame);
        for (int i = 0; i < frames; ++i) d->tick(kFrame);
    }
    ~ScreenSetUp() {
        app_.reset();
        engine::Director::reset();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::reset();
        sys::LocalStorage::reset();
        velmorix::nb::reset();
        velmorix::clearScreenLoaders();
        std::filesystem::remove_all(dir_);
    }

private:
    std::string dir_;
    std::unique_ptr<AppDelegate> app_;
};

// The console report, plus the frames/s of each run kept for the ratios printed at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.real_accumulated_time > 0) {
                fps_[r.benchmark_name()] = static_cast<double>(r.iterations) / r.real_accumulated_time;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // One line for each screen and size: both renderers' frames/s and their ratio.
    void printRatios() const {
        std::printf("\n%-20s %14s %14s %8s\n", "frames/s", "reference", "span", "ratio");
        for (const auto& [name, fps] : fps_) {
            const size_t at = name.find("/reference");
            if (at == std::string::npos) continue;
            std::string span = name;
            span.replace(at, std::string("/reference").size(), "/span");
            auto it = fps_.find(span);
            if (it == fps_.end()) continue;
            // "Render/match/reference/960/640/real_time" reads "match 960x640".
            std::string label = name.substr(0, name.find("/real_time"));
            label.erase(at, std::string("/reference").size());
            label.erase(0, std::string("Render/").size());
            for (char& c : label) c = c == '/' ? ' ' : c;
            const size_t height = label.rfind(' ');
            if (height != std::string::npos) label[height] = 'x';
            std::printf("%-20s %14.1f %14.1f %7.1fx\n", label.c_str(), fps, it->second, it->second / fps);
        }
    }

private:
    std::map<std::string, double> fps_;
};

template <class R>
void drawFrames(benchmark::State& state, Screen screen) {
    const float w = static_cast<float>(state.range(0)), h = static_cast<float>(state.range(1));
    ScreenSetUp setUp(screen, w, h);
    R renderer;
    if constexpr (std::is_same_v<R, engine::SoftwareRenderer>) renderer.setRedrawChangedOnly(false);
    engine::Director* d = engine::Director::getInstance();
    d->setRenderer(&renderer);
    d->drawScene();  // the first draw decodes the pictures
    // The image is the design size times the content scale, which a window of another shape does not
    // fill exactly (2048 x 1536 draws 1920 x 1440).
    state.SetLabel("image " + std::to_string(renderer.getWidth()) + "x" +
                   std::to_string(renderer.getHeight()));
    for (auto _ : state) {
        d->drawScene();
        benchmark::DoNotOptimize(renderer.getPixels().data());
    }
    d->setRenderer(nullptr);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The computer's match running: the clock moves a frame, untimed, before each timed draw. The same
// dice every run, and a fixed number of frames (the first 30 s of the match, several turns).
constexpr int kLiveFrames = 900;

void BM_Live(benchmark::State& state, bool changedOnly) {
    const float w = static_cast<float>(state.range(0)), h = static_cast<float>(state.range(1));
    quindal::Quindal::sharedInstance()->getGenerador().sembrar(5);
    ScreenSetUp setUp(Screen::computerMatch, w, h);
    engine::SoftwareRenderer renderer;
    renderer.setRedrawChangedOnly(changedOnly);
    engine::Director* d = engine::Director::getInstance();
    d->setRenderer(&renderer);
    d->drawScene();
    state.SetLabel("image " + std::to_string(renderer.getWidth()) + "x" +
                   std::to_string(renderer.getHeight()));
    double redrawn = 0;
    std::vector<double> frameMs;
    for (auto _ : state) {
        state.PauseTiming();
        d->setRenderer(nullptr);  // a tick draws too; only the draw below is timed
        d->tick(kFrame);
        d->setRenderer(&renderer);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        d->drawScene();
        benchmark::DoNotOptimize(renderer.getPixels().data());
        frameMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        redrawn += static_cast<double>(renderer.getRedrawnPixels());
    }
    d->setRenderer(nullptr);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The share of the image drawn afresh, over the frames.
    state.counters["redrawn"] = redrawn / std::max<double>(1, static_cast<double>(state.iterations())) /
                                (static_cast<double>(renderer.getWidth()) * renderer.getHeight());
    // Most frames of a match change little; the slow ones (a die rolling across, a whole-screen panel)
    // are what a player would notice.
    std::sort(frameMs.begin(), frameMs.end());
    if (!frameMs.empty()) {
        state.counters["p99_ms"] = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
        state.counters["max_ms"] = frameMs.back();
    }
}

void BM_Reference(benchmark::State& state, Screen screen) {
    drawFrames<engine::ReferenceRenderer>(state, screen);
}
void BM_Span(benchmark::State& state, Screen screen) {
    drawFrames<engine::SoftwareRenderer>(state, screen);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (auto [name, screen] : {std::pair{"menu", Screen::menu}, std::pair{"match", Screen::match}}) {
        for (auto [w, h] : {std::pair{960, 640}, std::pair{2048, 1536}}) {
            // Old and new one after the other for each screen and size.
            benchmark::RegisterBenchmark((std::string("Render/") + name + "/reference").c_str(), BM_Reference,
                                         screen)
                ->Args({w, h})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark((std::string("Render/") + name + "/span").c_str(), BM_Span, screen)
                ->Args({w, h})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    for (auto [w, h] : {std::pair{960, 640}, std::pair{2048, 1536}}) {
        for (auto [mode, changedOnly] : {std::pair{"changed", true}, std::pair{"whole", false}}) {
            benchmark::RegisterBenchmark((std::string("Render/match/live/") + mode).c_str(), BM_Live,
                                         changedOnly)
                ->Args({w, h})
                ->Iterations(kLiveFrames)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
