// What the live reader and the navigation display share besides gps/navig.h: the display
// lock, the hand-over of the fix and of the pending event, and the post of the display
// step.
#pragma once
#include <mutex>

#include "gps/nmea_parser.h"

// Held by the display step while it uses the handed-over fix and the current port, and
// by the reader while it clears the current port before freeing it.
std::mutex& navig_display_lock();
// The handed-over fix (null when none); the display step reads it under the lock.
nmea_fix* navig_take_handed();
// The display gives the fix back (under the lock).
void navig_give_back();
// The pending event (0 none), cleared by the read.
int navig_take_event();
// The reader makes its UDP socket forget the remembered sender before its next read.
void navig_request_forget_sender();
// Posts the display step (command 10) unless one is on its way: the step shows what is
// newest when it runs, so a post made before it begins adds nothing, and fixes that come
// faster than the window thread shows them never pile up in its queue. Any thread.
void navig_post_display();
// Called first by each display step: the next post goes out again.
void navig_display_step_begins();
