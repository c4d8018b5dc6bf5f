/*
 * Tests the track file parser on text built in memory, and what a scene does when its track file
 * is broken. Header and CirclePoints together make a valid file, and most broken cases are that
 * text with one piece changed by Replace. The wording and line order of Header are therefore part
 * of the tests: a case fails at once if the piece it wants to change is gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content/track_data.h"
#include "content/track_scene.h"
#include "platform/engine/engine.h"

namespace {

// A small, valid loop: twelve points on a circle of 90 m.
std::string CirclePoints(float radius = 90, int count = 12) {
  // Each point line holds two ground coordinates, height, width and banking. The angle stops one
  // step short of a full turn, so the first point is not repeated and the parser has to close the
  // loop. With the defaults, point 3 lies a quarter turn on, near (90, 0).
  std::string s = "points:\n";
  for (int i = 0; i < count; ++i) {
    float a = 6.2831853f * i / count;
    s += std::to_string(radius * std::sin(a)) + " " + std::to_string(radius * std::cos(a)) + " 0 12 0\n";
  }
  return s;
}

std::string Header() {
  return "name = Test Loop\n"
         "theme = forest\n"
         "sky_top = 0.3 0.5 0.9\n"
         "sky_horizon = 0.8 0.8 0.9\n"
         "ground = 0.3 0.5 0.2\n"
         "fog = 0.8 0.8 0.9\n"
         "fog_range = 100 500\n"
         "ambient = 0.4 0.4 0.4\n"
         "sun = 45 90\n"
         "sun_color = 1 1 1\n"
         "scenery = 0.5\n"
         "wall_height = 1.2\n"
         "start_slots = 12\n"
         "waypoint_spacing = 20\n"
         "start_point = 0\n";
}

std::string Valid() { return Header() + CirclePoints(); }

// Changes only the first match, so replacing " 0 12 0\n" alters point 0 and leaves the others
// valid. A missing match fails the test, as the case would otherwise run on unchanged text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(TrackParser, ReadsAValidFile) {
  auto r = content::ParseTrack("loop.txt", Valid());
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.track->name, "Test Loop");
  EXPECT_EQ(r.track->theme, content::TrackTheme::Forest);
  EXPECT_EQ(r.track->points.size(), 12u);
  EXPECT_EQ(r.track->startSlots, 12);
  EXPECT_FLOAT_EQ(r.track->fogEnd, 500);
  EXPECT_FLOAT_EQ(r.track->skyTop.b, 0.9f);
}

TEST(TrackParser, CommentsBlankLinesAndSpacingAreAllowed) {
  // Covers whole-line comments, blank lines, spaces around name and value, and a comment after a
  // value, none of which may end up in the parsed name.
  std::string text = "# a comment\n\n" + Replace(Valid(), "name = Test Loop", "  name   =   Test Loop   # trailing") ;
  auto r = content::ParseTrack("loop.txt", text);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.track->name, "Test Loop");
}

struct BrokenCase {
  const char* what;
  std::string text;
  std::string expected;  // the error must contain this
};

TEST(TrackParser, EveryBrokenFileGivesOneClearError) {
  const std::string v = Valid();
  // Points 0 and 1 are about 1.4 m apart, under the 4 m minimum, while the loop has six points,
  // enough not to be rejected for its count.
  std::string tooClose = Header() + "points:\n0 0 0 12 0\n1 1 0 12 0\n100 0 0 12 0\n100 100 0 12 0\n0 100 0 12 0\n-50 50 0 12 0\n";
  // A figure of eight drawn flat: the road would cross itself.
  std::string crossing = Header() + "points:\n0 0 0 12 0\n150 150 0 12 0\n300 0 0 12 0\n150 -150 0 12 0\n"
                                    "-150 150 0 12 0\n-300 0 0 12 0\n-150 -150 0 12 0\n";
  // Each text has to reach the check it is meant for. The tight bend uses 8 points on a 9 m
  // circle, about 6.9 m apart, so the 4 m spacing rule does not catch it first. The binary case
  // passes its length, 11, because a plain literal would end at the zero byte. A start point of 12
  // is one too many for twelve points, which are counted from 0.
  const BrokenCase cases[] = {
      {"missing field", Replace(v, "sky_top = 0.3 0.5 0.9\n", ""), "field \"sky_top\" is missing"},
      {"missing points", Header(), "field \"points\" is missing"},
      {"empty file", "", "field \"name\" is missing"},
      {"empty name", Replace(v, "name = Test Loop", "name ="), "field \"name\": the value is empty"},
      {"width out of range", Replace(v, " 0 12 0\n", " 0 55 0\n"), "point 0, field \"width\": 55 is out of range 8..40"},
      {"banking out of range", Replace(v, " 0 12 0\n", " 0 12 40\n"), "field \"banking\": 40 is out of range"},
      {"colour out of range", Replace(v, "ground = 0.3 0.5 0.2", "ground = 0.3 1.5 0.2"), "field \"ground\": 1.5 is out of range 0..1"},
      {"too few start slots", Replace(v, "start_slots = 12", "start_slots = 8"), "field \"start_slots\": too few start slots (8)"},
      {"start slots not whole", Replace(v, "start_slots = 12", "start_slots = 11.5"), "field \"start_slots\": 11.5 is not a whole number"},
      {"not a number", Replace(v, "sky_top = 0.3 0.5 0.9", "sky_top = blue 0.5 0.9"), "field \"sky_top\": \"blue\" is not a number"},
      {"not finite", Replace(v, "fog_range = 100 500", "fog_range = 100 nan"), "field \"fog_range\": \"nan\" is not a finite number"},
      {"infinite point", Replace(v, " 0 12 0\n", " inf 12 0\n"), "point 0, field \"height\": \"inf\" is not a finite number"},
      {"too few numbers", Replace(v, "sun = 45 90", "sun = 45"), "field \"sun\": expected 2 numbers, found 1"},
      {"short point line", Replace(v, " 0 12 0\n", " 0\n"), "point 0: expected 5 numbers"},
      {"garbage line", Replace(v, "scenery = 0.5", "scenery 0.5"), "line 11: expected \"field = value\""},
      {"unknown field", Replace(v, "scenery = 0.5", "scenery = 0.5\nsceneri = 1"), "unknown field \"sceneri\""},
      {"field twice", Replace(v, "scenery = 0.5", "scenery = 0.5\nscenery = 0.6"), "field \"scenery\" is given twice"},
      {"unknown theme", Replace(v, "theme = forest", "theme = moon"), "field \"theme\": unknown theme \"moon\""},
      {"fog ends before it starts", Replace(v, "fog_range = 100 500", "fog_range = 500 100"), "field \"fog_range\": the start 500"},
      {"start point past the end", Replace(v, "start_point = 0", "start_point = 12"), "field \"start_point\": 12 is out of range 0..11"},
      {"too few points", Header() + "points:\n0 0 0 12 0\n100 0 0 12 0\n100 100 0 12 0\n", "3 points; a loop needs at least 6"},
      {"points on top of each other", tooClose, "point 1: less than 4 m from the point before it"},
      {"bend too tight", Header() + CirclePoints(9, 8), "is too tight"},
      {"road crossing itself", crossing, "the road runs into itself"},
      {"too steep", Replace(v, " 0 12 0\n", " 15 12 0\n"), "is too steep"},
      {"binary data", std::string("name = a\0b\n", 11), "not a text file"},
  };
  for (const BrokenCase& c : cases) {
    auto r = content::ParseTrack("bad.txt", c.text);
    EXPECT_FALSE(r.ok()) << c.what;
    // rfind with position 0 can only match at the very start, so this means "begins with the
    // file's name" and not merely "contains it".
    EXPECT_EQ(r.error.rfind("Track file \"bad.txt\"", 0), 0u) << c.what << ": " << r.error;
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.what << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.what << ": one line";
  }
}

TEST(TrackScene, BrokenFileLogsOneErrorAndCarriesOnToTheMenu) {
  engine::Engine e;
  engine::LogCapture log(e.log());
  e.RegisterScene("Menu", [](engine::Engine& en) { en.CreateObject("Menu Marker"); });
  e.RegisterScene("Track0", [](engine::Engine& en) {
    // The error arises inside the scene's own builder, so the move to the menu is requested while
    // Track0 is still being loaded.
    content::BuildTrackScene(en, "track0.txt", Replace(Valid(), "start_slots = 12", "start_slots = 3"));
  });
  e.LoadScene("Track0");
  e.Tick(1.0f / 60);
  EXPECT_EQ(e.sceneName(), "Menu");
  EXPECT_NE(e.Find("Menu Marker"), nullptr);
  // Exactly one error for the whole failure. The two counts after it require that the messages
  // name both the file and the field at fault, each just once.
  ASSERT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_EQ(log.CountContaining("Track file \"track0.txt\""), 1);
  EXPECT_EQ(log.CountContaining("start_slots"), 1);
}

}  // namespace
