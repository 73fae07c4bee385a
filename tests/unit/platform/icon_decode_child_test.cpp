#include "platform/icon_decode_child.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace tov::platform {
namespace {

const std::string kDecoder = TOV_ICON_DECODER;

std::string png(int side) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
  gdk_pixbuf_fill(pixbuf, 0x4263ebff);
  gchar* data = nullptr;
  gsize length = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &data, &length, "png", nullptr, nullptr);
  std::string out(data, length);
  g_free(data);
  g_object_unref(pixbuf);
  return out;
}

TEST(IconDecodeChildTest, TheChildDecodesAndRefusesAsTheDecoderDoes) {
  const std::string small = png(64);
  const auto made = small_icon_png_bounded(small, kDecoder);
  ASSERT_TRUE(std::holds_alternative<std::string>(made));
  EXPECT_EQ(std::get<std::string>(made), std::get<std::string>(small_icon_png(small)));
  EXPECT_EQ(std::get<IconRefusal>(small_icon_png_bounded(png(1025), kDecoder)),
            IconRefusal::TooManyPixels);
  EXPECT_EQ(std::get<IconRefusal>(small_icon_png_bounded("not an icon", kDecoder)),
            IconRefusal::NotAnIcon);
  EXPECT_EQ(
      std::get<IconRefusal>(small_icon_png_bounded(std::string(kMaxIconBytes + 1, 'x'), kDecoder)),
      IconRefusal::TooManyBytes);
  // No decoder to run: nothing is decoded here instead.
  EXPECT_EQ(std::get<IconRefusal>(small_icon_png_bounded(small, "")), IconRefusal::NotAnIcon);
}

TEST(IconDecodeChildTest, TheBrowserFindsTheDecoderBesideItsProgramOrNowhere) {
  // The test program is no browser: no decoder sits beside it.
  EXPECT_EQ(icon_decoder_program(), "");
}

TEST(IconDecodeChildTest, TheChildRunsWithinItsBoundsAndIsAbandonedPastThem) {
  ChildBounds bounds;
  bounds.address_space = 256u * 1024 * 1024;
  bounds.cpu_seconds = 1;
  bounds.wall = std::chrono::seconds(60);
  // Its input reaches it, and its output comes back.
  auto echoed = run_bounded({"/bin/cat"}, "icon bytes", bounds);
  EXPECT_EQ(echoed.end, ChildRun::End::Exited);
  EXPECT_EQ(echoed.output, "icon bytes");
  // It runs with the limits set.
  auto limits = run_bounded({"/bin/sh", "-c", "ulimit -v; ulimit -t; ulimit -c"}, "", bounds);
  EXPECT_EQ(limits.end, ChildRun::End::Exited);
  EXPECT_EQ(limits.output, "262144\n1\n0\n");
  // Past its processor time the kernel ends it.
  auto spinning = run_bounded({"/bin/sh", "-c", "while :; do :; done"}, "", bounds);
  EXPECT_EQ(spinning.end, ChildRun::End::Abandoned);
  // Past the deadline, whatever it does, it is killed; so is one whose output has no end.
  bounds.wall = std::chrono::milliseconds(200);
  EXPECT_EQ(run_bounded({"/bin/sleep", "60"}, "", bounds).end, ChildRun::End::Abandoned);
  EXPECT_EQ(run_bounded({"/bin/sh", "-c", "exec 1>&-; exec sleep 60"}, "", bounds).end,
            ChildRun::End::Abandoned);
  bounds.wall = std::chrono::seconds(60);
  bounds.most_output = 4096;
  EXPECT_EQ(run_bounded({"/usr/bin/yes"}, "", bounds).end, ChildRun::End::Abandoned);
  // A program that cannot start starts nothing.
  EXPECT_EQ(run_bounded({"/nonexistent/decoder"}, "", bounds).end, ChildRun::End::NotStarted);
}

}  // namespace
}  // namespace tov::platform
