// Held lines: through every routine that may release a line (eviction in both modes,
// filemobj_evict_old, filemobj_release_line, filemobj_write_all(_stores), a read-once
// stream, flatten) a held line keeps its address and its bytes, is not written out,
// and holds add up; bytes written into it meanwhile are not lost, and once the last
// holder lets it go later scans evict it again (it is not left behind the scan's resume
// position). Then a thread that holds lines and uses them while another thread brings
// lines in under a budget of a few lines.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/core/line_store_fixture.h"
#include "tests/support/wait.h"

namespace {

using tm_test::LineStoreFixture;

class LineStoreHolds : public LineStoreFixture {
 public:
  static constexpr int64_t kLines = 12;
  static constexpr int32_t kSize = 1000;

  static void age(int32_t generations) { line_store_set_generation(filemobj_generation() + generations); }
  static void squeeze(double limit) {
    limit_ = limit;
    line_store_set_budget_probe(&budget_probe);
  }

  // Brings a new line of a store of its own into memory, which makes room first.
  void bring_in() {
    if (!other_) other_ = make_store(0, kSize);
    ASSERT_NE(filemobj_get_line(other_, next_other_++, 0), nullptr);
  }

  // Seed -1: a line never written, all zeros.
  static bool line_has(const uint8_t* line, int64_t i, int32_t size, int seed) {
    for (int32_t k = 0; k < size; ++k)
      if (line[k] != (seed < 0 ? 0 : pattern(i, k, seed))) return false;
    return true;
  }

  static void put(uint8_t* line, int64_t i, int32_t size, int seed) {
    for (int32_t k = 0; k < size; ++k) line[k] = pattern(i, k, seed);
  }

 protected:
  // Frees the stores of the row before and starts the line store afresh.
  void fresh() {
    for (filemobj_t*& s : stores_) free_obj(&s);
    stores_.clear();
    other_ = nullptr;
    next_other_ = 0;
    line_store_reset();
    squeeze(1e12);
  }

  filemobj_t* other_ = nullptr;
  int64_t next_other_ = 0;
};

// A routine that may release lines of `s` (line kHeld among them), and the check that it
// did release the others.
struct Row {
  const char* name;
  bool stream;       // a byte stream of kLines full lines rather than image lines
  bool budget;       // budget eviction
  bool keeps_others; // the other lines keep their bytes (written out, not dropped)
  void (*release)(LineStoreHolds* t, filemobj_t* s);
};

constexpr int64_t kHeld = 3;

TEST_F(LineStoreHolds, AHeldLineOutlivesEveryRoutineThatReleasesLines) {
  using T = LineStoreHolds;
  const Row rows[] = {
      {"eviction by generation", false, false, true,
       [](T* t, filemobj_t* s) {
         T::age(50);
         T::squeeze(0);
         t->bring_in();
         T::squeeze(1e12);
         EXPECT_EQ(s->lines[0], nullptr);
       }},
      {"eviction by budget", false, true, true,
       [](T* t, filemobj_t* s) {
         T::age(50);
         T::squeeze(0);
         t->bring_in();
         T::squeeze(1e12);
         EXPECT_EQ(s->lines[0], nullptr);
       }},
      {"evict_old", false, false, true,
       [](T*, filemobj_t* s) {
         T::age(50);
         filemobj_evict_old();
         EXPECT_EQ(s->lines[0], nullptr);
       }},
      {"release_line", false, false, false,
       [](T*, filemobj_t* s) {
         for (int64_t i = 0; i < kLines; ++i) filemobj_release_line(s, i);
         EXPECT_EQ(s->lines[0], nullptr);
       }},
      {"write_all", false, false, true,
       [](T*, filemobj_t* s) {
         filemobj_write_all(s);
         EXPECT_EQ(s->lines[0], nullptr);
         EXPECT_EQ(s->written, 0);  // not every line is out
       }},
      {"write_all_stores", false, false, true,
       [](T*, filemobj_t* s) {
         filemobj_write_all_stores();
         EXPECT_EQ(s->lines[0], nullptr);
       }},
      {"read-once stream", true, false, false,
       [](T*, filemobj_t* s) {
         filemobj_set_read_once(s, 1);
         int64_t n = kSize;
         EXPECT_NE(filemobj_read_ptr(s, (kLines - 1) * kSize, &n), nullptr);
         filemobj_set_read_once(s, 0);
         EXPECT_EQ(s->lines[0], nullptr);
       }},
      {"flatten", true, false, true,
       [](T*, filemobj_t* s) {
         EXPECT_EQ(filemobj_flatten(s), -1);
         EXPECT_EQ(int64_t{s->line_count}, kLines);
         EXPECT_EQ(s->line_size, kSize);
         EXPECT_EQ(int64_t{s->data_size}, kLines * kSize);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fresh();
    filemobj_set_budget_eviction(r.budget ? 1 : 0);
    filemobj_t* s = make_store(r.stream ? 0 : kLines, kSize);
    ASSERT_NE(s, nullptr);
    std::string data;
    for (int64_t i = 0; i < kLines; ++i)
      for (int32_t k = 0; k < kSize; ++k) data += char(pattern(i, k, 0));
    if (r.stream)
      ASSERT_EQ(filemobj_append(s, data.data(), int64_t(data.size())), 0);
    else
      fill_lines(s, kLines, kSize);

    // Two holders of one line: one writing, one reading.
    line_hold writer(s, kHeld, 0);
    line_hold reader(s, kHeld, 1);
    ASSERT_TRUE(writer);
    ASSERT_EQ(reader.bytes(), writer.bytes());
    uint8_t* const at = writer.bytes();
    r.release(this, s);
    ASSERT_EQ(s->lines[kHeld], at);
    EXPECT_EQ(filemobj_line_held(s, kHeld), 1);
    EXPECT_EQ(s->states[kHeld], kLineUnsaved);  // not written out while held
    EXPECT_TRUE(line_has(at, kHeld, kSize, 0));

    // Written after the routine that would have released it, then one holder goes.
    put(at, kHeld, kSize, 7);
    for (int64_t k = 0; k < kSize; ++k) data[size_t(kHeld * kSize + k)] = char(pattern(kHeld, int32_t(k), 7));
    writer.reset();
    EXPECT_EQ(filemobj_line_held(s, kHeld), 1);
    r.release(this, s);
    ASSERT_EQ(s->lines[kHeld], at);
    EXPECT_TRUE(line_has(at, kHeld, kSize, 7));

    // The last holder, moved first, lets go: the stamp stays, and a later scan takes
    // the line out with what was written into it.
    const int32_t stamp = s->stamps[kHeld];
    line_hold last = std::move(reader);
    EXPECT_FALSE(reader);
    EXPECT_EQ(filemobj_line_held(s, kHeld), 1);
    last.reset();
    EXPECT_EQ(filemobj_line_held(s, kHeld), 0);
    EXPECT_EQ(s->stamps[kHeld], stamp);
    EXPECT_EQ(s->lines[kHeld], at);
    age(50);
    squeeze(0);
    bring_in();
    EXPECT_EQ(s->lines[kHeld], nullptr) << "never evicted after it was let go";
    squeeze(1e12);
    const uint8_t* back = filemobj_get_line(s, kHeld, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(line_has(back, kHeld, kSize, 7));
    if (r.keeps_others) {
      if (r.stream) {
        EXPECT_EQ(filemobj_flatten(s), 0);
        EXPECT_EQ(read_all(s), data);
      } else {
        for (int64_t i = 0; i < kLines; ++i) {
          const uint8_t* line = filemobj_get_line(s, i, 1);
          ASSERT_NE(line, nullptr) << i;
          EXPECT_TRUE(line_has(line, i, kSize, i == kHeld ? 7 : 0)) << i;
        }
      }
    }
  }
}

// Holding takes hold of lines that can be had only, and letting go of a line nobody
// holds counts nothing: a later hold still protects its line.
TEST_F(LineStoreHolds, LettingGoOfALineNotHeldCountsNothing) {
  filemobj_t* s = make_store(4, kSize);
  fill_lines(s, 4, kSize);
  EXPECT_EQ(filemobj_hold_line(nullptr, 0, 0), nullptr);
  EXPECT_EQ(filemobj_hold_line(s, -1, 0), nullptr);
  EXPECT_EQ(filemobj_line_held(s, 9), 0);
  EXPECT_EQ(filemobj_line_held(s, -1), 0);
  EXPECT_EQ(filemobj_line_held(nullptr, 0), 0);
  filemobj_let_go(nullptr, 0);
  filemobj_let_go(s, -1);
  filemobj_let_go(s, 9);
  filemobj_let_go(s, 1);
  filemobj_let_go(s, 1);
  EXPECT_EQ(filemobj_line_held(s, 1), 0);
  uint8_t* at = filemobj_hold_line(s, 1, 0);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(filemobj_line_held(s, 1), 1);
  age(50);
  squeeze(0);
  bring_in();
  EXPECT_EQ(s->lines[1], at);
  EXPECT_EQ(s->lines[0], nullptr);
  filemobj_let_go(s, 1);
  EXPECT_EQ(filemobj_line_held(s, 1), 0);
}

// Only freeing its store releases a held line, and nothing of it is left.
TEST_F(LineStoreHolds, FreeingTheStoreReleasesItsHeldLines) {
  filemobj_t* s = make_store(4, kSize);
  fill_lines(s, 4, kSize);
  filemobj_write_all(s);
  ASSERT_NE(filemobj_hold_line(s, 2, 0), nullptr);
  ASSERT_NE(filemobj_hold_line(s, 2, 1), nullptr);
  const std::string path = swap_path(s, 0);
  EXPECT_EQ(line_store_held_bytes(), kSize);
  free_store(s);
  EXPECT_EQ(line_store_held_bytes(), 0);
  EXPECT_EQ(file_size(path), -1);
}

// One thread holds lines (one of them read-only, the others to rewrite them), checks
// them, and lets them go, round after round, while another thread brings lines of another store in (each held while it is
// written, as the contract asks of a thread that writes through an address) under a
// budget of three lines, ageing every line at each one. A held line must never be freed
// under its holder (the sanitizers see any read after free) nor written out while its
// holder writes; a line let go must come back with the holder's last bytes.
TEST_F(LineStoreHolds, HeldLinesStayExactWhileAnotherThreadBringsLinesIn) {
  struct Case {
    bool budget;
    int32_t size;  // 4096: lines from the pool of large blocks; 512: from the heap
  } const cases[] = {{false, 512}, {true, 512}, {false, 4096}, {true, 4096}};
  constexpr int64_t kHeldLines = 8;
  constexpr int64_t kBusyLines = 64;
  constexpr int kRounds = 30;
  constexpr int64_t kHeldAtOnce = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.budget ? "budget" : "generation") << " eviction, lines of "
                                    << c.size);
    fresh();
    filemobj_set_budget_eviction(c.budget ? 1 : 0);
    filemobj_t* s = make_store(kHeldLines, c.size);
    filemobj_t* busy = make_store(kBusyLines, c.size);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(busy, nullptr);
    fill_lines(s, kHeldLines, c.size);
    squeeze(3.0 * c.size);
    const uint64_t released_before = filemobj_released_lines();

    std::vector<int> seeds(size_t(kHeldLines), 0);       // the holder's own
    std::vector<int> busy_seeds(size_t(kBusyLines), -1);  // the bringer's own; -1: zeros
    std::atomic<int64_t> brought{0};
    std::atomic<bool> holder_done{false};
    std::atomic<int> bad_held{0};
    std::atomic<int> bad_busy{0};
    std::atomic<int> waits_missed{0};
    std::thread holder([&] {
      for (int r = 0; r < kRounds; ++r) {
        // The first line read-only: once it has been out and back, it is a saved line.
        std::vector<line_hold> held;
        for (int64_t n = 0; n < kHeldAtOnce; ++n) {
          const int64_t i = (r + n * 3) % kHeldLines;
          held.emplace_back(s, i, n == 0 ? 1 : 0);
          if (!held.back() || !line_has(held.back().bytes(), i, c.size, seeds[size_t(i)])) ++bad_held;
        }
        // The other thread brings lines in (and evicts) while these are held.
        const int64_t mark = brought.load();
        if (!tm_test::wait_for([&] { return brought.load() >= mark + 8; })) ++waits_missed;
        for (const line_hold& h : held) {
          if (!h) continue;
          const int64_t i = h.line();
          if (!line_has(h.bytes(), i, c.size, seeds[size_t(i)])) ++bad_held;
          if (&h == &held.front()) continue;
          seeds[size_t(i)] = r + 1;
          put(h.bytes(), i, c.size, r + 1);
        }
      }
      holder_done.store(true);
    });
    std::thread bringer([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      for (int64_t k = 0; !holder_done.load() && std::chrono::steady_clock::now() < until; ++k) {
        age(1);
        const int64_t i = k % kBusyLines;
        line_hold line(busy, i, 0);
        if (!line || !line_has(line.bytes(), i, c.size, busy_seeds[size_t(i)])) {
          ++bad_busy;
        } else {
          busy_seeds[size_t(i)] = int(k / kBusyLines) + 1;
          put(line.bytes(), i, c.size, busy_seeds[size_t(i)]);
        }
        brought.fetch_add(1);
      }
    });
    holder.join();
    bringer.join();
    EXPECT_TRUE(holder_done.load()) << "the holder did not finish its rounds";
    EXPECT_EQ(waits_missed.load(), 0);
    EXPECT_EQ(bad_held.load(), 0);
    EXPECT_EQ(bad_busy.load(), 0);
    EXPECT_GT(brought.load(), kRounds * 8 - 1);
    EXPECT_GT(filemobj_released_lines() - released_before, uint64_t(kRounds * 8));

    // Nothing stays held; every line goes out and comes back with its last bytes.
    for (int64_t i = 0; i < kHeldLines; ++i) EXPECT_EQ(filemobj_line_held(s, i), 0) << i;
    age(50);
    squeeze(0);
    bring_in();
    for (int64_t i = 0; i < kHeldLines; ++i) EXPECT_EQ(s->lines[i], nullptr) << i;
    squeeze(1e12);
    for (int64_t i = 0; i < kHeldLines; ++i) {
      const uint8_t* line = filemobj_get_line(s, i, 1);
      ASSERT_NE(line, nullptr);
      EXPECT_TRUE(line_has(line, i, c.size, seeds[size_t(i)])) << i;
    }
    for (int64_t i = 0; i < kBusyLines; ++i) {
      const uint8_t* line = filemobj_get_line(busy, i, 1);
      ASSERT_NE(line, nullptr);
      EXPECT_TRUE(line_has(line, i, c.size, busy_seeds[size_t(i)])) << i;
    }
  }
}

}  // namespace
