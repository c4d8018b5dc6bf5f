/*
 * Registers pictures with Resources, either as a function that makes them or as ready pixels, and
 * checks how long they are kept. A made picture is built on demand, cached until released and then
 * built again. Ready pixels cannot be rebuilt, so releasing them is refused. The stamp tells
 * registrations apart and ignores making and releasing.
 */
#include "platform/engine/resources.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ResourcesPictures, AReleasedMadePictureIsMadeAgainAndPixelsRegisteredAsSuchAreKept) {
  Resources r;
  int made = 0;
  r.RegisterPicture("Made", [&made] {
    ++made;
    Picture p;
    p.width = p.height = 1;
    p.rgba = {1, 2, 3, 4};
    return p;
  });
  auto pixels = std::make_shared<Picture>();
  pixels->width = pixels->height = 1;
  pixels->rgba = {9, 9, 9, 9};
  r.RegisterPicture("Pixels", pixels);

  // The first request runs the maker, and the second is served from the cache.
  auto held = r.GetPicture("Made");
  r.GetPicture("Made");
  EXPECT_EQ(made, 1) << "kept until released";
  EXPECT_TRUE(r.ReleasePicture("Made"));
  EXPECT_EQ(held->rgba.size(), 4u) << "whoever still holds it keeps it";
  auto again = r.GetPicture("Made");
  EXPECT_EQ(made, 2);
  EXPECT_EQ(again->rgba, held->rgba);

  EXPECT_FALSE(r.ReleasePicture("Pixels"));
  EXPECT_EQ(r.GetPicture("Pixels"), pixels);
  EXPECT_FALSE(r.ReleasePicture("Nothing"));
  EXPECT_EQ(r.GetPicture("Nothing"), nullptr);
}

TEST(ResourcesPictures, TheStampChangesWithEachRegistrationOnly) {
  Resources r;
  // Zero means that nothing is registered under the name.
  EXPECT_EQ(r.PictureStamp("A"), 0u);
  r.RegisterPicture("A", [] { return Picture{}; });
  const uint64_t first = r.PictureStamp("A");
  EXPECT_NE(first, 0u);
  r.GetPicture("A");
  r.ReleasePicture("A");
  EXPECT_EQ(r.PictureStamp("A"), first) << "made or released, it is the same picture";
  r.RegisterPicture("A", std::make_shared<Picture>());
  EXPECT_NE(r.PictureStamp("A"), first);
  r.RegisterPicture("B", [] { return Picture{}; });
  EXPECT_NE(r.PictureStamp("B"), r.PictureStamp("A"));
}

}  // namespace
}  // namespace engine
