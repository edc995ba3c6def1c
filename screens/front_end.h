#pragma once
// State and tables the front-end screens share: the menu cursor, the turning previews, the
// cup screen's step, the engine classes and the kart catalog.
#include <cstdint>
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/types.h"

// The cursor of whichever screen is shown; each screen sets it when it switches scene.
extern int32_t MenuCursor;
// The course row 0..2 of the cup screen's course step.
extern int32_t CourseCursor;

// Angles (radians) of the turning figure and kart previews of the selection screens and shops.
extern Vector3 FigurePreviewRotation;
extern Vector3 KartPreviewRotation;
// One turn step of a preview, every frame it is drawn (pi / 120 in single precision).
constexpr float PreviewTurnStep = 0.02617994f;

// Where the engine-class screen's sample kart stands.
extern Vector3 EngineSamplePosition;

enum class CupSelectStep : int32_t { ChoosingCup = 0, ChoosingCourse = 1 };
struct CupSelectStateRecord {
  CupSelectStep step = CupSelectStep::ChoosingCup;
  Cup pendingCup = Cup::Mountain;  // Time Attack and Free Drive
  int32_t pendingCourse = 1;       // 1..3
};
extern CupSelectStateRecord CupSelectState;

struct EngineClassEntry {
  const char* caption;
  const char* tagline;
  const char* description;
  float sampleSpeed;  // units a frame of the sample kart
};
extern const EngineClassEntry EngineClassTable[EngineClassCount];

constexpr int KartCatalogCount = 8;
struct KartCatalogEntry {
  const char* name;
  const char* topSpeed;  // star strings; they describe the kart, the race has its own figures
  const char* acceleration;
  const char* handling;
  int64_t price;  // yen
};
extern const KartCatalogEntry KartCatalog[KartCatalogCount];
// Labels of the three ratings: top speed, acceleration, handling.
extern const char* const KartRatingLabels[3];

constexpr int TitleMenuCount = 8;
struct TitleMenuEntry {
  const char* caption;
  const char* description;
};
extern const TitleMenuEntry TitleMenu[TitleMenuCount];

extern const char* const CupNames[CupCount];
extern const char* const CourseNames[CoursesPerCup];

// Grid cells of the figure atlas (6 x 4) and the kart atlas (4 x 2), shared with the shops.
// Screen positions of a figure's or kart's cell and source positions of the atlas cells,
// at the resolution of GameSettings.
struct GridPoint {
  int x, y;
};
GridPoint GetFigureCellPosition(int figure);
GridPoint GetFigurePortraitSource(int figure);
int GetFigureCellSize();  // 48 or 96, square
GridPoint GetFigureLockSource();
GridPoint GetFigureCursorSource();
GridPoint GetFigureSoldOutSource();
GridPoint GetKartCellPosition(int kart);
GridPoint GetKartPictureSource(int kart);
int GetKartCellWidth();   // 80 or 160
int GetKartCellHeight();  // 60 or 120
GridPoint GetKartCursorSource();
GridPoint GetKartLockSource();
GridPoint GetKartSoldOutSource();

// Arrow keys over a grid of count cells, columns wide, wrapping at both ends (the selection
// screens and the shops move alike).
void TakeGridCursorKeys(int columns, int count);
// The whole figure or kart grid: every picture, the badge (lock or sold-out) over each cell
// for which badged says so, then the cursor frame when MenuCursor is on the grid.
void DrawFigureGrid(GridPoint badge, bool (*badged)(int figure));
void DrawKartGrid(GridPoint badge, bool (*badged)(int kart));

// Front-end helpers: DrawImageRegion, or DrawImageRegionF at the same place with anti-aliasing.
int DrawFrontEndRegion(int x, int y, int srcX, int srcY, int width, int height, KitHandle image,
                       int transparency);
// x of a text centred on the screen: width / 2 - text width / 2.
int GetCentredTextX(const char* text, KitHandle font);
// The two sounds of the screens, each only when sound effects are on.
void PlayCursorMoveSound();
void PlayCursorConfirmSound();
// Starts the fade-out of a selection screen towards next.
void StartSceneFadeOut(SceneId next);
// The leaving scene's moment: FadeOut at SceneSwitchAlpha or more.
bool IsSceneFadeEnded();
// Title music playing and the select music not: the select music takes over.
void SwitchToSelectMusic();
// True when the screens use the 1280x720 layout.
bool IsLargeLayout();

// Every record above back to its state at program start.
void ResetFrontEndForTesting();
