// Swapped lines come back exact, checked as a property over a table of cases: a store of
// image lines or a byte stream, each line holding a pattern of its number, is filled,
// read, rewritten and read again in one order of a table (in order, reverse, strided,
// pseudo-random, repeated), under a budget of three lines in both eviction modes, with
// its lines in one swap file, in several or one line per file, while other stores are
// used or freed meanwhile. Every line read back must be the one last written. Lines age
// at each access, by one generation (a line stays for the next few accesses: some are
// read from memory, most from swap) or by more than the floor (every line brought in
// sends out all the others).
//
// Then a discardable store turned into one that keeps its lines in swap midway: what it
// held at the turn and what is written after it come back; what it had dropped before
// stays for its owner to rebuild.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "tests/core/line_store_fixture.h"

namespace {

using tm_test::LineStoreFixture;

enum class Shape { image, stream };
enum class Order { forward, reverse, strided, random, repeated };
enum class Files { one, several, one_line_each };
// What happens to other stores meanwhile: nothing; a second store written and read
// between two accesses; a third store freed while the first store's file is the
// cached read file, or the cached write file (then a fourth store made and filled).
enum class Others { none, second_between, free_after_read, free_after_write };

constexpr int64_t kLines = 40;
constexpr int64_t kLinesPerFileOfSeveral = 8;
constexpr int64_t kSecondLines = 16;
constexpr int32_t kSecondSize = 1024;
constexpr int64_t kThirdLines = 8;

const char* name_of(Shape v) { return v == Shape::image ? "image" : "stream"; }
const char* name_of(Order v) {
  const char* names[] = {"forward", "reverse", "strided", "random", "repeated"};
  return names[int(v)];
}
const char* name_of(Files v) {
  const char* names[] = {"one file", "several files", "one line per file"};
  return names[int(v)];
}
const char* name_of(Others v) {
  const char* names[] = {"alone", "second store between", "third freed after a read",
                         "third freed after a write"};
  return names[int(v)];
}

// Line numbers in the order a pass visits them; "random" repeats some lines and misses
// others, from a fixed seed.
std::vector<int64_t> visit_order(Order order) {
  std::vector<int64_t> v;
  switch (order) {
    case Order::forward:
      for (int64_t i = 0; i < kLines; ++i) v.push_back(i);
      break;
    case Order::reverse:
      for (int64_t i = kLines - 1; i >= 0; --i) v.push_back(i);
      break;
    case Order::strided:
      for (int64_t i = 0; i < kLines; ++i) v.push_back(i * 7 % kLines);
      break;
    case Order::random: {
      uint64_t x = 20240611;
      for (int64_t k = 0; k < kLines * 3 / 2; ++k) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        v.push_back(int64_t((x >> 33) % uint64_t(kLines)));
      }
      break;
    }
    case Order::repeated:
      for (int sweep = 0; sweep < 2; ++sweep)
        for (int64_t i = 0; i < kLines; ++i) v.insert(v.end(), 3, i);
      break;
  }
  return v;
}

class LineStoreExact : public LineStoreFixture {
 protected:
  struct Case {
    Shape shape;
    bool budget;
    int32_t ageing;  // generations per access
    Order order;
    Files files;
    Others others;
  };

  static int32_t line_size_of(Shape shape) { return shape == Shape::image ? 2048 : 300; }

  // Bytes of line i: a stream ends half-way through its last line.
  int64_t bytes_of(int64_t i) const {
    if (shape_ == Shape::image) return size_;
    const int64_t data = kLines * size_ - size_ / 2;
    return std::min<int64_t>(size_, data - i * size_);
  }

  // Forgets the stores and the process-wide state of the case before.
  void start_case(const Case& c) {
    for (filemobj_t*& s : stores_) free_obj(&s);
    stores_.clear();
    line_store_reset();
    set_limit(1e12);
    filemobj_set_budget_eviction(c.budget ? 1 : 0);
    shape_ = c.shape;
    size_ = line_size_of(c.shape);
    const int64_t per_file[] = {0, kLinesPerFileOfSeveral, 1};
    line_store_set_file_bytes(per_file[int(c.files)] * size_);
    second_ = third_ = fourth_ = nullptr;
    second_seeds_.assign(size_t(kSecondLines), 0);
    steps_ = 0;
    ageing_ = c.ageing;
  }

  // The first store, filled with seed 0: line by line, or appended in pieces that
  // straddle the lines.
  filemobj_t* make_first() {
    seeds_.assign(size_t(kLines), 0);
    filemobj_t* s = make_store(shape_ == Shape::image ? kLines : 0, size_);
    if (!s) return nullptr;
    if (shape_ == Shape::image) {
      for (int64_t i = 0; i < kLines && !HasFailure(); ++i) {
        write_line(s, i, 0);
        between_accesses();
      }
      return s;
    }
    std::string data;
    for (int64_t i = 0; i < kLines; ++i)
      for (int64_t k = 0; k < bytes_of(i); ++k) data += char(pattern(i, int32_t(k), 0));
    for (size_t done = 0; done < data.size() && !HasFailure(); done += 97) {
      const size_t n = std::min<size_t>(97, data.size() - done);
      EXPECT_EQ(filemobj_append(s, data.data() + done, int64_t(n)), 0);
      between_accesses();
    }
    return s;
  }

  void write_line(filemobj_t* s, int64_t i, int seed) {
    uint8_t* line = nullptr;
    int64_t n = bytes_of(i);
    if (shape_ == Shape::image) {
      line = filemobj_get_line(s, i, 0);
    } else {
      line = filemobj_span(s, i * size_, &n);
      EXPECT_EQ(n, bytes_of(i)) << "line " << i;
    }
    ASSERT_NE(line, nullptr) << "line " << i;
    for (int64_t k = 0; k < n; ++k) line[k] = pattern(i, int32_t(k), seed);
  }

  ::testing::AssertionResult line_is(filemobj_t* s, int64_t i, int seed) {
    const uint8_t* line = nullptr;
    int64_t n = bytes_of(i);
    if (shape_ == Shape::image) {
      line = filemobj_get_line(s, i, 1);
    } else {
      line = filemobj_read_ptr(s, i * size_, &n);
      if (n != bytes_of(i)) return ::testing::AssertionFailure() << "line " << i << ": " << n << " bytes";
    }
    if (!line) return ::testing::AssertionFailure() << "line " << i << " not had";
    for (int64_t k = 0; k < n; ++k)
      if (line[k] != pattern(i, int32_t(k), seed))
        return ::testing::AssertionFailure() << "line " << i << " byte " << k << ": " << int(line[k])
                                             << " where seed " << seed << " gives "
                                             << int(pattern(i, int32_t(k), seed));
    return ::testing::AssertionSuccess();
  }

  // After each access of the first store: one generation older, and the second store's
  // turn when the case has one.
  void between_accesses() {
    line_store_set_generation(filemobj_generation() + ageing_);
    ++steps_;
    if (!second_) return;
    const int64_t w = steps_ % kSecondLines;
    uint8_t* line = filemobj_get_line(second_, w, 0);
    ASSERT_NE(line, nullptr);
    second_seeds_[size_t(w)] = int(steps_ / kSecondLines) + 100;
    for (int32_t k = 0; k < kSecondSize; ++k) line[k] = pattern(w, k, second_seeds_[size_t(w)]);
    const int64_t r = (steps_ * 5 + 3) % kSecondLines;
    ASSERT_TRUE(lines_of(second_, r, kSecondSize, second_seeds_[size_t(r)])) << "second store";
  }

  static ::testing::AssertionResult lines_of(filemobj_t* s, int64_t i, int32_t size, int seed) {
    const uint8_t* line = filemobj_get_line(s, i, 1);
    if (!line) return ::testing::AssertionFailure() << "line " << i << " not had";
    for (int32_t k = 0; k < size; ++k)
      if (line[k] != pattern(i, k, seed)) return ::testing::AssertionFailure() << "line " << i << " byte " << k;
    return ::testing::AssertionSuccess();
  }

  // A third store, freed while the first store's file is the cached read file (a line
  // of it just read from swap) or write file (a line of it just written out); a fourth
  // store is then made (perhaps where the third was) and filled.
  void free_third(filemobj_t* s, Others how) {
    int64_t j = -1;
    for (int64_t i = 0; i < kLines && j < 0; ++i) {
      const bool out = s->lines[i] == nullptr && s->states[i] == kLineSaved;
      const bool in = s->lines[i] != nullptr;
      if (how == Others::free_after_read ? out : in) j = i;
    }
    ASSERT_GE(j, 0) << "no line to use";
    if (how == Others::free_after_read) {
      ASSERT_TRUE(line_is(s, j, seeds_[size_t(j)]));
    } else {
      write_line(s, j, seeds_[size_t(j)]);
      swap_write_lines(s, j, 1);
      ASSERT_EQ(s->states[j], kLineSaved);
    }
    free_store(third_);
    third_ = nullptr;
    fourth_ = make_store(kThirdLines, size_);
    ASSERT_NE(fourth_, nullptr);
    fill_lines(fourth_, kThirdLines, size_, 60);
  }

  // One pass over the first store in the case's order: reading, or writing a new seed.
  // The third store goes half-way through the pass given.
  void pass(filemobj_t* s, const std::vector<int64_t>& order, bool writing, Others free_now) {
    for (size_t k = 0; k < order.size(); ++k) {
      const int64_t i = order[k];
      if (writing) {
        write_line(s, i, ++seeds_[size_t(i)]);
      } else {
        ASSERT_TRUE(line_is(s, i, seeds_[size_t(i)]));
      }
      between_accesses();
      if (HasFailure()) return;
      if (k == order.size() / 2 && third_ && free_now != Others::none) free_third(s, free_now);
    }
  }

  int64_t files_of(const filemobj_t* s) const {
    const std::string start = "s_" + std::to_string(s->id) + "_";
    int64_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(swap_dir_))
      if (entry.path().filename().string().rfind(start, 0) == 0) ++n;
    return n;
  }

  void run_case(const Case& c) {
    start_case(c);
    if (c.others == Others::second_between) {
      second_ = make_store(kSecondLines, kSecondSize);
      ASSERT_NE(second_, nullptr);
      fill_lines(second_, kSecondLines, kSecondSize, 100);
      second_seeds_.assign(size_t(kSecondLines), 100);
    }
    if (c.others == Others::free_after_read || c.others == Others::free_after_write) {
      third_ = make_store(kThirdLines, size_);
      ASSERT_NE(third_, nullptr);
      fill_lines(third_, kThirdLines, size_, 50);
    }
    set_limit(3.0 * size_);
    const uint64_t released_before = filemobj_released_lines();
    filemobj_t* s = make_first();
    ASSERT_NE(s, nullptr);
    if (HasFailure()) return;
    const int64_t per_file[] = {(int64_t(1) << 30) / size_, kLinesPerFileOfSeveral, 1};
    ASSERT_EQ(int64_t{s->lines_per_file}, per_file[int(c.files)]);
    const std::vector<int64_t> order = visit_order(c.order);
    const bool after_read = c.others == Others::free_after_read;
    const bool after_write = c.others == Others::free_after_write;
    pass(s, order, false, after_read ? c.others : Others::none);
    pass(s, order, true, after_write ? c.others : Others::none);
    pass(s, order, false, Others::none);
    if (HasFailure()) return;
    for (int64_t i = kLines - 1; i >= 0; --i) {
      ASSERT_TRUE(line_is(s, i, seeds_[size_t(i)]));
      between_accesses();
    }
    // The case did what it says: lines went to swap and came back, in the files it names.
    EXPECT_GT(filemobj_released_lines() - released_before, uint64_t(kLines));
    EXPECT_EQ(files_of(s), int64_t{s->file_count});
    set_limit(1e12);
    for (int64_t i = 0; i < kLines; ++i) ASSERT_TRUE(line_is(s, i, seeds_[size_t(i)]));
    for (int64_t i = 0; second_ && i < kSecondLines; ++i)
      ASSERT_TRUE(lines_of(second_, i, kSecondSize, second_seeds_[size_t(i)])) << "second store";
    if (third_ || after_read || after_write) {
      EXPECT_EQ(third_, nullptr) << "the third store was never freed";
      ASSERT_NE(fourth_, nullptr);
      EXPECT_TRUE(lines_intact(fourth_, kThirdLines, size_, 60)) << "fourth store";
    }
    // Freed stores leave no swap file behind.
    for (filemobj_t*& each : stores_) free_obj(&each);
    stores_.clear();
    EXPECT_TRUE(std::filesystem::is_empty(swap_dir_));
  }

  Shape shape_ = Shape::image;
  int32_t size_ = 0;
  std::vector<int> seeds_;
  filemobj_t* second_ = nullptr;
  filemobj_t* third_ = nullptr;
  filemobj_t* fourth_ = nullptr;
  std::vector<int> second_seeds_;
  int64_t steps_ = 0;
  int32_t ageing_ = 1;
};

TEST_F(LineStoreExact, SwappedLinesComeBackExactInEveryOrderFileSplitAndCompany) {
  for (Shape shape : {Shape::image, Shape::stream})
    for (bool budget : {false, true})
      for (int32_t ageing : {1, 4})
        for (Order order : {Order::forward, Order::reverse, Order::strided, Order::random, Order::repeated})
          for (Files files : {Files::one, Files::several, Files::one_line_each})
            for (Others others :
                 {Others::none, Others::second_between, Others::free_after_read, Others::free_after_write}) {
              const Case c{shape, budget, ageing, order, files, others};
              SCOPED_TRACE(testing::Message()
                           << name_of(shape) << ", " << (budget ? "budget" : "generation")
                           << " eviction, ageing " << ageing << ", " << name_of(order) << ", "
                           << name_of(files) << ", " << name_of(others));
              run_case(c);
              if (HasFailure()) return;  // the first failing case says it all
            }
}

// A line read from swap, released (as a row of a bitmap is once saved) and read again at
// once is read from where the cached read file was left: it must be itself again, not
// the line after it.
TEST_F(LineStoreExact, ALineReleasedAndReadAgainAtOnceIsItself) {
  constexpr int32_t kSize = 1000;
  for (int64_t per_file : {int64_t{0}, int64_t{4}, int64_t{1}}) {
    for (int64_t line : {int64_t{0}, int64_t{5}, int64_t{7}, int64_t{9}}) {
      SCOPED_TRACE(testing::Message() << per_file << " lines per file (0: all), line " << line);
      line_store_set_file_bytes(per_file * kSize);
      filemobj_t* s = make_store(10, kSize);
      ASSERT_NE(s, nullptr);
      fill_lines(s, 10, kSize);
      filemobj_write_all(s);
      for (int time = 0; time < 3; ++time) {
        const uint8_t* back = filemobj_get_line(s, line, 1);
        ASSERT_NE(back, nullptr);
        for (int32_t k = 0; k < kSize; ++k) ASSERT_EQ(back[k], pattern(line, k, 0)) << "time " << time;
        ASSERT_EQ(s->states[line], kLineSaved);
        filemobj_release_line(s, line);
      }
      free_store(s);
    }
  }
}

// ---- A discardable store that keeps its lines in swap from midway on ------------------

class LineStoreKeptInSwap : public LineStoreFixture {
 protected:
  static constexpr int64_t kStoreLines = 24;
  static constexpr int64_t kAddedLines = 4;
  static constexpr int32_t kSize = 2048;

  static void age() { line_store_set_generation(filemobj_generation() + 1); }
};

TEST_F(LineStoreKeptInSwap, LinesHeldAtTheTurnAndWrittenAfterComeBackAndDroppedOnesStayDropped) {
  struct Case {
    bool budget;
    int64_t lines_per_file;
  } const cases[] = {{false, 0}, {true, 0}, {false, 1}, {true, 1}, {false, 5}, {true, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.budget ? "budget" : "generation") << " eviction, "
                                    << c.lines_per_file << " lines per file (0: all)");
    for (filemobj_t*& s : stores_) free_obj(&s);
    stores_.clear();
    line_store_reset();
    filemobj_set_budget_eviction(c.budget ? 1 : 0);
    line_store_set_file_bytes(c.lines_per_file * kSize);
    set_limit(3.0 * kSize);
    filemobj_t* s = make_store(kStoreLines, kSize, 3);
    ASSERT_NE(s, nullptr);
    for (int64_t i = 0; i < kStoreLines; ++i) {
      uint8_t* line = filemobj_get_line(s, i, 0);
      ASSERT_NE(line, nullptr);
      for (int32_t k = 0; k < kSize; ++k) line[k] = pattern(i, k, 0);
      age();
    }
    // The turn: some lines are still in memory, the others were dropped unwritten.
    std::vector<bool> held_at_turn(static_cast<size_t>(kStoreLines), false);
    for (int64_t i = 0; i < kStoreLines; ++i) held_at_turn[size_t(i)] = s->lines[i] != nullptr;
    const auto kept = std::count(held_at_turn.begin(), held_at_turn.end(), true);
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, kStoreLines);
    EXPECT_EQ(swap_total_bytes(), 0.0);
    ASSERT_EQ(filemobj_keep_in_swap(s), 1);
    EXPECT_EQ(filemobj_discardable(s), 0);

    // After the turn: every other dropped line is rebuilt (it starts as zeros), and lines
    // are added past the end.
    std::vector<int> seeds(size_t(kStoreLines + kAddedLines), -1);
    for (int64_t i = 0; i < kStoreLines; ++i)
      if (held_at_turn[size_t(i)]) seeds[size_t(i)] = 0;
    for (int64_t i = 0; i < kStoreLines + kAddedLines; ++i) {
      const bool rebuilt = i < kStoreLines && !held_at_turn[size_t(i)] && i % 2 == 0;
      if (!rebuilt && i < kStoreLines) continue;
      uint8_t* line = filemobj_get_line(s, i, 0);
      ASSERT_NE(line, nullptr) << i;
      for (int32_t k = 0; k < kSize; ++k) ASSERT_EQ(line[k], 0) << "line " << i;
      seeds[size_t(i)] = 2;
      for (int32_t k = 0; k < kSize; ++k) line[k] = pattern(i, k, 2);
      age();
    }
    // Everything old enough goes out, and is read back in a scrambled order.
    line_store_set_generation(filemobj_generation() + 50);
    set_limit(0);
    filemobj_make_room(1);
    for (int64_t i = 0; i < kStoreLines + kAddedLines; ++i) EXPECT_EQ(s->lines[i], nullptr) << i;
    EXPECT_GT(swap_total_bytes(), 0.0);
    set_limit(3.0 * kSize);
    for (int64_t n = 0; n < kStoreLines + kAddedLines; ++n) {
      const int64_t i = n * 11 % (kStoreLines + kAddedLines);
      const int seed = seeds[size_t(i)];
      const uint8_t* line = filemobj_get_line(s, i, 1);
      if (seed < 0) {
        EXPECT_EQ(line, nullptr) << "line " << i << " was dropped before the turn";
      } else {
        ASSERT_NE(line, nullptr) << i;
        for (int32_t k = 0; k < kSize; ++k) ASSERT_EQ(line[k], pattern(i, k, seed)) << "line " << i;
      }
      age();
    }
  }
}

TEST_F(LineStoreKeptInSwap, OnlyADiscardableStoreWithATemporaryFolderChanges) {
  filemobj_t* ordinary = make_store(2, 100);
  filemobj_t* discardable = make_store(2, 100, 3);
  EXPECT_EQ(filemobj_keep_in_swap(nullptr), 0);
  EXPECT_EQ(filemobj_keep_in_swap(ordinary), 1);
  EXPECT_EQ(filemobj_discardable(ordinary), 0);
  // Embedded, there is nowhere to keep the lines: the store stays discardable.
  set_embedded(true);
  EXPECT_EQ(filemobj_keep_in_swap(discardable), 0);
  EXPECT_EQ(filemobj_discardable(discardable), 1);
  set_embedded(false);
  EXPECT_EQ(filemobj_keep_in_swap(discardable), 1);
  EXPECT_EQ(filemobj_discardable(discardable), 0);
  EXPECT_EQ(filemobj_keep_in_swap(discardable), 1);
}

}  // namespace
