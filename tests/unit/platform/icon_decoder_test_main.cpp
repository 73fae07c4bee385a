// The icon tests' program starts as the browser's does: started with the decoder's argument it
// is the decoder, so the bounded child runs this program anew exactly as the browser runs its own.
#include <gtest/gtest.h>

#include "platform/site_icons/icon_decoder/icon_decoder_entry.h"

int main(int argc, char** argv) {
  if (tov::platform::started_as_icon_decoder(argc, argv)) return tov::platform::run_icon_decoder();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
