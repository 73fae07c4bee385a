#pragma once

// This process's claim to be the one running browser of the session. An update lets go of it
// just before the new executable starts, so that the new process becomes the running browser
// instead of handing its start to this one and quitting; it is taken back when the new
// executable cannot start.

#include "base/result.h"

namespace tov {

class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;
  virtual Status release() = 0;
  virtual void reclaim() = 0;
};

}  // namespace tov
