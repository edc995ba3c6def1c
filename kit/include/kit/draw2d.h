#pragma once
// Draw targets and 2D drawing. Coordinates are pixels of the current target, y down;
// right and bottom edges are exclusive. "transparency" 1 uses the image's alpha.
#include "kit/types.h"

int SetMultisampleMode(int samples, int quality);  // applies to the next off-screen image
KitHandle CreateOffscreenImage(int width, int height, int alpha);
int SelectDrawTarget(KitHandle target);  // image or DrawTargetBackBuffer; resets clip and camera
int ClearDepthBuffer();

int DrawImage(int x, int y, KitHandle image, int transparency);
int DrawMirroredImage(int x, int y, KitHandle image, int transparency);
int DrawImageRegion(int x, int y, int srcX, int srcY, int width, int height, KitHandle image,
                    int transparency, int mirror);
int DrawImageRegionF(float x, float y, int srcX, int srcY, int width, int height, KitHandle image,
                     int transparency, int mirror);
int DrawRotatedImage(int cx, int cy, double scale, double angle, KitHandle image, int transparency,
                     int mirror);
int DrawRotatedImageF(float cx, float cy, double scale, double angle, KitHandle image,
                      int transparency, int mirror);
int DrawRotatedImageRegion(int cx, int cy, int srcX, int srcY, int width, int height, double scale,
                           double angle, KitHandle image, int transparency, int mirror);
int DrawRotatedImageRegionF(float cx, float cy, int srcX, int srcY, int width, int height,
                            double scale, double angle, KitHandle image, int transparency,
                            int mirror);
int FillRectangle(int x1, int y1, int x2, int y2, PackedColor color);
int DrawRectangle(int x1, int y1, int x2, int y2, PackedColor color, int fill);
PackedColor MakeColor(int r, int g, int b);
int SetBlendMode(BlendMode mode, int parameter);
int SetDrawFilterMode(int mode);  // 0 nearest, 1 bilinear
int SetClipRectangle(int x1, int y1, int x2, int y2);  // clamped to the target
