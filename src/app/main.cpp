#include "app/run.h"
#include "platform/site_icons/icon_decoder/icon_decoder_entry.h"

int main(int argc, char** argv) {
  // The browser runs its own program again as its icon decoder: that child starts nothing else.
  if (tov::platform::started_as_icon_decoder(argc, argv)) return tov::platform::run_icon_decoder();
  tov::run(argc, argv);
}
