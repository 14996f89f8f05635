/*
 * Pins the exact doubles that repeated zoom steps give, bounded after each step to 0.6 through
 * 2.0; the comparisons are exact, so a change in step, bounds or order of arithmetic shows here.
 */
#include "web/zoom.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(ZoomTest, StepsKeepTheirRoundingAndStayInBounds) {
  double z = 1.0;
  for (int i = 0; i < 4; ++i) z = boundZoom(z + kZoomStep);
  EXPECT_EQ(z, 1.4000000000000004);
  z = 1.0;
  for (int i = 0; i < 11; ++i) z = boundZoom(z + kZoomStep);
  EXPECT_EQ(z, 2.0);
  z = 1.0;
  for (int i = 0; i < 4; ++i) z = boundZoom(z - kZoomStep);
  EXPECT_EQ(z, 0.6000000000000001);
  EXPECT_EQ(boundZoom(z - kZoomStep), 0.6);
  z = 0.6;
  for (int i = 0; i < 4; ++i) z = boundZoom(z + kZoomStep);
  EXPECT_EQ(z, 0.9999999999999999);
  EXPECT_EQ(boundZoom(3.0 - kZoomStep), 2.0);
}

}  // namespace
}  // namespace nurisol
