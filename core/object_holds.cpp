// Holds: the objects of hand-over classes that a thread has made and not yet handed
// over, the lending of them to a thread that serves a call of their maker, and the
// model lock.
//
// A hold is one entry in a table keyed by the object's address, naming the holder (a
// number given to each outermost obj_hold). The table is touched only under the class
// lists' lock (object_store.cpp), so that a walk step, a find, an entry and a free all
// see one state. An entry ends when its object leaves its class list (freed) or when its
// holder hands over, which ends the entries that name it.
//
// The table holds only live objects not yet handed over: it is empty while no task runs,
// and a walk then looks at nothing more than that; a task makes a few objects of these
// classes per file (a georef, a file object, its folders), so the table stays small.
#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "core/object.h"
#include "core/object_holds.h"

namespace {

struct thread_state {
  uint32_t holder = 0;  // the number of this thread's holds; 0 while it does not hold
  int depth = 0;        // nested obj_hold scopes
  uint32_t lent = 0;    // the holder whose objects this thread may see (0: none)
};

thread_local thread_state t_state;

std::unordered_map<const obj_t*, uint32_t> g_held;  // under the class lists' lock
std::atomic<uint32_t> g_next_holder{1};

uint32_t new_holder() {
  uint32_t h = g_next_holder.fetch_add(1, std::memory_order_relaxed);
  if (h == 0) h = g_next_holder.fetch_add(1, std::memory_order_relaxed);  // 0 means none
  return h;
}

}  // namespace

namespace obj_holds {

bool thread_holds() { return t_state.depth > 0; }

void note_listed(const obj_t* obj) {
  if (t_state.depth == 0 || !obj) return;
  g_held[obj] = t_state.holder;
}

bool visible(const obj_t* obj) {
  if (g_held.empty() || !obj) return true;
  const auto it = g_held.find(obj);
  if (it == g_held.end()) return true;
  return (t_state.depth > 0 && it->second == t_state.holder) ||
         (t_state.lent != 0 && it->second == t_state.lent);
}

int hidden_in_class(int cls) {
  int n = 0;
  for (const auto& [obj, holder] : g_held)
    if (obj->cls == cls && !visible(obj)) ++n;
  return n;
}

bool forget(const obj_t* obj) { return g_held.erase(obj) != 0; }

void release_mine() {
  for (auto it = g_held.begin(); it != g_held.end();)
    it = it->second == t_state.holder ? g_held.erase(it) : std::next(it);
}

void clear() { g_held.clear(); }

}  // namespace obj_holds

obj_hold::obj_hold() {
  if (t_state.depth++ == 0) t_state.holder = new_holder();
}

obj_hold::~obj_hold() {
  if (t_state.depth > 1) {
    --t_state.depth;
    return;
  }
  obj_hand_over();
  t_state.depth = 0;
  t_state.holder = 0;
}

uint32_t obj_holder_id() { return t_state.depth > 0 ? t_state.holder : 0; }

obj_lend::obj_lend(uint32_t holder) : previous_(t_state.lent) { t_state.lent = holder; }
obj_lend::~obj_lend() { t_state.lent = previous_; }

std::recursive_mutex& obj_model_mutex() {
  static std::recursive_mutex m;
  return m;
}
