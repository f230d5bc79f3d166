// Animations for the benchmarks: the synthetic photo moving sideways a little each frame,
// written as an animated GIF (one fixed palette) or an animated lossy WebP.
#pragma once

#include <string>

// `frames` frames of width x height, each shown delayMs, played for ever; false on failure.
bool WriteMovingGif(const std::string& path, int width, int height, int frames, int delayMs);
bool WriteMovingWebp(const std::string& path, int width, int height, int frames, int delayMs);
