// Placing, fitting, zooming and panning the picture in the view.
#include "src/view/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The offset of a picture side in a view side (from the view's near edge), and the pan clamped.
int PlaceSide(int view, int picture, int32_t* pan)
{
    if (picture <= view) {
        *pan = 0;
        return (view - picture) / 2;
    }
    *pan = std::clamp(*pan, 0, picture - view);
    return -*pan;
}

// A picture side in view pixels at the scale, whole.
int ScaledSide(int side, float scale)
{
    return std::max(1, int(std::lround(double(side) * scale)));
}

// Two scales this close are one step: the steps are fractions a float holds only nearly.
constexpr float kSameZoom = 1e-3f;

bool Empty(const ViewSides& sides)
{
    return sides.viewWidth <= 0 || sides.viewHeight <= 0 || sides.pictureWidth <= 0 ||
           sides.pictureHeight <= 0;
}

// The placement, and the pan clamped into *clamped.
PicturePlacement Place(const ViewSides& sides, const ViewState& view, ViewState* clamped)
{
    *clamped = view;
    PicturePlacement place = {0, 0, 1.0f};
    if (Empty(sides))
        return place;
    if (view.fit) {
        place.scale = FitScale(sides.viewWidth, sides.viewHeight, sides.pictureWidth,
                               sides.pictureHeight);
        place.left = int((sides.viewWidth - sides.pictureWidth * place.scale) / 2.0f);
        place.bottom = int((sides.viewHeight - sides.pictureHeight * place.scale) / 2.0f);
        return place;
    }
    place.scale = view.zoom > 0.0f ? view.zoom : 1.0f;
    const int width = ScaledSide(sides.pictureWidth, place.scale);
    const int height = ScaledSide(sides.pictureHeight, place.scale);
    place.left = PlaceSide(sides.viewWidth, width, &clamped->panX);
    // panY counts rows down from the picture's top; the view's y runs up.
    const int top = PlaceSide(sides.viewHeight, height, &clamped->panY);
    place.bottom = sides.viewHeight - top - height;
    return place;
}

}  // namespace

const float kZoomSteps[] = {1.0f / 16, 1.0f / 12, 1.0f / 8, 1.0f / 6, 1.0f / 4,
                            1.0f / 3,  1.0f / 2,  2.0f / 3, 1.0f,     1.5f,
                            2.0f,      3.0f,      4.0f,     8.0f,     16.0f};
const int kZoomStepCount = int(sizeof(kZoomSteps) / sizeof(kZoomSteps[0]));

float NextZoomStep(float scale, int direction)
{
    if (direction > 0) {
        for (int i = 0; i < kZoomStepCount; ++i) {
            if (kZoomSteps[i] > scale * (1.0f + kSameZoom))
                return kZoomSteps[i];
        }
    } else if (direction < 0) {
        for (int i = kZoomStepCount - 1; i >= 0; --i) {
            if (kZoomSteps[i] < scale * (1.0f - kSameZoom))
                return kZoomSteps[i];
        }
    }
    return scale;
}

float FitScale(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight)
{
    if (viewWidth <= 0 || viewHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return 1.0f;
    return std::min({1.0f, float(viewWidth) / float(pictureWidth),
                     float(viewHeight) / float(pictureHeight)});
}

PicturePlacement PlacePicture(const ViewSides& sides, const ViewState& view)
{
    ViewState clamped;
    return Place(sides, view, &clamped);
}

ViewState ClampedPan(const ViewSides& sides, ViewState view)
{
    ViewState clamped;
    Place(sides, view, &clamped);
    return clamped;
}

ViewState PannedBy(const ViewSides& sides, ViewState view, int dx, int dy)
{
    if (view.fit)
        return view;
    view = ClampedPan(sides, view);
    view.panX -= dx;
    view.panY -= dy;
    return ClampedPan(sides, view);
}

ViewState FitToggled(const ViewSides& sides, ViewState view)
{
    if (view.fit) {
        // One texel per pixel at the pan kept on the way in: a new picture's top left
        // corner, else the middle of what was shown before it was fitted.
        view.fit = false;
        view.zoom = 1.0f;
        return ClampedPan(sides, view);
    }
    // The pan is kept for one texel per pixel, around the middle of what is shown now; the
    // fit itself ignores it.
    const PicturePlacement before = PlacePicture(sides, view);
    KeepPointAtZoom(sides.viewWidth / 2, sides.viewHeight / 2, sides, before, 1.0f, &view);
    view.fit = true;
    return view;
}

ViewState ZoomedAt(const ViewSides& sides, ViewState view, int x, int y, int direction)
{
    const PicturePlacement before = PlacePicture(sides, view);
    const float next = NextZoomStep(before.scale, direction);
    if (next == before.scale)
        return view;
    KeepPointAtZoom(x, y, sides, before, next, &view);
    view.fit = false;
    view.zoom = next;
    return ClampedPan(sides, view);
}

ViewState StartingView(int width, int height, int largestWidth, int largestHeight)
{
    ViewState view;
    view.fit = largestWidth > 0 && largestHeight > 0 &&
               (width > largestWidth || height > largestHeight);
    return view;
}

void KeepPointAtZoom(int x, int y, const ViewSides& sides, const PicturePlacement& before,
                     float zoom, ViewState* view)
{
    const double scale = before.scale > 0.0f ? before.scale : 1.0;
    // The picture point under (x, y), in picture pixels from its top left corner.
    const double top =
        double(sides.viewHeight) - before.bottom - double(sides.pictureHeight) * scale;
    const double pointX = (x - before.left) / scale;
    const double pointY = (y - top) / scale;
    view->panX = int32_t(std::lround(pointX * zoom - x));
    view->panY = int32_t(std::lround(pointY * zoom - y));
}

float ShownScale(const ViewSides& sides, const ViewState& view)
{
    return view.fit ? FitScale(sides.viewWidth, sides.viewHeight, sides.pictureWidth,
                               sides.pictureHeight)
                    : view.zoom;
}

void ZoomTitleSuffix(float scale, char* text, int size)
{
    if (size <= 0)
        return;
    text[0] = '\0';
    if (scale == 1.0f)
        return;
    const double percent = double(scale) * 100.0;
    // Whole percents, but never a bare "100%" for a scale that is not one, nor "0%".
    const bool whole = percent >= 10.0 && std::lround(percent) != 100;
    std::snprintf(text, size_t(size), whole ? " %.0f%%" : " %.1f%%", percent);
}
