/*
 * Tests a hash table in shared memory that has one writer and any number of readers, in this
 * process or in others. `Map` writes records to the segment named after a path, `Reader` attaches
 * to that segment to look up or walk, and `Process` forks writers and sleepers that can be killed
 * at any moment. A reader can attach only once a writer has set the segment up. Most tests compare
 * what a reader sees with a model or with values that only rise; the later ones cover waking,
 * clean-up, naming, access rights and damage.
 */
#include <Drelk/DrelkMap.h>
#include <Drelk/DrelkReader.h>
#include <support/Tables.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Drelk::Header;
using Drelk::Slot;
using Kiv::U32;
using Kiv::U64;
using Support::raises;
using Support::SegmentFile;
using Yarvo::CorruptionDetectedException;
using Yarvo::InvalidInitializeException;

/// Neighbours share a hash, so that most records lie behind others.
struct Id {
  // Integer division puts four numbers on one hash: 0 to 3 give 0, and 4 to 7 give 0x9e3779b1. The
  // cast keeps the low 32 bits of the product.
  U32 hash() const { return static_cast<U32>(number / 4 * 0x9e3779b1); }
  bool operator==(Id const&) const = default;
  U64 number = 0;
};

/// Long, so that it is easily torn; and a torn one shows, because all its words are equal.
struct Record {
  explicit Record(Id of = {}, U64 value = 0) : id(of) { words.fill(value); }
  Id key() const { return id; }
  U64 value() const { return words[0]; }
  // Rebuilds the record from its first word and compares all 63, so a mix of two writes shows
  // unless both wrote the same value.
  bool isWhole() const { return words == Record(id, value()).words; }

  Id id;
  std::array<U64, 63> words;
};

using Reader = Drelk::DrelkReader<Record>;

struct Map : Drelk::DrelkMap<Record, &Record::key> {
  // Sharing belongs to construction, so a `Map` is either the writer of its path or throws and
  // never exists.
  explicit Map(std::string const& path) : DrelkMap("local") { share(path); }
  void put(U64 key, U64 value = 0) { safeWrite(Record({key}, value)); }
  bool erase(U64 key) {
    Record removed;
    return safeRemove({key}, removed);
  }
};

/// A forked process that runs `body` and exits.
class Process {
 public:
  explicit Process(std::function<void()> const& body) {
    // Output still buffered here would be copied into the child and written twice if the child
    // leaves through `std::exit`.
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ > 0) return;
    // Has the kernel kill the child when the parent dies, so that an endless writer does not
    // outlive an aborted test run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // An exception must not unwind into the child's copy of the test runner, which would go on
    // with the tests there. Leaving by `_exit` also skips exit handlers and the destructors of
    // objects copied from the parent.
    try {
      body();
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  Process(Process const&) = delete;
  Process& operator=(Process const&) = delete;
  ~Process() { kill(); }

  int join() {
    int status = -1;
    // Clearing `pid_` keeps the destructor from signalling a process that is already reaped, whose
    // number may by then belong to another. Call this once: with 0, `waitpid` would wait for any
    // child of the process group.
    waitpid(std::exchange(pid_, 0), &status, 0);
    return status;
  }
  void kill() {
    // Waits after the signal, so the process is gone on return and a new writer can take its
    // place.
    if (pid_ > 0 && ::kill(pid_, SIGKILL) == 0) join();
  }

 private:
  pid_t pid_;
};

class DrelkTable : public testing::Test {
 protected:
  // A killed writer leaves its segment behind. Where the writer has removed it already, this call
  // fails and the result is ignored.
  ~DrelkTable() override { shm_unlink(Drelk::segmentName(path).c_str()); }

  std::string const path = Support::uniqueName() + "/table";
};

TEST_F(DrelkTable, ReaderAgreesWithAPlainMapThroughChurnAndGrowth) {
  Map map(path);
  Reader const reader(path);
  std::map<U64, U64> expected;
  std::mt19937 random(1);
  for (U64 step = 1; step <= 20'000; ++step) {
    // The keys come from a window that moves up and widens: step 4000 draws from 400 to 500, step
    // 20,000 from 2000 to 2500. Keys left behind stay and make the table grow, while those in the
    // window are rewritten and erased.
    U64 const key = step / 10 + random() % (1 + step / 40);
    if (random() % 2) {
      map.put(key, expected[key] = step);
    } else {
      ASSERT_EQ(map.erase(key), expected.erase(key) == 1);
    }
    ASSERT_EQ(reader.lookup({key}).has_value(), expected.contains(key));
    ASSERT_EQ(reader.members(), expected.size());
  }
  std::map<U64, U64> walked;
  for (auto const& at : reader.iterator()) walked[at.key().number] = at.value().value();
  EXPECT_EQ(walked, expected);
}

TEST_F(DrelkTable, WalkMeetsEachLastingKeyOnceWithItsNewestValueThoughTheTableGrows) {
  Map map(path);
  for (U64 key = 0; key < 20; ++key) map.put(key, 0);
  Reader const reader(path);
  std::multiset<U64> met;
  U64 round = 0;
  for (auto const& at : reader.iterator()) {
    // Keys from 20 up are added during the walk, which may or may not meet them, so they are not
    // counted.
    if (at.key().number >= 20) continue;
    met.insert(at.key().number);
    // After each lasting key that is met, all of them are rewritten with the new round. The first
    // one met must therefore show 0, the second 1, and so on; an older value would mean that the
    // walk shows a stale copy.
    EXPECT_EQ(at.value().value(), round++);
    for (U64 key = 0; key < 20 + 30 * round; ++key) map.put(key, round);
  }
  EXPECT_EQ(met.size(), 20U);
  // Twenty meetings of twenty different keys: a key met twice would raise only the first count,
  // and a missed one would lower both.
  EXPECT_EQ(std::set(met.begin(), met.end()).size(), 20U);
}

constexpr U64 lastingKeys = 8;

/// Rewrites the lasting keys with rising values, while it adds ever more keys and removes some.
[[noreturn]] void writeForEver(std::string const& path, int ready) {
  Map map(path);
  for (U64 key = 0; key < lastingKeys; ++key) map.put(key);
  // Closing the last write end gives the waiting parent its end of file, which tells it that the
  // table and the lasting keys are there.
  close(ready);
  for (U64 step = 1;; ++step) {
    map.put(step % lastingKeys, step);
    // The second way to write: fill an open record, then show it with the commit. Key 1 thus takes
    // the values 1, 2, 9, 10 and so on, which never fall.
    Record* const open = map.directWrite({step % lastingKeys});
    open->words.fill(step + 1);
    map.directCommit(open);
    U64 const key = lastingKeys + step / 8 % 2000;
    if (step % 8 == 0) map.put(key, step);
    // Removes a key from the lower half of those added: step 240 adds key 38 and removes 27, which
    // step 152 had added. The result is never below `lastingKeys`, so the lasting keys stay.
    if (step % 24 == 0) map.erase(lastingKeys + key / 2);
  }
}

/// Checks every record that a look-up or a walk shows. `newest` holds the values seen so far.
void checkAll(Reader const& reader, std::array<U64, lastingKeys>& newest) {
  for (U64 look = 0; look < 200; ++look) {
    auto const record = reader.lookup({look % lastingKeys});
    ASSERT_TRUE(record && record->isWhole());
    // Stores the value just seen as the bound for the next look. As the caller keeps `newest`
    // between calls, a value may not fall back from one check to the next either, nor after the
    // writer's death.
    ASSERT_GE(record->value(), std::exchange(newest[look % lastingKeys], record->value()));
  }
  U64 lasting = 0;
  for (auto const& at : reader.iterator()) {
    ASSERT_TRUE(at.value().isWhole());
    lasting += at.key().number < lastingKeys;
  }
  ASSERT_EQ(lasting, lastingKeys);
}

TEST_F(DrelkTable, ReaderSeesWholeRecordsWhileAWriterWritesGrowsAndIsKilled) {
  // Each writer takes over from the one before, and is killed later in its life.
  for (U32 members = 10; members < 1000; members += members / 4) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    Process writer([&] { writeForEver(path, ready[1]); });
    // The parent's own copy of the write end must go first, or the read below would never come to
    // an end of file.
    close(ready[1]);
    char nothing;
    ASSERT_EQ(read(ready[0], &nothing, 1), 0);
    close(ready[0]);

    Reader const reader(path);
    EXPECT_THROW(Map{path}, InvalidInitializeException);
    std::array<U64, lastingKeys> newest{};
    do {
      ASSERT_TRUE(reader.hasWriter());
      ASSERT_NO_FATAL_FAILURE(checkAll(reader, newest));
    } while (reader.members() < members);

    writer.kill();
    ASSERT_NO_FATAL_FAILURE(checkAll(reader, newest));
    // Nobody is left to make a change, so the wait must give up at once instead of lasting its
    // hour.
    EXPECT_FALSE(reader.waitForChange(reader.changes(), 1h));
  }
}

TEST_F(DrelkTable, WriterKilledInMidRecordLeavesTheOldOneAndCanBeSucceeded) {
  Process([&] {
    Map map(path);
    map.put(1, 5);
    // Changes one word of an open record and dies before any commit, so readers must go on seeing
    // the value 5 in every word.
    map.directWrite({1})->words[0] = 6;
    raise(SIGKILL);
  }).join();
  // Must attach before the successor starts: it stays with the dead writer's table, while a reader
  // that attaches later gets the new one, which begins empty.
  Reader const stale(path);
  Map successor(path);
  successor.put(2);

  EXPECT_FALSE(stale.hasWriter());
  EXPECT_EQ(stale.lookup({1})->words, Record({1}, 5).words);
  Reader const fresh(path);
  EXPECT_TRUE(fresh.hasWriter() && fresh.lookup({2}) && !fresh.lookup({1}));
}

TEST_F(DrelkTable, SleepingReaderAsksToBeWokenAndIs) {
  Map map(path);
  Reader const reader(path);
  U32 const seen = reader.changes();
  SegmentFile const file(path);
  auto const wakeWanted = [&] {
    char flag = 0;
    // Reads the flag's byte through the file, so that looking at it neither waits nor alters it.
    return pread(file.fd(), &flag, 1, offsetof(Header, wakeWanted)) == 1 && flag;
  };
  EXPECT_FALSE(reader.waitForChange(seen, 3ms));
  EXPECT_TRUE(wakeWanted());
  map.put(1);
  EXPECT_FALSE(wakeWanted()) << "later writes would call the system for nobody";

  Process sleeper([&] {
    Reader const own(path);
    // The first `put` moved the count to `seen + 1`, so the child sleeps until the next write. Its
    // exit status is 0 only if it was woken and finds key 2.
    _exit(own.waitForChange(seen + 1, 60s) && own.lookup({2}) ? 0 : 1);
  });
  // Holds the write back for up to about a minute, until the child has announced its sleep; an
  // earlier write would not test the waking.
  for (int tries = 0; tries < 60'000 && !wakeWanted(); ++tries) std::this_thread::sleep_for(1ms);
  map.put(2);
  EXPECT_EQ(sleeper.join(), 0);
}

TEST_F(DrelkTable, SegmentGoesWithItsWriterButNotWithAForkedChild) {
  std::optional<Map> map(path);
  EXPECT_THAT([&] { Map{path}; },
              raises<InvalidInitializeException>("Table " + path + " already has a writer"));
  // The child destroys its copy of the writer, which must leave the parent's segment in place.
  Process([&] { map.reset(); }).join();
  EXPECT_TRUE(Reader(path).hasWriter());

  map.reset();
  EXPECT_FALSE(SegmentFile(path).exists());
  EXPECT_THROW(Reader{path}, InvalidInitializeException);

  // `std::exit` does not destroy `map`, which lives in the parent's copied stack frame, yet the
  // segment must go at a normal exit.
  Process neverDestroyed([&] {
    map.emplace(path);
    std::exit(0);
  });
  EXPECT_TRUE(WIFEXITED(neverDestroyed.join()));
  EXPECT_FALSE(SegmentFile(path).exists());
}

TEST_F(DrelkTable, NoPathSteersOrSharesASegment) {
  std::string const longName(5000, 'x');
  // Pairs that would fall together if names were cut or loosely converted: two long paths differ
  // in one early letter, two differ only behind a NUL, and "/a-b" and "/a_2fb" resemble ways to
  // spell out "/a/b".
  std::vector<std::string> const paths = {
      path + "/a/b",         path + "/a_b",         "../../" + path,       path + "/..",
      path + "a" + longName, path + "b" + longName, path + '\0' + "first", path + '\0' + "other",
      path + "/a-b",         path + "/a_2fb",
  };
  EXPECT_EQ(Drelk::segmentName("/lacp/portCounters"), "/drelk--lacp-portCounters");
  // All ten writers live at once and the n-th stores n under key 1, so reading back 1 to 10 in
  // order shows that no two paths share a table.
  std::vector<std::unique_ptr<Map>> maps;
  for (std::string const& each : paths) {
    EXPECT_THAT(Drelk::segmentName(each), testing::MatchesRegex("/drelk[-_][-_a-zA-Z0-9]{1,100}"));
    maps.push_back(std::make_unique<Map>(each));
    maps.back()->put(1, maps.size());
  }
  U64 value = 0;
  for (std::string const& each : paths) EXPECT_EQ(Reader(each).lookup({1})->value(), ++value);
}

TEST_F(DrelkTable, WriterLeavesThePublishedSegmentOfAnotherPathAlone) {
  // Only paths too long to be spelt out can share a name. This dead writer's segment is made to
  // hold another path, as that of a long path with the same name would.
  std::string const own = path + "/" + std::string(300, 'x');
  Process([&] {
    Map map(own);
    map.put(1);
    raise(SIGKILL);
  }).join();
  SegmentFile const file(own);
  // The path's text begins right behind the header, so one byte there turns it into another path.
  file.overwrite(sizeof(Header), 'y');
  EXPECT_THAT([&] { Map{own}; },
              raises<InvalidInitializeException>("Table " + own +
                                                 " finds another path's segment under its name"));
  EXPECT_THROW(Reader{own}, CorruptionDetectedException);

  // With the first letter restored the segment is the path's own again, and a successor may take
  // over, starting without the old records.
  file.overwrite(sizeof(Header), own[0]);
  Map const successor(own);
  EXPECT_FALSE(Reader(own).lookup({1}));
}

TEST_F(DrelkTable, OnlyTheWriterCanWrite) {
  // Not even a segment that was lying there, open to all, is taken into use.
  int const planted = shm_open(Drelk::segmentName(path).c_str(), O_RDWR | O_CREAT, 0666);
  // The umask may have taken rights away from the mode given to `shm_open`, so they are set again.
  ASSERT_EQ(fchmod(planted, 0666), 0);
  close(planted);
  EXPECT_THROW(Reader{path}, InvalidInitializeException);

  Map const map(path);
  Reader const reader(path);
  struct stat status;
  ASSERT_EQ(fstat(SegmentFile(path).fd(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644U);

  std::ifstream mappings("/proc/self/maps");
  std::vector<std::string> rights;
  for (std::string line; std::getline(mappings, line);) {
    // A line of this listing holds an address range, a blank, four letters of rights and, at its
    // end, the name. The writer must have mapped the segment for reading and writing, the reader
    // for reading alone.
    if (line.ends_with(Drelk::segmentName(path)))
      rights.push_back(line.substr(line.find(' ') + 1, 4));
  }
  EXPECT_THAT(rights, testing::UnorderedElementsAre("rw-s", "r--s"));
}

TEST_F(DrelkTable, DamageRaisesTheCorruptionException) {
  using File = SegmentFile const&;
  // Computed from the same path and record size as the table below, so that the offsets meet its
  // real fields.
  Drelk::Geometry const geometry(path.size(), sizeof(Record));
  std::size_t const slot = geometry.arrayOffset(0);  // That of key 0.
  auto const shapeIs = [](U64 shape) { return [=](File file) { file.overwrite(0, shape); }; };
  auto const wordIs = [](std::size_t offset, U32 word) {
    return [=](File file) { file.overwrite(offset, word); };
  };
  auto const sizeIs = [](std::size_t size) {
    return [=](File file) { ASSERT_EQ(ftruncate(file.fd(), static_cast<off_t>(size)), 0); };
  };
  struct {
    char const* what;
    std::function<void(File)> damage;
    /// Whether it also concerns a reader that is attached already.
    bool whileAttached;
  } const rows[] = {
      {"no magic", shapeIs(0), true},
      {"an array beyond the end", shapeIs(Header::magic + 5), true},
      {"an impossible size", shapeIs(Header::magic + 200), true},
      {"too many members", wordIs(offsetof(Header, members), ~0U), true},
      {"a wrong hash", wordIs(slot + offsetof(Slot, hash), 17), true},
      {"a wrong key", wordIs(slot + offsetof(Slot, key), 9), true},
      {"an endless search",
       [&](File file) {
         // With every slot marked as passed by, no slot tells a search for a missing key to stop,
         // so the reader has to notice that itself.
         for (U32 index = 0; index < geometry.capacity(0); ++index) {
           file.overwrite(slot + index * geometry.slotSize() + offsetof(Slot, passedBy), 1);
         }
       },
       true},
      {"another record size", wordIs(offsetof(Header, recordSize), 1 << 30), false},
      {"another path size", wordIs(offsetof(Header, pathSize), ~0U), false},
      {"another path", wordIs(sizeof(Header), 0), false},
      {"empty", sizeIs(0), false},
      {"cut short", sizeIs(geometry.segmentSize(0) - 1), false},
  };
  // Reaches each kind of damage: the member count, a search for a key that is absent, and a walk
  // over all records.
  auto const use = [](Reader const& reader) {
    reader.members();
    reader.lookup({100});
    for (auto at = reader.iterator(); at;) ++at;
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.what);
    // A new table for each row; the old one went with its writer at the end of the last pass, and
    // its damage with it.
    Map map(path);
    map.put(0);
    Reader const attached(path);
    row.damage(SegmentFile(path));
    EXPECT_THROW(use(Reader(path)), CorruptionDetectedException);
    if (row.whileAttached) {
      EXPECT_THROW(use(attached), CorruptionDetectedException);
    }
  }
}

}  // namespace
