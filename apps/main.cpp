// The game's executable: a window when it can open one, headless on request.
#include <string>
#include <vector>

#include "apps/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return app::Main(args, nullptr);
}
