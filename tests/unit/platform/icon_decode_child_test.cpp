#include "platform/site_icons/icon_decode_child.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/site_icons/icon_decoder/icon_decoder_entry.h"

namespace tov::platform {
namespace {

// This test program, started anew as the decoder (icon_decoder_test_main.cpp), as the browser
// starts its own program.
const std::vector<std::string> kDecoder = icon_decoder_command();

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
  EXPECT_EQ(std::get<IconRefusal>(small_icon_png_bounded(small, {})), IconRefusal::NotAnIcon);
  EXPECT_EQ(std::get<IconRefusal>(small_icon_png_bounded(small, {"/nonexistent/decoder"})),
            IconRefusal::NotAnIcon);
}

TEST(IconDecodeChildTest, TheDecoderIsTheRunningProgramStartedAsOne) {
  EXPECT_EQ(kDecoder, (std::vector<std::string>{"/proc/self/exe", kIconDecoderArgument}));
  // The program decodes only when started with that one argument.
  char name[] = "tovrelin";
  char argument[] = "--tovrelin-icon-decoder";
  char address[] = "https://a.example/";
  char* alone[] = {name, argument, nullptr};
  char* more[] = {name, argument, address, nullptr};
  char* other[] = {name, address, nullptr};
  EXPECT_TRUE(started_as_icon_decoder(2, alone));
  EXPECT_FALSE(started_as_icon_decoder(3, more));
  EXPECT_FALSE(started_as_icon_decoder(2, other));
  EXPECT_FALSE(started_as_icon_decoder(1, alone));
}

TEST(IconDecodeChildTest, AFileTheChildWritesFailsAndTheChildGoesOn) {
  // A library in the child that writes a file (a cache of its own) meets the bound on files
  // written: the write fails, and the child is not ended for it.
  gchar* folder = g_dir_make_tmp("tovrelin-icon-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string file = std::string(folder) + "/cache";
  const auto run =
      run_bounded({"/bin/sh", "-c", "echo cached > \"$0\"; echo went on", file}, "", {});
  EXPECT_EQ(run.end, ChildRun::End::Exited);
  EXPECT_EQ(run.output, "went on\n");
  gchar* written = nullptr;
  gsize length = 0;
  if (g_file_get_contents(file.c_str(), &written, &length, nullptr)) EXPECT_EQ(length, 0u);
  g_free(written);
  g_remove(file.c_str());
  g_rmdir(folder);
  g_free(folder);
}

TEST(IconDecodeChildTest, ADrawingWithTextDecodesWhereTheFontCacheIsYetToBeWritten) {
  // The child's fontconfig finds a font folder it has no cache of, and writes one: the write
  // fails within the child's bounds, and the drawing is drawn all the same.
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!g_file_test(font, G_FILE_TEST_EXISTS)) GTEST_SKIP() << "no font to draw text with";
  gchar* root = g_dir_make_tmp("tovrelin-fonts-XXXXXX", nullptr);
  ASSERT_NE(root, nullptr);
  const std::string fonts = std::string(root) + "/fonts";
  const std::string cache = std::string(root) + "/cache";
  const std::string config = std::string(root) + "/fonts.conf";
  g_mkdir(fonts.c_str(), 0700);
  g_mkdir(cache.c_str(), 0700);
  ASSERT_EQ(symlink(font, (fonts + "/DejaVuSans.ttf").c_str()), 0);
  const std::string conf = "<?xml version='1.0'?><fontconfig><dir>" + fonts + "</dir><cachedir>" +
                           cache + "</cachedir></fontconfig>";
  ASSERT_TRUE(g_file_set_contents(config.c_str(), conf.c_str(), -1, nullptr));
  const char* old_config = g_getenv("FONTCONFIG_FILE");
  const std::string kept = old_config ? old_config : "";
  g_setenv("FONTCONFIG_FILE", config.c_str(), TRUE);
  const auto made = small_icon_png_bounded(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
      "<text x='2' y='24' font-size='24' font-family='DejaVu Sans'>T</text></svg>",
      kDecoder);
  if (old_config) {
    g_setenv("FONTCONFIG_FILE", kept.c_str(), TRUE);
  } else {
    g_unsetenv("FONTCONFIG_FILE");
  }
  EXPECT_TRUE(std::holds_alternative<std::string>(made));
  gchar* remove[] = {g_strdup("rm"), g_strdup("-rf"), g_strdup(root), nullptr};
  g_spawn_sync(nullptr, remove, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);
  for (gchar* arg : remove) g_free(arg);
  g_free(root);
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
  // Past the deadline, whatever it does, it is killed, as late; one whose output has no end is
  // abandoned.
  bounds.wall = std::chrono::milliseconds(200);
  EXPECT_EQ(run_bounded({"/bin/sleep", "60"}, "", bounds).end, ChildRun::End::Late);
  EXPECT_EQ(run_bounded({"/bin/sh", "-c", "exec 1>&-; exec sleep 60"}, "", bounds).end,
            ChildRun::End::Late);
  bounds.wall = std::chrono::seconds(60);
  bounds.most_output = 4096;
  EXPECT_EQ(run_bounded({"/usr/bin/yes"}, "", bounds).end, ChildRun::End::Abandoned);
  // A program that cannot start starts nothing.
  EXPECT_EQ(run_bounded({"/nonexistent/decoder"}, "", bounds).end, ChildRun::End::NotStarted);
}

// On a machine busy with other work the decoder may get its turn seconds late. That is no
// verdict on the icon: it is still made, and a decode killed at the deadline is late, not
// refused.
TEST(IconDecodeChildTest, ADecodeThatGetsItsTurnLateStillMakesTheIcon) {
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  // Waits before the decoder starts, taking no processor time meanwhile.
  const std::vector<std::string> late = {"/bin/sh", "-c", "sleep 9; exec \"$0\" \"$1\"", self,
                                         kIconDecoderArgument};
  g_free(self);
  const std::string small = png(64);
  const auto made = small_icon_png_bounded(small, late);
  ASSERT_TRUE(std::holds_alternative<std::string>(made));
  EXPECT_EQ(std::get<std::string>(made), std::get<std::string>(small_icon_png(small)));
  ChildBounds bounds;
  bounds.wall = std::chrono::milliseconds(300);
  EXPECT_EQ(std::get<IconRefusal>(small_icon_png_bounded(small, late, bounds)), IconRefusal::Late);
}

}  // namespace
}  // namespace tov::platform
