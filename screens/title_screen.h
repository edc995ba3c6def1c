#pragma once
// The title scene's pieces that other scenes and tests reach.

// The light of the 3D previews on the menu screens; a race changes it by its time of day.
void SetMenuLight();
// What the menu entry under the cursor does at the end of the title's fade-out: sets up its
// mode and switches to its scene (the last entry ends the program).
void ApplyTitleMenuEntry(int entry);

// The line naming the years and the maker at the bottom of the title.
extern const char* const TitleMakerLine;
