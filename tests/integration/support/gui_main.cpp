#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // The test pages are served on 127.0.0.2, an address of this machine that tabs otherwise
  // refuse; the test build's switch lets that one host through.
  setenv("TOVRELIN_LOOPBACK_PAGE_HOSTS", "127.0.0.2", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
