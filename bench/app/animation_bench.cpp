// Animations on a real GL context (run under a display), on the path the driver offers
// (MESA_GL_VERSION_OVERRIDE=1.5 gives the fixed-function one): how close to its due time each
// frame of a 25 fps animation is on the screen, what one frame costs against one frame of the
// one-quad program, the first frame against its decode alone, and the memory over many loops.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/support/animation.h"
#include "bench/support/photo.h"
#include "bench/support/program.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/picture.h"
#include "foundation/ref.h"
#include "foundation/surface.h"
#include "src/app.h"
#include "src/glhelp.h"
#include "src/globals.h"
#include "src/reading/workers.h"
#include "src/run.h"
#include "src/window_handlers.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 200;
constexpr int kDelayMs = 40;  // 25 frames a second

std::string g_stillPath;  // a 640 x 480 PNG: the still picture's figure, and a drop between
double g_oneQuad = 0.0;   // seconds of one frame of the one-quad program at 640 x 480

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A drop as the program takes it, served until the picture is on the screen.
bool DropUntilShown(const std::string& path)
{
    g_window->OnDropFile(path.c_str());
    return ServeUntilShown(path, false);
}

// One quad of the animation's size: the least a frame can cost.
double OneQuadSeconds()
{
    ViewPicture(kWidth, kHeight);
    OxHolder<OxSurface> photo(CreateSyntheticPhoto(kWidth, kHeight));
    COneQuadFrame quad(photo.get());
    quad.Draw();
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        const double start = Now();
        quad.Draw();
        best = std::min(best, Now() - start);
    }
    return best;
}

// The frame loop's turns (serving, then a frame when one is due, else the wait until the next
// frame is due or an event comes) for one loop of the animation: each frame's time on the
// screen (drawn and finished) against its due time from the animation's start.
void BM_AnimationTiming(benchmark::State& state, const std::string* path)
{
    const double quad = g_oneQuad;
    for (auto _ : state) {
        if (!DropUntilShown(*path) || !g_app->playing.Playing()) {
            state.SkipWithError("the animation did not play");
            return;
        }
        double start = -1.0, worst = 0.0, last = 0.0, earliest = 0.0;
        int worstIndex = 0;
        std::vector<double> lates;
        int shown = 1, lastIndex = 0;
        const double deadline = Now() + kFrames * kDelayMs / 1000.0 + 10.0;
        while (lastIndex < kFrames - 1 && Now() < deadline) {
            ServeWorkers(g_window);
            if (start < 0.0 && g_app->playing.ClockStarted()) {
                const CAnimationClock& clock = g_app->playing.Clock();
                start = clock.NextDueAt() - clock.NextDue();
            }
            if (g_app->frame.RedrawDue()) {
                g_window->OnPaint();
                glFinish();
                g_app->FrameDrawn(Now());
                const int index = g_app->playing.ShownIndex();
                if (index > lastIndex && start >= 0.0) {
                    const double late = Now() - (start + index * kDelayMs / 1000.0);
                    if (late > worst)
                        worstIndex = index;
                    worst = std::max(worst, late);
                    earliest = std::min(earliest, late);
                    lates.push_back(late);
                    last = late;
                    lastIndex = index;
                    ++shown;
                }
                continue;
            }
            const double wait = g_app->AnimationWait(Now());
            WaitMessages(wait < 0.0 ? 0.05 : wait);
        }
        std::sort(lates.begin(), lates.end());
        state.counters["median_late_ms"] = lates.empty() ? 0.0 : lates[lates.size() / 2] * 1000.0;
        state.counters["p95_late_ms"] =
            lates.empty() ? 0.0 : lates[lates.size() * 95 / 100] * 1000.0;
        state.counters["worst_late_ms"] = worst * 1000.0;
        state.counters["worst_frame"] = worstIndex;
        state.counters["earliest_ms"] = earliest * 1000.0;
        state.counters["last_late_ms"] = last * 1000.0;
        state.counters["one_quad_ms"] = quad * 1000.0;
        state.counters["worst_late_per_one_quad"] = worst / quad;
        state.counters["frames_shown"] = shown;
        DropUntilShown(g_stillPath);
    }
}

// One frame after another as fast as they come, paused and stepped: the next frame composed,
// made the picture (its textures refilled, on the fixed-function path its glow made) and
// drawn, against one frame of the one-quad program.
void BM_AnimationFrame(benchmark::State& state, const std::string* path)
{
    const double quad = g_oneQuad;
    if (!DropUntilShown(*path) || !g_app->playing.Playing()) {
        state.SkipWithError("the animation did not play");
        return;
    }
    g_paused = true;
    g_app->FollowPause();
    for (auto _ : state) {
        ServeWorkersUntilIdle(g_window);
        g_app->StepAnimation();
        g_app->DrawScene();
        glFinish();
    }
    g_paused = false;
    g_app->FollowPause();
    state.counters["one_quad_ms"] = quad * 1000.0;
    DropUntilShown(g_stillPath);
}

// The animation dropped until its first frame is on the screen.
void BM_AnimationFirstFrame(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        state.PauseTiming();
        DropUntilShown(g_stillPath);
        ServeWorkersUntilIdle(g_window);
        state.ResumeTiming();
        if (!DropUntilShown(*path)) {
            state.SkipWithError("the animation was not shown");
            return;
        }
    }
}

// The first frame's decode alone: the file read by the picture reader, no animation asked.
void BM_AnimationFirstFrameDecode(benchmark::State& state, const std::string* path)
{
    for (auto _ : state) {
        OxHolder<OxFile> file(OpenAssetFile(path->c_str()));
        OxHolder<OxSurface> picture(file ? ReadPicture(file.get()).picture : nullptr);
        if (!picture) {
            state.SkipWithError("the first frame was not read");
            return;
        }
    }
}

// Resident memory above the empty window, in frames (640 x 480 x 4 bytes): the still picture
// of the same size shown, then the animation after one loop and after fifty, stepped as fast
// as its frames come. Run it in a process of its own.
void BM_AnimationMemory(benchmark::State& state, const std::string* path)
{
    const double frameKilobytes = double(kWidth) * kHeight * 4 / 1024;
    const auto settle = [] {
        g_app->Update();
        g_app->DrawScene();
        glFinish();
        g_device->EndFrame();
        g_app->Rest();
    };
    for (auto _ : state) {
        // Nothing of a picture or an animation shown before is left.
        g_app->StopAnimation();
        ServeWorkersUntilIdle(g_window);
        g_app->source.Reset();
        ShowEmptyWindowFor(kWidth, kHeight);
        const long empty = StatusKilobytes("VmRSS");
        DropUntilShown(g_stillPath);
        settle();
        state.counters["still"] = (StatusKilobytes("VmRSS") - empty) / frameKilobytes;
        // The file's bytes, which the animation holds to compose its frames from.
        state.counters["file"] = double(ReadFileBytes(*path).size()) / 1024 / frameKilobytes;
        DropUntilShown(*path);
        g_paused = true;
        g_app->FollowPause();
        for (int loop = 1; loop <= 50; ++loop) {
            for (int frame = 0; frame < kFrames; ++frame) {
                ServeWorkersUntilIdle(g_window);
                g_app->StepAnimation();
            }
            if (loop == 1 || loop == 50) {
                settle();
                state.counters[loop == 1 ? "after_1_loop" : "after_50_loops"] =
                    (StatusKilobytes("VmRSS") - empty) / frameKilobytes;
            }
        }
        g_paused = false;
        g_app->FollowPause();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WindowHandle window = CreateAppWindow();
    if (window)
        ShowAppWindow(window);
    if (!window || CreateDevice(window) != 0) {
        std::fprintf(stderr, "animation_bench: no window or GL context (is DISPLAY set?)\n");
        return 1;
    }
    g_window = new CWin(window);
    AttachWindowObject(window, g_window);
    g_app = new CLumaApp(window);
    g_app->Reload(640, 480);
    g_device->EndFrame();  // NOTE: llvmpipe draws nothing into a window before its first swap
    g_ready = true;
    StartWorkers();
    const std::string drawing = g_hasShaders ? "glsl" : "fixed";

    char directory[] = "/tmp/glowview-animation-bench-XXXXXX";
    if (!mkdtemp(directory)) {
        std::fprintf(stderr, "animation_bench: no temporary directory\n");
        return 1;
    }
    // Each in a folder of its own: a drop reads no neighbour ahead beside the measured work.
    const std::string root = directory;
    for (const char* folder : {"/still", "/gif", "/webp"})
        mkdir((root + folder).c_str(), 0700);
    g_stillPath = root + "/still/still.png";
    static std::string gif = root + "/gif/moving.gif";
    static std::string webp = root + "/webp/moving.webp";
    {
        OxHolder<OxSurface> photo(CreateSyntheticPhoto(kWidth, kHeight));
        if (!photo || !WritePhotoPng(photo.get(), g_stillPath) ||
            !WriteMovingGif(gif, kWidth, kHeight, kFrames, kDelayMs) ||
            !WriteMovingWebp(webp, kWidth, kHeight, kFrames, kDelayMs)) {
            std::fprintf(stderr, "animation_bench: cannot write the animations\n");
            return 1;
        }
    }
    for (const std::string* path : {&gif, &webp}) {
        const std::string format = path == &gif ? "gif" : "webp";
        const std::string tail = "/" + drawing + "/" + format;
        benchmark::RegisterBenchmark(("BM_AnimationTiming" + tail).c_str(), BM_AnimationTiming,
                                     path)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_AnimationFrame" + tail).c_str(), BM_AnimationFrame,
                                     path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_AnimationFirstFrame" + tail).c_str(),
                                     BM_AnimationFirstFrame, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_AnimationFirstFrameDecode/" + format).c_str(),
                                     BM_AnimationFirstFrameDecode, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_AnimationMemory" + tail).c_str(), BM_AnimationMemory,
                                     path)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // One frame of the one-quad program once the view is the animation's.
    DropUntilShown(g_stillPath);
    g_oneQuad = OneQuadSeconds();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopWorkers();
    delete g_app;
    g_app = nullptr;
    DestroyAppWindow(window);
    delete g_window;
    g_window = nullptr;
    std::remove(g_stillPath.c_str());
    std::remove(gif.c_str());
    std::remove(webp.c_str());
    for (const char* folder : {"/still", "/gif", "/webp"})
        rmdir((root + folder).c_str());
    rmdir(directory);
    return 0;
}
