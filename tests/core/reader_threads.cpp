// The buffered reader on several threads at once. Each thread reads through a table of
// its own: threads reading different files, and one file object, each get their own
// exact bytes while another thread fills its table past its size; a close on one thread
// leaves another thread's entry alone; a file forgotten on one thread (freed, or its
// bytes replaced) is dropped from the others' tables without being read again; a thread
// that ends releases its disk files and buffers.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/scanner.h"
#include "tests/core/reader_fixture.h"

using tm_test::pattern_bytes;
using tm_test::stub_memory_file;

namespace {

class ReaderThreads : public tm_test::ReaderFixture {};

// Open file descriptors of the process.
int open_descriptors() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  int n = 0;
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

// How a thread reads its files: byte by byte, in blocks, as text lines through the
// scanner, or as bit fields.
enum class style { bytes, blocks, lines, bits };

// Lines of text that tell every thread's and file's bytes apart.
std::string text_bytes(int seed, size_t n) {
  std::string s;
  for (int line = 0; s.size() < n; ++line)
    s += "seed " + std::to_string(seed) + " line " + std::to_string(line) + " " +
         std::string(size_t(line % 37), char('a' + (seed + line) % 26)) + "\n";
  return s;
}

// Reads up to n bytes of the current file from its position, in the given style.
std::string read_piece(style how, int64_t n) {
  n = std::min(n, rd_bytes_left());
  std::string out;
  switch (how) {
    case style::bytes:
      for (int64_t i = 0; i < n; ++i) out.push_back(char(rd_read_byte()));
      break;
    case style::blocks:
      for (int64_t done = 0; done < n; done += 97) {
        char b[97];
        const int64_t k = std::min<int64_t>(97, n - done);
        rd_read_bytes(b, k);
        out.append(b, size_t(k));
      }
      break;
    case style::lines: {
      // Whole lines up to about n bytes; the budget keeps them within the file.
      int64_t budget = rd_bytes_left();
      while (int64_t(out.size()) < n && budget > 0) {
        char line[256];
        rd_read_line(sizeof line, &budget, line);
        out += line;
        out += '\n';
      }
      break;
    }
    case style::bits:
      for (int64_t i = 0; i < n; ++i)
        out.push_back(char(rd_read_bits_msb(3) << 5 | rd_read_bits_msb(5)));
      break;
  }
  return out;
}

// One reading thread: its own file and the file objects every thread shares, read
// piece by piece, switching between them, each from its own position.
struct reader_job {
  style how = style::bytes;
  std::vector<obj_t*> files;
  std::vector<std::string> want;
  std::vector<bool> in_place;
  int mismatches = 0;
};

void run_job(reader_job* job, int rounds) {
  const size_t n = job->files.size();
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> got(n);
    for (size_t i = 0; i < n; ++i) {
      if (job->in_place[i]) rd_use_store_memory();
      if (rd_open(job->files[i], 1024, 1) != 0) ++job->mismatches;
    }
    for (bool more = true; more;) {
      more = false;
      for (size_t i = 0; i < n; ++i) {
        rd_make_current(job->files[i]);
        if (rd_at_end()) continue;
        got[i] += read_piece(job->how, 700);
        more = true;
      }
    }
    for (size_t i = 0; i < n; ++i)
      if (got[i] != job->want[i]) ++job->mismatches;
    rd_close_all();
  }
}

// A thread that fills its table past its size again and again, checking each file's
// first bytes: every open makes the least recently used entry fall off.
void run_filler(const std::vector<obj_t*>& files, const std::vector<std::string>& want,
                int rounds, int* mismatches) {
  for (int round = 0; round < rounds; ++round)
    for (size_t i = 0; i < files.size(); ++i) {
      if (rd_open(files[i], 1024, 1) != 0) ++*mismatches;
      if (read_piece(style::blocks, 300) != want[i].substr(0, 300)) ++*mismatches;
    }
  rd_close_all();
}

// Four threads read their own files (on disk, in memory copied, in memory in place)
// and two shared file objects (one on disk, one in memory), each in its own style,
// while a fifth opens 25 files over and over.
TEST_F(ReaderThreads, EachThreadReadsItsOwnExactBytes) {
  constexpr int kRounds = 6;
  constexpr size_t kSize = 40000;
  const std::string shared_disk = text_bytes(100, kSize);
  const std::string shared_memory = text_bytes(101, kSize);
  obj_t* shared_disk_file = disk_file(shared_disk);
  obj_t* shared_memory_file = stub_memory_file(shared_memory.data(), int64_t(shared_memory.size()), 4096);

  const style styles[] = {style::bytes, style::blocks, style::lines, style::bits};
  std::vector<reader_job> jobs(std::size(styles));
  for (size_t t = 0; t < jobs.size(); ++t) {
    reader_job& job = jobs[t];
    job.how = styles[t];
    const std::string own = text_bytes(int(t), kSize + 1000 * t);
    const int kind = int(t % 3);  // disk, memory copied, memory in place
    job.files.push_back(kind == 0 ? disk_file(own)
                                  : stub_memory_file(own.data(), int64_t(own.size()), 1024));
    job.want.push_back(own);
    job.in_place.push_back(kind == 2);
    job.files.push_back(shared_disk_file);
    job.want.push_back(shared_disk);
    job.in_place.push_back(false);
    job.files.push_back(shared_memory_file);
    job.want.push_back(shared_memory);
    job.in_place.push_back(t % 2 == 1);
  }
  std::vector<obj_t*> fillers;
  std::vector<std::string> filler_bytes;
  for (int i = 0; i < kReaderOpenFiles + 5; ++i) {
    filler_bytes.push_back(text_bytes(200 + i, 2000));
    fillers.push_back(disk_file(filler_bytes.back()));
  }

  std::latch start(int(jobs.size()) + 1);
  std::vector<std::thread> threads;
  for (reader_job& job : jobs)
    threads.emplace_back([&start, &job] {
      start.arrive_and_wait();
      run_job(&job, kRounds);
    });
  int filler_mismatches = 0;
  threads.emplace_back([&] {
    start.arrive_and_wait();
    run_filler(fillers, filler_bytes, kRounds * 4, &filler_mismatches);
  });
  for (std::thread& t : threads) t.join();

  for (size_t t = 0; t < jobs.size(); ++t) EXPECT_EQ(jobs[t].mismatches, 0) << "thread " << t;
  EXPECT_EQ(filler_mismatches, 0);
  EXPECT_EQ(get_gblerr(), 0);
  EXPECT_EQ(rd_current_file(), nullptr);  // nothing the threads opened is this thread's
}

// The kinds of file the cross-thread cases run on.
struct file_kind {
  const char* what;
  bool memory;
  bool in_place;
};
constexpr file_kind kKinds[] = {
    {"disk file", false, false},
    {"memory copied", true, false},
    {"memory in place", true, true},
};

// Another thread opening, reading and closing the file object this thread is reading
// (the redraw pass closing what it reopened, a task's end closing everything) leaves
// this thread's entry, position and buffer as they were.
TEST_F(ReaderThreads, CloseOnAnotherThreadLeavesThisThreadsEntryAlone) {
  for (const file_kind& k : kKinds) {
    SCOPED_TRACE(k.what);
    const std::string bytes = pattern_bytes(5000);
    obj_t* f = k.memory ? stub_memory_file(bytes.data(), 5000, 1024) : disk_file(bytes);
    if (k.in_place) rd_use_store_memory();
    ASSERT_EQ(rd_open(f, 1024, 1), 0);
    std::string first(2500, '\0');
    ASSERT_EQ(rd_read_bytes(first.data(), 2500), 2500);

    bool held_before = true, held_after = true;
    std::string other;
    std::thread([&] {
      held_before = rd_table_holds(f) == 1 || rd_current_file() != nullptr;
      if (k.in_place) rd_use_store_memory();
      if (rd_open(f, 1024, 1) == 0) other = read_rest_by_bytes();
      rd_close_file(f);
      rd_close_all();
      held_after = rd_table_holds(f) == 1;
    }).join();

    EXPECT_FALSE(held_before);  // the other thread's table starts empty
    EXPECT_EQ(other, bytes);
    EXPECT_FALSE(held_after);
    EXPECT_EQ(rd_current_file(), f);
    EXPECT_EQ(rd_table_holds(f), 1);
    EXPECT_EQ(rd_tell(), 2500);
    EXPECT_EQ(first + read_rest_by_bytes(), bytes);
    EXPECT_EQ(get_gblerr(), 0);
    rd_close_all();
  }
}

// A file object forgotten on another thread (about to be freed, or its bytes replaced)
// is dropped from this thread's table, current or not: its disk file is closed, it is
// never read through again (its store is freed meanwhile) and a file beside it reads on.
TEST_F(ReaderThreads, ForgottenOnAnotherThreadIsDroppedHere) {
  for (const file_kind& k : kKinds)
    for (const bool current : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.what << (current ? ", current" : ", not current"));
      const std::string bytes = pattern_bytes(5000);
      const std::string beside = pattern_bytes(3000).substr(7);
      obj_t* g = disk_file(beside);
      obj_t* f = k.memory ? stub_memory_file(bytes.data(), 5000, 1024) : disk_file(bytes);
      ASSERT_EQ(rd_open(g, 1024, 1), 0);
      EXPECT_EQ(rd_read_byte(), uint8_t(beside[0]));
      const int descriptors = open_descriptors();
      if (k.in_place) rd_use_store_memory();
      ASSERT_EQ(rd_open(f, 1024, 1), 0);
      EXPECT_EQ(rd_read_byte(), uint8_t(bytes[0]));
      if (!current) rd_make_current(g);

      std::thread([f] {
        rd_forget_file(f);
        tm_test::free_stub_file(f);  // its store goes with it
      }).join();

      EXPECT_EQ(rd_table_holds(f), 0);
      EXPECT_EQ(open_descriptors(), descriptors);
      EXPECT_EQ(rd_table_holds(g), 1);
      EXPECT_EQ(rd_current_file(), current ? nullptr : g);
      rd_make_current(g);
      EXPECT_EQ(rd_tell(), 1);
      EXPECT_EQ(read_rest_by_bytes(), beside.substr(1));
      EXPECT_EQ(get_gblerr(), 0);
      rd_close_all();
    }
}

// A thread that ends with files open releases them: their disk files are closed (and
// their buffers freed: the leak check at exit would report them).
TEST_F(ReaderThreads, ThreadThatEndsReleasesItsEntries) {
  std::vector<obj_t*> files;
  const std::string bytes = pattern_bytes(3000);
  for (int i = 0; i < 3; ++i) files.push_back(disk_file(bytes));
  files.push_back(stub_memory_file(bytes.data(), 3000, 1024));
  files.push_back(stub_memory_file(bytes.data(), 3000, 1024));
  const int descriptors = open_descriptors();
  int opened = 0, seen = -1;
  std::thread([&] {
    for (size_t i = 0; i < files.size(); ++i) {
      if (i == 4) rd_use_store_memory();
      if (rd_open(files[i], 1024, 1) == 0 && rd_read_byte() == uint8_t(bytes[0])) ++opened;
    }
    seen = open_descriptors();
  }).join();
  EXPECT_EQ(opened, 5);
  EXPECT_EQ(seen, descriptors + 3);
  EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
