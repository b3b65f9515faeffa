// The error states (see error.h). The messages live in messages.cpp.
#include "core/error.h"

std::atomic<int> gblerr{0};

namespace error_detail {
constinit thread_local std::atomic<int>* t_word = nullptr;
}  // namespace error_detail

using error_detail::t_word;

namespace {
// The innermost scope of the calling thread (null: none).
thread_local error_state_scope* t_scope = nullptr;
}  // namespace

std::atomic<int>* gblerr_word() { return t_word ? t_word : &gblerr; }

int set_gblerr(int code) {
  gblerr_word()->store(code, std::memory_order_release);
  return code;
}

error_state_scope::error_state_scope() : outer_(t_word), outer_scope_(t_scope) {
  t_word = &own_;
  t_scope = this;
}

error_state_scope::~error_state_scope() {
  hand_over();
  t_word = outer_;
  t_scope = outer_scope_;
}

void error_state_scope::hand_over() {
  const int code = own_.exchange(0, std::memory_order_acq_rel);
  if (code != 0) (outer_ ? *outer_ : gblerr).store(code, std::memory_order_release);
}

void hand_error_over() {
  // Only while the scope's own word is in force (not inside a lent word).
  if (t_scope && t_word == &t_scope->own_) t_scope->hand_over();
}

error_state_lend::error_state_lend(std::atomic<int>* word) : previous_(t_word) { t_word = word; }

error_state_lend::~error_state_lend() { t_word = previous_; }
