// kit-snapshot dialog OUT.png: the settings dialog as it first appears, drawn by the kit's
// dialog runner (focus on the start button).
#include <cstdio>

#include "dialog_model.h"
#include "dialog_runner.h"
#include "resources/resources.h"
#include "shell/settings_dialog.h"
#include "snapshot.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

int SnapshotDialog(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kit-snapshot dialog OUT.png\n");
    return 2;
  }
  RegisterGameResources();
  DialogWindow dialog;
  if (!CreateDialogModel(SettingsDialogResource, SettingsDialogProc, &dialog)) {
    std::fprintf(stderr, "kit-snapshot dialog: resource %d is not registered\n", SettingsDialogResource);
    return 1;
  }
  SettingsDialogProc(&dialog, WM_INITDIALOG, 0, 0);
  CpuImage image;
  PaintDialog(dialog, 0, &image);
  if (image.width <= 0 || image.height <= 0 ||
      !stbi_write_png(argv[1], image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    std::fprintf(stderr, "kit-snapshot dialog: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s\n", argv[1]);
  return 0;
}
