#include <gtest/gtest.h>

#include "imaging/core/ovimage8.h"

TEST(OvImage8, Placeholder) { EXPECT_EQ(orv::image::downsampleScale(orv::image::OvDownsampleThird), 0.33); }
