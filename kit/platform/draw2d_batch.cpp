// The batched 2D renderer: pictures, rectangles and glyphs queued as textured quads and sent to
// the current target in one draw per run of quads that share a picture and a sampler.
#include <algorithm>
#include <cmath>

#include "draw2d_state.h"
#include "draw_checks.h"
#include "headless_draw.h"
#include "kit/draw2d.h"

namespace {

// Queues pictures, filled and outlined rectangles, and glyphs as two-triangle quads in
// gDraw.vertices, and draws each run that shares a texture and sampler with one glDrawArrays. The
// public draw calls go through DrawWhole or DrawRegion, or their rotated forms. These check the
// request and either hand it to the headless recorder or work out four corners and pass them
// through DrawRegionQuad to EmitQuad. StartBatching must run before the first flush, and blend and
// filter modes are read as each quad is queued. The vertex shader below turns pixel coordinates,
// with y growing downward, into clip space: on a 640x480 target (0,0) maps to (-1,1) and (640,480)
// to (1,-1). The mode attribute arrives as a float and is rounded to an int.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uTargetSize;
out vec2 vUv;
out vec4 vColor;
flat out int vMode;
void main() {
  gl_Position = vec4(aPos.x / uTargetSize.x * 2.0 - 1.0, 1.0 - aPos.y / uTargetSize.y * 2.0, 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
  vMode = int(aMode + 0.5);
}
)";

// Mode 0 multiplies texture and vertex colour and keeps the texture's alpha. Mode 1 forces the
// texel alpha to 1, so the picture covers what lies below. Modes 2 and 3 take the vertex colour
// and use the red or green texel as its coverage, so one glyph texture can hold two masks.
const char* kFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in int vMode;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTexture, vUv);
  if (vMode == 0) fragColor = t * vColor;
  else if (vMode == 1) fragColor = vec4(t.rgb, 1.0) * vColor;
  else if (vMode == 2) fragColor = vec4(vColor.rgb, vColor.a * t.r);
  else fragColor = vec4(vColor.rgb, vColor.a * t.g);
}
)";

// The alpha every quad carries is the blend parameter, clamped to 0..255, in Alpha mode, and 255
// otherwise. For example, a parameter of 128 becomes vertex alpha 128, about half coverage after
// the fragment shader's multiply.
uint8_t Opacity() {
  return gDraw.blendMode == BlendMode::Alpha ? uint8_t(std::clamp(gDraw.blendParameter, 0, 255)) : 255;
}

struct Corner {
  double x, y;
};

// Queues one textured quad: corners top-left, top-right, bottom-right, bottom-left.
void EmitQuad(GLuint texture, int sampler, const Corner c[4], float u0, float v0, float u1, float v1,
              PackedColor color, uint8_t alpha, int mode) {
  // One draw binds one texture and one sampler. Quads already queued with another pair are
  // therefore sent before this quad starts a new run.
  if (texture != gDraw.batchTexture || sampler != gDraw.batchSampler) {
    FlushBatch();
    gDraw.batchTexture = texture;
    gDraw.batchSampler = sampler;
  }
  // PackedColor is 0xRRGGBB; for example, 0xFF8000 gives r 255, g 128, b 0.
  uint8_t r = uint8_t(color >> 16), g = uint8_t(color >> 8), b = uint8_t(color);
  float m = float(mode);
  Vertex2D q[4] = {
      {float(c[0].x), float(c[0].y), u0, v0, r, g, b, alpha, m},
      {float(c[1].x), float(c[1].y), u1, v0, r, g, b, alpha, m},
      {float(c[2].x), float(c[2].y), u1, v1, r, g, b, alpha, m},
      {float(c[3].x), float(c[3].y), u0, v1, r, g, b, alpha, m},
  };
  // The quad is two triangles, 0-1-2 and 0-2-3, so each quad adds six vertices and no index buffer
  // is needed.
  gDraw.vertices.insert(gDraw.vertices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
}

// An opaque off-screen picture put whole, unscaled and unmirrored over a target of its size (the
// scene picture onto the back buffer each frame) is copied by the driver, straight out of the
// multisampled surface when it has one: the same pixels as the textured quad, without drawing it.
bool CopyWholePicture(GlImage& img, int srcX, int srcY, int w, int h, const Corner c[4], int mirror) {
  auto& t = *gDraw.target;
  // Each of these conditions would give different pixels than a straight copy, so the function
  // returns false and the caller draws the quad instead.
  if (!img.isTarget || img.hasAlpha || mirror || Opacity() != 255 || t.samples > 0) return false;
  if (srcX != 0 || srcY != 0 || w != img.width || h != img.height || t.width != w || t.height != h) return false;
  // The corners must be exactly the target's rectangle. A rotated draw with angle 0 and scale 1,
  // centred at (w/2, h/2), also matches, since cos 0 and sin 0 are exact.
  const Corner whole[4] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
  for (int i = 0; i < 4; ++i)
    if (c[i].x != whole[i].x || c[i].y != whole[i].y) return false;
  if (img.samples > 0 && img.needsResolve && t.hasAlpha) return false;  // a resolve keeps the format
  // Queued quads go first so they land before the copy overwrites the target.
  FlushBatch();
  PrepareTarget();  // the copy leaves depth as it was
  // With a resolve pending, the single-sample texture is out of date, so the copy reads the
  // multisampled surface and resolves while copying.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, img.samples > 0 && img.needsResolve ? img.msFbo : img.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.fbo);
  // The clip still holds; without one the driver can copy the memory as it is.
  if (gDraw.clipX1 == 0 && gDraw.clipY1 == 0 && gDraw.clipX2 == w && gDraw.clipY2 == h) glDisable(GL_SCISSOR_TEST);
  // Both rectangles are the same size and the filter is GL_NEAREST, so each pixel is copied one to
  // one.
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // This puts back the combined framebuffer binding, and ApplyClip turns scissor back on after the
  // disable above.
  BindTarget();
  return true;
}

// Draws a source region of a checked picture into a quad.
void DrawRegionQuad(GlImage& img, int srcX, int srcY, int w, int h, const Corner c[4], int transparency,
                    int mirror) {
  if (CopyWholePicture(img, srcX, srcY, w, h, c, mirror)) return;
  // A multisampled picture with pending draws is resolved into its texture before it is sampled.
  ResolveGlImage(img);
  // Texture coordinates are fractions of the picture size. For example, a 200x100 picture with
  // srcX 50 and w 100 gives u0 0.25 and u1 0.75.
  float u0 = float(srcX) / img.width, u1 = float(srcX + w) / img.width;
  float v0 = float(srcY) / img.height, v1 = float(srcY + h) / img.height;
  // Target pictures store rows bottom-up, so v is mirrored: srcY 0 and h 100 on a 100-high target
  // give v0 1 and v1 0.
  if (img.bottomUp) {
    v0 = 1.0f - v0;
    v1 = 1.0f - v1;
  }
  // Swapping u flips the picture left to right inside the same corners.
  if (mirror) std::swap(u0, u1);
  // White vertex colour leaves the texels unchanged. A nonzero transparency picks mode 0, which
  // keeps the picture's alpha; zero picks mode 1, which draws the picture opaque.
  EmitQuad(img.texture, gDraw.filterMode, c, u0, v0, u1, v1, 0xFFFFFF, Opacity(), transparency ? 0 : 1);
}

// A region of a picture with its top-left corner at (x, y), on either path.
int DrawRegionAt(double x, double y, int srcX, int srcY, int w, int h, KitHandle handle,
                 const std::shared_ptr<GlImage>& img, int transparency, int mirror) {
  // Only a positive check result goes on to draw; zero or a negative value is returned to the
  // caller as it is.
  const int check = CheckPictureDraw(img.get(), w, h);
  if (check <= 0) return check;
  if (UsesHeadlessDrawing()) {
    // The headless path records the request with its handle instead of drawing, and reports
    // success.
    HeadlessRecordPicture({.image = handle, .srcX = srcX, .srcY = srcY, .width = w, .height = h, .x = float(x),
                           .y = float(y), .transparency = transparency, .mirror = mirror});
    return 0;
  }
  // The quad is unscaled and axis-aligned: w by h pixels from (x, y).
  Corner c[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  DrawRegionQuad(*img, srcX, srcY, w, h, c, transparency, mirror);
  return 0;
}

int DrawRegion(double x, double y, int srcX, int srcY, int w, int h, KitHandle handle, int transparency,
               int mirror) {
  return DrawRegionAt(x, y, srcX, srcY, w, h, handle, FindDrawableImage(handle), transparency, mirror);
}

int DrawWhole(double x, double y, KitHandle handle, int transparency, int mirror) {
  // A handle that finds no image gives a size of 0 by 0 and a null pointer, and the check decides
  // what to return.
  auto img = FindDrawableImage(handle);
  return DrawRegionAt(x, y, 0, 0, img ? img->width : 0, img ? img->height : 0, handle, img, transparency, mirror);
}

// A region of a picture scaled and turned about its centre (cx, cy), on either path.
int DrawRotatedAt(double cx, double cy, int srcX, int srcY, int w, int h, double scale, double angle,
                  KitHandle handle, const std::shared_ptr<GlImage>& img, int transparency, int mirror) {
  // The rotated check also sees scale and angle; as above, only a positive result draws.
  const int check = CheckRotatedDraw(img.get(), w, h, scale, angle);
  if (check <= 0) return check;
  if (UsesHeadlessDrawing()) {
    HeadlessRecordPicture({.image = handle, .srcX = srcX, .srcY = srcY, .width = w, .height = h, .x = float(cx),
                           .y = float(cy), .rotated = true, .scale = scale, .angle = angle,
                           .transparency = transparency, .mirror = mirror});
    return 0;
  }
  // These are half sizes after scaling; for example, w 40 and scale 0.5 give hw 10.
  double hw = w * scale / 2.0, hh = h * scale / 2.0;
  double cs = std::cos(angle), sn = std::sin(angle);
  // y grows downward, so a positive angle turns clockwise on the screen.
  const double local[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  Corner c[4];
  for (int i = 0; i < 4; ++i) {
    // Each corner is rotated about the origin and then moved to the centre. With angle pi/2, hw 10
    // and hh 5, the corner (-10, -5) lands at (cx + 5, cy - 10).
    c[i].x = cx + local[i][0] * cs - local[i][1] * sn;
    c[i].y = cy + local[i][0] * sn + local[i][1] * cs;
  }
  DrawRegionQuad(*img, srcX, srcY, w, h, c, transparency, mirror);
  return 0;
}

int DrawRotatedRegion(double cx, double cy, int srcX, int srcY, int w, int h, double scale, double angle,
                      KitHandle handle, int transparency, int mirror) {
  return DrawRotatedAt(cx, cy, srcX, srcY, w, h, scale, angle, handle, FindDrawableImage(handle), transparency,
                       mirror);
}

int DrawRotatedWhole(double cx, double cy, double scale, double angle, KitHandle handle, int transparency,
                     int mirror) {
  auto img = FindDrawableImage(handle);
  return DrawRotatedAt(cx, cy, 0, 0, img ? img->width : 0, img ? img->height : 0, scale, angle, handle, img,
                       transparency, mirror);
}

}  // namespace

// This needs a current GL context before anything flushes. It returns false when the program fails
// to build, and then nothing else is made.
bool StartBatching() {
  gDraw.program = CompileGlProgram(kVertexShader, kFragmentShader);
  if (!gDraw.program) return false;
  gDraw.targetSizeLocation = glGetUniformLocation(gDraw.program, "uTargetSize");
  glUseProgram(gDraw.program);
  // The fragment shader's sampler reads texture unit 0, the unit FlushBatch binds the batch
  // texture to.
  glUniform1i(glGetUniformLocation(gDraw.program, "uTexture"), 0);
  glGenVertexArrays(1, &gDraw.vao);
  glGenBuffers(1, &gDraw.vbo);
  glBindVertexArray(gDraw.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gDraw.vbo);
  glEnableVertexAttribArray(0);
  // The attribute layout mirrors Vertex2D: position and uv as floats, the four colour bytes
  // normalised to 0..1, and mode as a float that the vertex shader rounds.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, x));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, u));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, r));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, mode));
  // Sampler 0 is nearest and sampler 1 bilinear, matching the two filter modes SetDrawFilterMode
  // accepts. Clamping to the edge stops bilinear sampling at a picture's border from wrapping to
  // texels of the opposite edge.
  glGenSamplers(2, gDraw.samplers);
  for (int i = 0; i < 2; ++i) {
    GLint f = i == 0 ? GL_NEAREST : GL_LINEAR;
    glSamplerParameteri(gDraw.samplers[i], GL_TEXTURE_MIN_FILTER, f);
    glSamplerParameteri(gDraw.samplers[i], GL_TEXTURE_MAG_FILTER, f);
    glSamplerParameteri(gDraw.samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(gDraw.samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // This is one opaque white texel. Multiplied by the vertex colour in mode 0, it gives the plain
  // colour that rectangles are filled with.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &gDraw.whiteTexture);
  glBindTexture(GL_TEXTURE_2D, gDraw.whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // With a single level and MAX_LEVEL 0, the texture is complete without mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return true;
}

void StopBatching() {
  // Names are deleted only when a program was made; StopDraw2D resets gDraw right after.
  if (gDraw.program) {
    glDeleteProgram(gDraw.program);
    glDeleteVertexArrays(1, &gDraw.vao);
    glDeleteBuffers(1, &gDraw.vbo);
    glDeleteSamplers(2, gDraw.samplers);
    glDeleteTextures(1, &gDraw.whiteTexture);
  }
}

void FlushBatch() {
  // Nothing is sent when nothing is queued or the renderer is not running.
  if (gDraw.vertices.empty() || !gDraw.ready) return;
  auto& t = *gDraw.target;
  // The back buffer gets its last flipped picture back before these quads are blended onto it.
  PrepareTarget();
  BindTarget();  // 3D drawing may have bound other framebuffers or viewports since
  glUseProgram(gDraw.program);
  glUniform2f(gDraw.targetSizeLocation, float(t.width), float(t.height));
  glBindVertexArray(gDraw.vao);
  glBindBuffer(GL_ARRAY_BUFFER, gDraw.vbo);
  size_t bytes = gDraw.vertices.size() * sizeof(Vertex2D);
  // The buffer grows to the larger of the need and twice the old capacity. For example, 3000 bytes
  // against a capacity of 2048 makes it 4096, so growth stays rare.
  if (bytes > gDraw.vboCapacity) {
    gDraw.vboCapacity = std::max(bytes, gDraw.vboCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gDraw.vboCapacity), nullptr, GL_STREAM_DRAW);
  } else {
    // Re-specifying the same size with no data lets the driver hand over fresh storage while
    // earlier draws may still read the old storage.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gDraw.vboCapacity), nullptr, GL_STREAM_DRAW);  // orphan
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), gDraw.vertices.data());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gDraw.batchTexture);
  // batchSampler is 0 or 1, indexing the nearest or the bilinear sampler.
  glBindSampler(0, gDraw.samplers[gDraw.batchSampler]);
  // 3D drawing may leave depth testing, culling and depth writes on. 2D quads must simply be drawn
  // in queue order, so all three are turned off.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Colour blends by source alpha. Alpha adds the source to the remaining destination, so a target
  // with alpha keeps the coverage of what was drawn.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(gDraw.vertices.size()));
  glBindSampler(0, 0);
  gDraw.vertices.clear();
  // The multisampled surface now differs from its texture, so the next sampling or copy resolves
  // first.
  if (t.samples > 0) t.needsResolve = true;
}

void QueueGlyphQuad(GLuint texture, int x, int y, int w, int h, float u0, float v0, float u1, float v1,
                    PackedColor color, int channel) {
  // Glyphs queued before the renderer starts or after it stops are dropped.
  if (!gDraw.ready) return;
  Corner c[4] = {{double(x), double(y)}, {double(x + w), double(y)}, {double(x + w), double(y + h)},
                 {double(x), double(y + h)}};
  // Glyph textures are always sampled nearest. Channel 0 selects the red mask (mode 2), and any
  // other value selects the green one (mode 3).
  EmitQuad(texture, 0, c, u0, v0, u1, v1, color, Opacity(), channel == 0 ? 2 : 3);
}

int DrawImage(int x, int y, KitHandle image, int transparency) { return DrawWhole(x, y, image, transparency, 0); }

int DrawMirroredImage(int x, int y, KitHandle image, int transparency) {
  return DrawWhole(x, y, image, transparency, 1);
}

int DrawImageRegion(int x, int y, int srcX, int srcY, int width, int height, KitHandle image, int transparency,
                    int mirror) {
  return DrawRegion(x, y, srcX, srcY, width, height, image, transparency, mirror);
}

int DrawImageRegionF(float x, float y, int srcX, int srcY, int width, int height, KitHandle image,
                     int transparency, int mirror) {
  // The float variants keep fractional positions, which reach the vertices without rounding.
  return DrawRegion(x, y, srcX, srcY, width, height, image, transparency, mirror);
}

int DrawRotatedImage(int cx, int cy, double scale, double angle, KitHandle image, int transparency, int mirror) {
  return DrawRotatedWhole(cx, cy, scale, angle, image, transparency, mirror);
}

int DrawRotatedImageF(float cx, float cy, double scale, double angle, KitHandle image, int transparency,
                      int mirror) {
  return DrawRotatedWhole(cx, cy, scale, angle, image, transparency, mirror);
}

int DrawRotatedImageRegion(int cx, int cy, int srcX, int srcY, int width, int height, double scale,
                           double angle, KitHandle image, int transparency, int mirror) {
  return DrawRotatedRegion(cx, cy, srcX, srcY, width, height, scale, angle, image, transparency, mirror);
}

int DrawRotatedImageRegionF(float cx, float cy, int srcX, int srcY, int width, int height, double scale,
                            double angle, KitHandle image, int transparency, int mirror) {
  return DrawRotatedRegion(cx, cy, srcX, srcY, width, height, scale, angle, image, transparency, mirror);
}

int FillRectangle(int x1, int y1, int x2, int y2, PackedColor color) {
  if (!DrawingReady()) return -1;
  // The headless path accepts rectangles without recording them.
  if (UsesHeadlessDrawing()) return 0;
  // Corners may come in either order. x2 and y2 are exclusive, so (10, 10, 20, 20) covers 10 by 10
  // pixels.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // A zero-width or zero-height rectangle covers no pixel and queues nothing.
  if (x1 == x2 || y1 == y2) return 0;
  Corner c[4] = {{double(x1), double(y1)}, {double(x2), double(y1)}, {double(x2), double(y2)}, {double(x1), double(y2)}};
  // The white texture in mode 0 yields the colour itself, at the current opacity.
  EmitQuad(gDraw.whiteTexture, 0, c, 0, 0, 1, 1, color, Opacity(), 0);
  return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, PackedColor color, int fill) {
  if (!DrawingReady()) return -1;
  if (UsesHeadlessDrawing()) return 0;
  if (fill) return FillRectangle(x1, y1, x2, y2, color);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // At a width or height of 2 or less the four edges would overlap, so the whole rectangle is
  // filled instead.
  if (x2 - x1 <= 2 || y2 - y1 <= 2) return FillRectangle(x1, y1, x2, y2, color);
  // Top and bottom span the full width, while the sides stop one pixel short at each end, so no
  // pixel is blended twice. For example, (0, 0, 10, 5) gives sides from y 1 to 4.
  FillRectangle(x1, y1, x2, y1 + 1, color);          // top
  FillRectangle(x1, y2 - 1, x2, y2, color);          // bottom
  FillRectangle(x1, y1 + 1, x1 + 1, y2 - 1, color);  // left
  FillRectangle(x2 - 1, y1 + 1, x2, y2 - 1, color);  // right
  return 0;
}

PackedColor MakeColor(int r, int g, int b) {
  // Each channel is clamped first; for example, (300, -5, 128) packs as 0xFF0080.
  return (PackedColor(std::clamp(r, 0, 255)) << 16) | (PackedColor(std::clamp(g, 0, 255)) << 8) |
         PackedColor(std::clamp(b, 0, 255));
}

int SetBlendMode(BlendMode mode, int parameter) {
  // Only None and Alpha are accepted. The parameter is stored clamped, but Opacity reads it only
  // in Alpha mode.
  if (mode != BlendMode::None && mode != BlendMode::Alpha) return -1;
  gDraw.blendMode = mode;
  gDraw.blendParameter = std::clamp(parameter, 0, 255);
  return 0;
}

int SetDrawFilterMode(int mode) {
  // The mode indexes the two samplers and applies to pictures queued afterwards; glyphs and
  // rectangles always use sampler 0.
  if (mode != 0 && mode != 1) return -1;
  gDraw.filterMode = mode;
  return 0;
}
