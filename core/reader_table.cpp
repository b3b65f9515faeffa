// The buffered reader's open-file tables: one per thread, so that what a thread reads
// never depends on what another thread reads. The user-interface thread decodes an icon
// while a task decodes a large map; the redraw pass decodes image lines again while a
// load reads another file: each has its own current file, its own last-use order, its
// own buffers, positions and disk handles, even for one file object read by both.
//
// A table is its thread's alone: only that thread reads and moves its entries, so the
// read path takes no lock and touches no shared memory beyond the line stores (which
// lock themselves). One thing reaches across threads: rd_forget_file, made when a file
// object is freed or its bytes replaced. It walks the registry of tables and, under
// each table's mutex, marks that file's entries as dropped; the owner empties them at
// its next step (every routine that looks an entry up first does), before it could
// match the file's address again, and never reads through them. The owner writes which
// file an entry belongs to only under its own mutex, so the walk reads that safely.
// The mutexes are never held while calling out of this file.
//
// A table joins the registry when its thread first makes a file current, and leaves it
// when the thread ends: its entries' disk handles and buffers are released then.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <type_traits>

#include "core/memory.h"
#include "core/reader.h"
#include "core/reader_state.h"

namespace rd_detail {
namespace {

struct table {
  entry slots[kReaderOpenFiles];     // slot 0 is the current file; then by last use
  bool in_place_next = false;        // rd_use_store_memory
  bool registered = false;           // in the registry
  bool ended = false;                // the thread is ending: never registered again
  table* prev = nullptr;             // registry links, under g_registry_lock
  table* next = nullptr;
  std::mutex lock;                   // slots' file and dropped fields, against other threads
  std::atomic<bool> has_dropped{false};
};

// Constant-initialised and trivially destructible, so that every access is a plain
// thread-local address (the read path goes through cur() for each refill); the end of
// the thread is handled by thread_end below.
static_assert(std::is_trivially_destructible_v<table>);
constinit thread_local table t_table;

std::mutex g_registry_lock;  // the list of tables, and the walk over them
table* g_tables = nullptr;

void release(entry& e) {
  if (e.handle) std::fclose(e.handle);
  free_mem(&e.owned);
  free_mem(&e.path);
}

void link_table(table& t) {
  std::lock_guard<std::mutex> g(g_registry_lock);
  t.prev = nullptr;
  t.next = g_tables;
  if (g_tables) g_tables->prev = &t;
  g_tables = &t;
}

void unlink_table(table& t) {
  std::lock_guard<std::mutex> g(g_registry_lock);
  if (t.prev) t.prev->next = t.next;
  else g_tables = t.next;
  if (t.next) t.next->prev = t.prev;
  t.prev = t.next = nullptr;
}

// Releases the table of a thread that ends: once it has left the registry no other
// thread reaches it, and its entries go with their handles and buffers.
struct thread_end {
  bool armed = false;
  ~thread_end() {
    table& t = t_table;
    t.ended = true;
    if (t.registered) unlink_table(t);
    t.registered = false;
    for (entry& e : t.slots) {
      release(e);
      e = entry{};
    }
  }
};
thread_local thread_end t_end;

void register_table(table& t) {
  if (t.registered || t.ended) return;
  link_table(t);
  t.registered = true;
  t_end.armed = true;  // its destructor now runs when this thread ends
}

int find(const table& t, obj_t* file) {
  for (int i = 0; i < kReaderOpenFiles; ++i)
    if (t.slots[i].file == file) return i;
  return -1;
}

// Empties the entries another thread dropped. Their resources are this thread's and are
// released outside the lock.
void sweep(table& t) {
  if (!t.has_dropped.load(std::memory_order_acquire)) return;
  entry gone[kReaderOpenFiles];
  int n = 0;
  {
    std::lock_guard<std::mutex> g(t.lock);
    t.has_dropped.store(false, std::memory_order_relaxed);
    for (entry& e : t.slots) {
      if (!e.dropped) continue;
      gone[n++] = e;
      e = entry{};
    }
  }
  for (int i = 0; i < n; ++i) release(gone[i]);
}

}  // namespace

entry& cur() { return t_table.slots[0]; }

bool& in_place_next() { return t_table.in_place_next; }

entry& take_slot(obj_t* file) {
  table& t = t_table;
  register_table(t);
  sweep(t);
  entry fallen;
  {
    std::lock_guard<std::mutex> g(t.lock);
    int i = find(t, file);
    if (i < 0) i = find(t, nullptr);
    if (i < 0) {
      i = kReaderOpenFiles - 1;  // the least recently used falls off the table
      fallen = t.slots[i];
      t.slots[i] = entry{};
    }
    const entry moved = t.slots[i];
    std::move_backward(t.slots, t.slots + i, t.slots + i + 1);
    t.slots[0] = moved;
    t.slots[0].file = file;
  }
  release(fallen);
  return t.slots[0];
}

void reset_entry(entry& e, obj_t* file) {
  entry old;
  {
    std::lock_guard<std::mutex> g(t_table.lock);
    old = e;
    e = entry{};
    e.file = file;
    e.dropped = file && old.dropped;  // a drop that came meanwhile still holds
  }
  release(old);
}

}  // namespace rd_detail

using namespace rd_detail;

void rd_close_file(obj_t* file) {
  t_table.in_place_next = false;
  if (!file) return;
  sweep(t_table);
  const int i = find(t_table, file);
  if (i >= 0) reset_entry(t_table.slots[i], nullptr);
}

void rd_close_all() {
  table& t = t_table;
  t.in_place_next = false;
  entry gone[kReaderOpenFiles];
  {
    std::lock_guard<std::mutex> g(t.lock);
    t.has_dropped.store(false, std::memory_order_relaxed);
    for (int i = 0; i < kReaderOpenFiles; ++i) {
      gone[i] = t.slots[i];
      t.slots[i] = entry{};
    }
  }
  for (entry& e : gone) release(e);
}

void rd_forget_file(obj_t* file) {
  rd_close_file(file);
  if (!file) return;
  std::lock_guard<std::mutex> r(g_registry_lock);
  for (table* t = g_tables; t; t = t->next) {
    if (t == &t_table) continue;
    std::lock_guard<std::mutex> g(t->lock);
    bool any = false;
    for (entry& e : t->slots) {
      if (e.file != file) continue;
      e.dropped = true;
      any = true;
    }
    if (any) t->has_dropped.store(true, std::memory_order_release);
  }
}

void rd_use_store_memory() { t_table.in_place_next = true; }

obj_t* rd_current_file() {
  sweep(t_table);
  return cur().file;
}

int rd_table_holds(obj_t* file) {
  if (!file) return 0;
  sweep(t_table);
  return find(t_table, file) >= 0 ? 1 : 0;
}
