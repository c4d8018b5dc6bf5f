// Writes the game's home-screen icons as PNG files: kalo_icon FOLDER (icon-192.png, icon-512.png and
// icon-maskable-512.png). The browser build's set-up runs it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "content/pictures.h"
#include "platform/backends/desktop/desktop.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kalo_icon FOLDER\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::error_code ec;
  // The error code keeps a failure from throwing; a folder that could not be made shows up when
  // the first file fails to open.
  std::filesystem::create_directories(folder, ec);
  struct Icon {
    const char* name;
    int size;
    bool maskable;
  } icons[] = {{"icon-192.png", 192, false}, {"icon-512.png", 512, false}, {"icon-maskable-512.png", 512, true}};
  for (const Icon& icon : icons) {
    std::vector<uint8_t> png = engine::EncodePng(content::MakeAppIcon(icon.size, icon.maskable));
    std::string path = (folder / icon.name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && !png.empty() && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first in the expression so that the file is closed even after a failed write.
    // Its result counts because buffered data may reach the disk only here.
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::fprintf(stderr, "kalo_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
