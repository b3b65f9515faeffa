// Why the raster layer refused to make a picture, in the user's words.
//
// A decode, a turn or a resampling that cannot be made whole is refused before it starts
// (a picture read on demand cannot be resampled; a picture that fits neither in memory
// nor on the disk of the swap files), or ends when a line cannot be had (a swap write
// failed): the caller then shows image_op_refusal (raster_ops.h) after its lead ("Can't
// display  <file>"). The refusal is the calling thread's own: the load task that made
// the decode or the operation reads it once it returns. Each refusal is also written to
// the trace log.
#pragma once
#include <cstdint>
#include <string>

// Notes `why` as the thread's refusal, writes it to the trace log, sets gblerr to
// `code`; false, for `return refuse_picture(...)`.
bool refuse_picture(const std::string& why, int code);
// A new picture's checks start without the refusal text of an earlier one. The line
// store's reason for the thread's last refused line stays: the work that met that
// refusal may still be under way, and its caller must be able to say why it failed
// (image_op_forget_refusal, once said, forgets both).
void forget_picture_refusal();
// Work that failed for a refusal keeps its reason before it frees what it made: freeing
// the store whose write failed re-arms the writes and the swap's failure is gone. When
// neither a refusal text nor a refused line's reason is at hand, the swap's failure as
// it stands becomes the thread's refusal text.
void keep_refusal_reason();
// Refusals made on the calling thread since it started: a decode that refused its
// picture failed, even where its reader keeps going and answers success (a JPEG file
// keeps what it decoded before an error).
uint64_t picture_refusals_here();
// The refusals made on this thread since `since` (a reading of picture_refusals_here)
// were dealt with by the decode that made them: it left out what they refused (a page
// of a file whose other pages it made whole) and goes on; they no longer count as its
// failure for any refusal_watch. The count itself goes on: a watch made since `since`
// sees only the refusals made after it that nothing dealt with. `note` names what was
// left out and why; it becomes the thread's refusal text (picture_refusal_text), which
// the caller shows beside the pictures it got.
void picture_refusals_dealt_with(uint64_t since, const std::string& note);
// The thread's refusal text alone: what the last refusal said, or the note of a decode
// that left part of its file out; "" when there is none (image_op_refusal also gives
// a swap write failure).
std::string picture_refusal_text();

// The refusals made on the calling thread from its making on: a line the line store
// refused (the swap could not be written, filemobj_refusals_here) and a picture refused
// for its size (refuse_picture). Work that fills or reads a picture makes one before and
// asks it after: a refusal met anywhere in between is a failure of that work, even
// where the code that met it went on past a null line and answered success.
class refusal_watch {
 public:
  refusal_watch();
  // True once a line or a picture was refused on this thread since the watch was made.
  bool refused() const;

 private:
  uint64_t lines_;
  uint64_t pictures_;
};

// "" when `bytes` that may go to swap fit on the swap files' disk with the margin kept
// free there (5 %, at least 256 MiB), or when its free space is unknown; else the words
// "<needed> needed on disk, <free> free" in the user's language.
std::string swap_disk_shortfall(double bytes);
