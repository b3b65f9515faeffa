// The error code. A failing routine stores a code with set_gblerr and returns 0, -1 or
// null; long loops and parsers stop as soon as the code is non-zero, and the code that
// reports the error to the user clears it. Codes 1 to 19 each have a French and an
// English message and a category caption (messages.cpp).
//
// One error state per thread of work. The process word `gblerr` is the user-interface
// thread's (and that of any thread started without start_thread). A worker started by
// start_thread has a word of its own for as long as its routine runs (error_state_scope),
// so that an error set by one thread never stops another or makes it drop what it made.
// A worker's error reaches the thread that reports it explicitly: its task's end hands
// it over (hand_error_over), and so does the end of its routine; a call a worker makes
// on the user-interface thread works in the worker's word (error_state_lend).
#pragma once
#include <atomic>

// The process word (bound by name by the plug-in, with gblerr_word).
extern "C" std::atomic<int> gblerr;
// The calling thread's word: its own inside an error state scope, else the process
// word. Exported by name for the plug-in, whose calls run on the host's workers.
extern "C" std::atomic<int>* gblerr_word();

namespace error_detail {
// The word in force on this thread (null: the process word).
extern constinit thread_local std::atomic<int>* t_word;
}  // namespace error_detail

enum tm_error : int {
  ERR_NONE = 0,
  ERR_MEMORY = 1,        // not enough memory
  ERR_FILE_ACCESS = 2,   // no access to the file / end of data
  ERR_UNKNOWN_FORMAT = 3,
  ERR_COM_OPEN = 4,
  ERR_NO_COMM = 5,
  ERR_TRANSFORM = 6,
  ERR_LOADING = 7,
  ERR_DISPLAY = 8,
  ERR_INIT = 9,
  ERR_OBJECT = 10,
  ERR_OS = 11,
  ERR_VALUE = 12,
  ERR_GEOGRAPHIC = 13,
  ERR_BAD_FILE = 14,
  ERR_PARAMETERS = 15,
  ERR_UNHANDLED = 16,
  ERR_PROTOCOL = 17,
  ERR_HEAP = 18,
  ERR_HTTP = 19,
};

// Stores the code in the calling thread's word and returns it; 0 clears the error.
int set_gblerr(int code);
inline int get_gblerr() {
  std::atomic<int>* w = error_detail::t_word;
  return (w ? *w : gblerr).load(std::memory_order_acquire);
}

// The calling thread gets a word of its own, starting at 0, for the scope's life; at
// its end a code still set in it is handed over to the word it replaced.
class error_state_scope {
 public:
  error_state_scope();
  ~error_state_scope();
  error_state_scope(const error_state_scope&) = delete;
  error_state_scope& operator=(const error_state_scope&) = delete;

 private:
  friend void hand_error_over();
  void hand_over();
  std::atomic<int> own_{0};
  std::atomic<int>* outer_;           // the word replaced (null: the process word)
  error_state_scope* outer_scope_;    // the scope replaced (null: none)
};

// A code set in the calling thread's own word moves to the word its scope replaced (the
// process word for a worker), and its own word is cleared; nothing outside a scope or
// when no code is set. A worker task's end calls it before it hands its end to the
// user-interface thread, which then reports the error as it reports its own.
void hand_error_over();

// For the life of the object the calling thread works in `word` (a word taken from
// gblerr_word on another thread, which waits meanwhile): a worker's call served on the
// user-interface thread sees and sets the worker's error, not that thread's own.
class error_state_lend {
 public:
  explicit error_state_lend(std::atomic<int>* word);
  ~error_state_lend();
  error_state_lend(const error_state_lend&) = delete;
  error_state_lend& operator=(const error_state_lend&) = delete;

 private:
  std::atomic<int>* previous_;
};

// The message and the category caption of a code 0..19 in the current language
// (is_french()); "" for codes outside the table.
const char* get_error_text(int code);
const char* get_error_title(int code);
// The same in a given language, for callers that must not consult the configuration.
const char* get_error_text_lang(int code, bool french);
const char* get_error_title_lang(int code, bool french);
