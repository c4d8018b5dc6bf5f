#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "content/track_files.h"
#include "content/track_scene.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

namespace {

using content::EmbeddedTrackFiles;

TEST(TrackFiles, EveryEmbeddedTrackReads) {
  ASSERT_EQ(EmbeddedTrackFiles().size(), 8u);
  for (const auto& f : EmbeddedTrackFiles()) {
    auto r = content::ParseTrack(f.name, f.text);
    ASSERT_TRUE(r.ok()) << r.error;
    auto path = content::SampleTrack(*r.track);
    std::printf("%s %s: %.0f m, %zu points, %d waypoints\n", std::string(f.name).c_str(), r.track->name.c_str(),
                path.length, r.track->points.size(), content::WaypointCount(*r.track, path));
  }
}

}  // namespace
