// How the picture is shown beyond one texel per pixel: fitted, zoomed and panned, as a value,
// and the pure functions that place, fit, zoom and pan it.
#pragma once

#include <cstdint>

// Fit, zoom and pan: how the picture is shown in the view.
struct ViewState {
    bool fit = false;   // the whole picture scaled down to the view
    float zoom = 1.0f;  // view pixels a picture pixel when not fitted: one of the zoom steps
    // View pixels from the scaled picture's top left corner to the view's, while the picture
    // is larger than the view; placing the picture clamps them into it.
    int32_t panX = 0;
    int32_t panY = 0;
};

// The sides a placement needs: the view's and the picture's.
struct ViewSides {
    int viewWidth;
    int viewHeight;
    int pictureWidth;
    int pictureHeight;
};

// Where the picture lies in the view: its lower left corner at (left, bottom) in view
// pixels (y up) and one picture pixel `scale` view pixels wide.
struct PicturePlacement {
    int left;
    int bottom;
    float scale;
};

// Places the picture: centred where it fits, else shifted by the pan clamped into the
// picture; fitted, scaled down to fit whole, else drawn `zoom` view pixels a picture pixel.
// Offsets are whole pixels, so at zoom 1 every texel lands on one pixel.
PicturePlacement PlacePicture(const ViewSides& sides, const ViewState& view);
// The view with its pan clamped as PlacePicture clamps it.
ViewState ClampedPan(const ViewSides& sides, ViewState view);
// The picture moved right by dx and down by dy view pixels, within its edges; a fitted
// picture does not move.
ViewState PannedBy(const ViewSides& sides, ViewState view, int dx, int dy);
// The whole picture fitted to the view, or back to one texel per pixel around the middle of
// what was shown before it was fitted.
ViewState FitToggled(const ViewSides& sides, ViewState view);
// One zoom step in (direction > 0) or out, keeping the picture point under the view point
// (x, y), counted from the view's top left corner, where it is; the view unchanged at either
// end of the steps.
ViewState ZoomedAt(const ViewSides& sides, ViewState view, int x, int y, int direction);
// A new picture of width x height opens at one texel per pixel from its top left corner,
// or fitted when it is larger than the largest client area (0 x 0: unknown) allows.
ViewState StartingView(int width, int height, int largestWidth, int largestHeight);
// The pan that keeps the picture point under the view point (x, y), counted in view pixels
// from the view's top left corner, where it is when the picture goes from its placement
// `before` to `zoom` view pixels a picture pixel; written to view unclamped.
void KeepPointAtZoom(int x, int y, const ViewSides& sides, const PicturePlacement& before,
                     float zoom, ViewState* view);
// View pixels a picture pixel, fitted or zoomed.
float ShownScale(const ViewSides& sides, const ViewState& view);

// The scale that shows the whole picture in the view: at most 1, never enlarged.
float FitScale(int viewWidth, int viewHeight, int pictureWidth, int pictureHeight);

// The zoom steps, smallest to largest; 1 (one texel per pixel) is among them.
extern const float kZoomSteps[];
extern const int kZoomStepCount;

// The next zoom step above `scale` (direction > 0) or below it (direction < 0); at either
// end of the steps the end step, and `scale` itself when it lies beyond that end already.
float NextZoomStep(float scale, int direction);

// The zoom as the title shows it, " 37%", or "" at one texel per pixel.
void ZoomTitleSuffix(float scale, char* text, int size);
