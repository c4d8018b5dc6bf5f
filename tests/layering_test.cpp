// The rooms of the tree and which way their arrows may point: every #include in the sources is read and
// checked against a table of folders and the folders they must never include.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Rule {
  std::string folder;                  ///< a source folder, relative to the root, ending in "/"
  std::vector<std::string> forbidden;  ///< include-path prefixes that no file under the folder may use
  const char* why;
};

// The game's folders sit in the order data < services < menus < race; the platform knows none of them.
const std::vector<Rule> kRules = {
    {"platform/", {"data/", "race/", "menus/", "services/", "content/", "apps/"}, "the platform knows no game"},
    {"platform/engine/",
     {"platform/physics/", "platform/render/", "platform/services/", "platform/backends/"},
     "the engine sits beneath every other platform layer and knows no SDL or GL"},
    {"data/", {"platform/render/", "platform/backends/", "content/", "apps/"}, "the game never draws or owns a window"},
    {"services/",
     {"platform/render/", "platform/backends/", "content/", "apps/"},
     "the game never draws or owns a window"},
    {"menus/",
     {"platform/render/", "platform/backends/", "content/", "apps/"},
     "the game never draws or owns a window"},
    {"race/", {"platform/render/", "platform/backends/", "content/", "apps/"}, "the game never draws or owns a window"},
    {"data/", {"services/", "menus/", "race/"}, "data is the bottom room of the game"},
    {"services/", {"menus/", "race/"}, "services announce changes; they never reach into the menus or the race"},
    {"menus/", {"race/"}, "the race hands its result to the menus; the menus never reach into the race"},
    {"content/", {"apps/"}, "content is wired by the apps, not the other way"},
};

struct Include {
  std::string file;  ///< relative to the root
  int line;
  std::string path;  ///< as the root would name it
};

// Every #include of the sources under root/folder, with paths written relative to the including file
// ("../race/x.h") turned into paths from the root.
std::vector<Include> IncludesUnder(const fs::path& root, const std::string& folder) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
  std::vector<Include> found;
  if (!fs::is_directory(root / folder)) return found;
  for (auto it = fs::recursive_directory_iterator(root / folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    // Packages installed for the browser test's driver are not the project's sources.
    if (entry.is_directory() && entry.path().filename() == "node_modules") {
      it.disable_recursion_pending();
      continue;
    }
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
    std::string file = entry.path().lexically_relative(root).generic_string();
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      std::smatch m;
      if (!std::regex_search(text, m, kInclude)) continue;
      std::string path = m[1];
      fs::path beside = entry.path().parent_path() / path;
      if (path.rfind("../", 0) == 0 || (!fs::exists(root / path) && fs::exists(beside)))
        path = beside.lexically_normal().lexically_relative(root).generic_string();
      found.push_back({file, line, path});
    }
  }
  return found;
}

// The includes that break the rules, one line each.
std::vector<std::string> Violations(const fs::path& root, const std::vector<Rule>& rules) {
  std::vector<std::string> out;
  for (auto& rule : rules)
    for (auto& inc : IncludesUnder(root, rule.folder))
      for (auto& prefix : rule.forbidden)
        if (inc.path.rfind(prefix, 0) == 0)
          out.push_back(inc.file + ":" + std::to_string(inc.line) + " includes " + inc.path + " (" + rule.why + ")");
  return out;
}

// The libraries a header can come from, by how its path starts. A header without an extension or folder is the
// C++ standard library's; any other header that is not the project's own must be one of these.
struct Library {
  const char* name;
  std::regex path;
};
const std::vector<Library> kLibraries = {
    {"POSIX", std::regex(R"(^(unistd|fcntl|spawn|signal|time|stdlib|errno|dlfcn|dirent|poll|pthread)\.h$|^sys/)")},
    {"SDL", std::regex(R"(^SDL)")},
    {"OpenGL", std::regex(R"(^(GLES\d*|GL|EGL|KHR)/)")},
    {"Bullet", std::regex(R"(^(bt[A-Z]\w*\.h$|BulletCollision/|BulletDynamics/|LinearMath/))")},
    {"SQLite", std::regex(R"(^sqlite3)")},
    {"stb", std::regex(R"(^stb_\w+\.h$)")},
    {"nlohmann-json", std::regex(R"(^nlohmann/)")},
    {"emscripten", std::regex(R"(^emscripten)")},
    {"GoogleTest", std::regex(R"(^(gtest|gmock)/)")},
    {"Google Benchmark", std::regex(R"(^benchmark/)")},
};

// Which of those libraries each room may include; a file belongs to the longest folder that holds it.
struct Room {
  std::string folder;
  std::vector<std::string> libraries;
};
const std::vector<std::string> kEveryLibrary = {
    "POSIX", "SDL",           "OpenGL",     "Bullet",     "SQLite",
    "stb",   "nlohmann-json", "emscripten", "GoogleTest", "Google Benchmark"};
const std::vector<Room> kRooms = {
    // The settings store's database; the file calls that refuse links and notice a vanished folder (the browser's
    // file system answers them too).
    {"platform/engine/", {"SQLite", "POSIX"}},
    {"platform/physics/", {"Bullet"}},
    {"platform/render/", {"OpenGL", "stb"}},
    {"platform/services/", {}},
    {"platform/backends/", {"POSIX", "SDL", "OpenGL", "stb", "emscripten"}},
    {"data/", {}},
    {"services/", {}},
    {"menus/", {}},
    {"race/", {}},
    {"content/", {}},
    {"apps/", {"POSIX", "nlohmann-json", "emscripten"}},
    {"tests/", kEveryLibrary},
    {"bench/", kEveryLibrary},
};

bool IsStandardHeader(const std::string& path) {
  static const std::regex kStandard(R"(^[a-z_]+$)");
  return std::regex_match(path, kStandard);
}

// Includes of outside headers that their room may not use, or that come from no library of the table.
std::vector<std::string> LibraryViolations(const fs::path& root, const std::vector<Room>& rooms) {
  std::vector<std::string> out;
  for (auto& room : rooms)
    for (auto& inc : IncludesUnder(root, room.folder)) {
      // A deeper room of the table judges its own files.
      bool deeper = false;
      for (auto& other : rooms)
        deeper |= other.folder.size() > room.folder.size() && inc.file.rfind(other.folder, 0) == 0;
      if (deeper || IsStandardHeader(inc.path) || fs::exists(root / inc.path)) continue;
      const Library* from = nullptr;
      for (auto& library : kLibraries)
        if (std::regex_search(inc.path, library.path)) from = &library;
      std::string where = inc.file + ":" + std::to_string(inc.line) + " includes " + inc.path;
      if (!from)
        out.push_back(where + " (a header of no known library: name its library in the table)");
      else if (std::find(room.libraries.begin(), room.libraries.end(), from->name) == room.libraries.end())
        out.push_back(where + " (" + room.folder + " may not use " + from->name + ")");
    }
  return out;
}

const fs::path kRoot = KALO_SOURCE_DIR;

TEST(Layering, EveryFolderOfTheTableHoldsSourcesWithIncludes) {
  // A table row over an empty or misspelt folder would pass without looking at anything.
  for (auto& rule : kRules) EXPECT_FALSE(IncludesUnder(kRoot, rule.folder).empty()) << rule.folder;
}

TEST(Layering, NoIncludeRunsAgainstTheLayering) {
  std::vector<std::string> bad = Violations(kRoot, kRules);
  std::string report;
  for (auto& line : bad) report += "\n  " + line;
  EXPECT_TRUE(bad.empty()) << bad.size() << " include(s) against the layering:" << report;
}

TEST(Layering, TheCheckSeesAnUpwardIncludeEvenWhenWrittenRelatively) {
  // A small tree with one arrow the wrong way, spelt from beside the file.
  kalo::testing::TempFolder tree("layering");
  const fs::path& root = tree.path();
  fs::create_directories(root / "menus");
  fs::create_directories(root / "race");
  std::ofstream(root / "race" / "r.h") << "#pragma once\n";
  std::ofstream(root / "menus" / "m.cpp") << "#include \"data/d.h\"\n  #  include \"../race/r.h\"\n";
  std::vector<std::string> bad = Violations(root, {{"menus/", {"race/"}, "test"}});
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].rfind("menus/m.cpp:2 includes race/r.h", 0), 0u) << bad[0];
}

TEST(Layering, NoOutsideHeaderIsIncludedWhereItsLibraryDoesNotBelong) {
  std::vector<std::string> bad = LibraryViolations(kRoot, kRooms);
  std::string report;
  for (auto& line : bad) report += "\n  " + line;
  EXPECT_TRUE(bad.empty()) << bad.size() << " include(s) of a library outside its room:" << report;
}

TEST(Layering, EveryRoomOfTheLibraryTableHoldsSources) {
  for (auto& room : kRooms) EXPECT_FALSE(IncludesUnder(kRoot, room.folder).empty()) << room.folder;
  for (auto& room : kRooms)
    for (auto& name : room.libraries) {
      bool known = false;
      for (auto& library : kLibraries) known |= name == library.name;
      EXPECT_TRUE(known) << room.folder << " names no library of the table: " << name;
    }
}

TEST(Layering, TheLibraryCheckRefusesGlAndBulletInTheEngine) {
  // GL and Bullet headers in the engine, an SDL header in the race, an unknown header in the apps; the
  // project's own header, the standard library, and Bullet in physics pass.
  kalo::testing::TempFolder tree("layering-libraries");
  const fs::path& root = tree.path();
  for (const char* folder : {"platform/engine", "platform/physics", "race", "apps"})
    fs::create_directories(root / folder);
  std::ofstream(root / "platform/engine/math.h") << "#pragma once\n";
  std::ofstream(root / "platform/engine/math.cpp")
      << "#include \"platform/engine/math.h\"\n#include <vector>\n#include <GL/gl.h>\n"
         "#include <BulletDynamics/Dynamics/btRigidBody.h>\n";
  std::ofstream(root / "platform/physics/p.cpp") << "#include <btBulletDynamicsCommon.h>\n#include <cmath>\n";
  std::ofstream(root / "race/r.cpp") << "#include <SDL.h>\n";
  std::ofstream(root / "apps/a.cpp") << "#include <boost/asio.hpp>\n";
  std::vector<std::string> bad = LibraryViolations(root, kRooms);
  ASSERT_EQ(bad.size(), 4u) << ::testing::PrintToString(bad);
  EXPECT_NE(bad[0].find("platform/engine/math.cpp:3 includes GL/gl.h (platform/engine/ may not use OpenGL)"),
            std::string::npos);
  EXPECT_NE(bad[1].find("math.cpp:4 includes BulletDynamics/Dynamics/btRigidBody.h (platform/engine/ may not use "
                        "Bullet)"),
            std::string::npos);
  EXPECT_NE(bad[2].find("race/r.cpp:1 includes SDL.h (race/ may not use SDL)"), std::string::npos);
  EXPECT_NE(bad[3].find("apps/a.cpp:1 includes boost/asio.hpp (a header of no known library"), std::string::npos);
}

// The game's components are handed the outside services they use where they are set up (content/ and the apps
// do that), so a reader sees each one's dependencies in its constructor: none looks a service up by type.
TEST(Layering, TheGameLooksUpNoServiceByType) {
  static const std::regex kLookup(R"(\b(Set)?Service\s*<)");
  ASSERT_TRUE(std::regex_search("  auto* ads = engine().Service<adservice::AdService>();", kLookup));
  std::vector<std::string> found;
  for (const char* folder : {"data/", "services/", "menus/", "race/"})
    for (auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string text;
      for (int line = 1; std::getline(in, text); ++line)
        if (std::regex_search(text, kLookup))
          found.push_back(entry.path().lexically_relative(kRoot).generic_string() + ":" + std::to_string(line));
    }
  std::string report;
  for (auto& line : found) report += "\n  " + line;
  EXPECT_TRUE(found.empty()) << "services looked up by type:" << report;
}

}  // namespace
