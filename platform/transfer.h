// Inside the seam: HTTP transfers on libcurl, each on a thread of its own,
// shared by both backends (the window's sends through it; the headless
// double can be told to). The game above calls platform::send and its kin.
#pragma once

#include "platform/platform.h"

#include <memory>

namespace platform {

class transfer;

// Starts the request on a thread of its own. An address that is not allowed
// is answered at once, with nothing sent.
std::shared_ptr<transfer> starttransfer(const request& r);
// Whether it has ended, without waiting; its answer then.
bool transferdone(transfer& t, answer& into);
// Waits until it has ended.
void waittransfer(transfer& t);
// Stops it as soon as libcurl lets go (within about a second); its answer is dropped.
void stoptransfer(transfer& t);

}  // namespace platform
