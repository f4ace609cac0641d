// The converter's scheduler on its own: the order outcomes are delivered in, what may run beside
// what, groups and their commits, the descriptor share, and which names are the same file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/descriptor_share.h"
#include "cli/in_order.h"
#include "cli/same_files.h"
#include "cli/worker_pool.h"
#include "document/convert_save.h"
#include "test_files.h"

namespace tolvane::cli {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Items that all wait at a gate until the last of them has begun: on enough workers, every one
// is under way at once, and they end in any order.
struct Gate {
    std::mutex mutex;
    std::condition_variable open;
    std::size_t arrived = 0;

    // False when `count` never all arrived: a worker short.
    bool Wait(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        open.notify_all();
        return open.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= count; });
    }
};

Schedule Workers(unsigned workers) {
    Schedule schedule;
    schedule.workers = workers;
    schedule.weight = [](std::size_t) { return 0; };
    return schedule;
}

TEST(RunInOrderTest, DeliversInOrderWhateverOrderTheItemsEnd) {
    constexpr std::size_t kItems = 6;
    Gate gate;
    std::vector<std::size_t> delivered;
    std::atomic<bool> all_at_once{true};
    RunInOrder(
        kItems, Workers(kItems),
        [&](std::size_t i) {
            if (!gate.Wait(kItems)) all_at_once = false;
            // The last items end first.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * (kItems - i)));
            Outcome outcome;
            outcome.line = std::to_string(i);
            return outcome;
        },
        [&](std::size_t i, Outcome& outcome) {
            EXPECT_EQ(outcome.line, std::to_string(i));
            delivered.push_back(i);
        },
        [] {});
    EXPECT_TRUE(all_at_once);
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

// What ran beside what: the largest total weight under way at once.
struct Watch {
    std::mutex mutex;
    std::uint64_t running = 0, most = 0;
    std::size_t items = 0, most_items = 0;
    void Begin(std::uint64_t weight) {
        std::lock_guard<std::mutex> lock(mutex);
        running += weight;
        most = std::max(most, running);
        most_items = std::max(most_items, ++items);
    }
    void End(std::uint64_t weight) {
        std::lock_guard<std::mutex> lock(mutex);
        running -= weight;
        --items;
    }
};

TEST(RunInOrderTest, KeepsTheWeightUnderWayWithinTheBudget) {
    struct Case {
        std::vector<std::uint64_t> weights;
        std::uint64_t budget;
        std::uint64_t most_weight;  // at most
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1}, 3, 3},
        // An item heavier than the budget runs, but alone.
        {{2, 9, 2, 2}, 4, 9},  // 11 if anything ran beside it
        {{5, 5, 5, 5}, 8, 5},
    };
    for (const Case& c : cases) {
        Watch watch;
        Schedule schedule = Workers(8);
        schedule.budget = c.budget;
        schedule.weight = [&](std::size_t i) { return c.weights[i]; };
        std::size_t delivered = 0;
        RunInOrder(
            c.weights.size(), schedule,
            [&](std::size_t i) {
                watch.Begin(c.weights[i]);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                watch.End(c.weights[i]);
                return Outcome{};
            },
            [&](std::size_t, Outcome&) { ++delivered; }, [] {});
        EXPECT_LE(watch.most, c.most_weight) << "budget " << c.budget;
        EXPECT_EQ(delivered, c.weights.size());
    }
}

TEST(RunInOrderTest, AnItemWaitsForThoseItMustFollowAndNoOtherDoes) {
    // Item 3 follows item 0, which ends last of all but for 3; 1 and 2 need not wait for 0.
    std::mutex mutex;
    std::vector<std::string> events;
    const auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(what);
    };
    Schedule schedule = Workers(4);
    schedule.after = {{}, {}, {}, {0}};
    RunInOrder(
        4, schedule,
        [&](std::size_t i) {
            note("begin " + std::to_string(i));
            if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            note("end " + std::to_string(i));
            return Outcome{};
        },
        [](std::size_t, Outcome&) {}, [] {});
    const auto at = [&](const std::string& what) {
        return std::find(events.begin(), events.end(), what) - events.begin();
    };
    EXPECT_GT(at("begin 3"), at("end 0"));
    EXPECT_LT(at("end 1"), at("end 0"));
    EXPECT_LT(at("end 2"), at("end 0"));
}

TEST(RunInOrderTest, CallsIdleWhileAnItemIsUnderWay) {
    std::atomic<int> idles{0};
    RunInOrder(
        1, Workers(1),
        [&](std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            return Outcome{};
        },
        [](std::size_t, Outcome&) {}, [&] { ++idles; });
    EXPECT_GE(idles.load(), 1);
}

TEST(WorkerPoolTest, RunsEveryItemOnItsOwnThreadsAndAPoolThreadMayWaitForItems) {
    // One thread: a task on it that waits for items of its own must take them itself.
    WorkerPool pool(1);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<int> done(200, 0);
    const auto step = [&](std::size_t k) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++done[k];
    };
    WorkerPool::Task task = pool.Start([&] { pool.ForEach(100, 4, step); });
    pool.ForEach(
        100, 4, [&](std::size_t k) { step(100 + k); }, false, [] {});
    task.Wait();
    EXPECT_EQ(std::count(done.begin(), done.end(), 1), 200);
    // The caller of the second took none of its items.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Real conversions staged in a folder, for the groups to flush and put in place.
class GroupsTest : public ::testing::Test {
protected:
    std::unique_ptr<StagedConversion> Stage(const std::string& name) {
        ConversionRequest request;
        request.source = request.target = name;
        request.format = FileFormat::Unix;
        return StageConversion(request, Durability::NoSync);
    }

    TempFolder folder;
};

TEST_F(GroupsTest, CommitsEachGroupOnceItIsStagedWholeAndDeliversInOrder) {
    constexpr std::size_t kFiles = 7;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kFiles; ++i) {
        names.push_back(folder / ("f" + std::to_string(i)));
        WriteBytes(names.back(), "line " + std::to_string(i) + "\r\n");
    }
    GroupLimits limits;
    limits.files = 3;
    std::mutex mutex;
    std::vector<std::size_t> worked, committed, delivered;
    // How many items were staged when each commit came.
    std::vector<std::size_t> staged_at_commit(kFiles, 0);
    RunInGroups(
        kFiles, Workers(4), limits,
        [&](std::size_t i) {
            Outcome outcome;
            outcome.staged = Stage(names[i]);
            std::lock_guard<std::mutex> lock(mutex);
            worked.push_back(i);
            return outcome;
        },
        [&](std::size_t i, Outcome& outcome, os::Error flushed) {
            EXPECT_EQ(flushed, 0);
            // Nothing is in place before its commit.
            EXPECT_EQ(ReadBytes(names[i]), "line " + std::to_string(i) + "\r\n");
            outcome.warning = outcome.staged->Commit();
            std::lock_guard<std::mutex> lock(mutex);
            staged_at_commit[i] = worked.size();
            committed.push_back(i);
        },
        [&](std::size_t i, Outcome& outcome) {
            EXPECT_FALSE(outcome.failed);
            EXPECT_EQ(ReadBytes(names[i]), "line " + std::to_string(i) + "\n");
            delivered.push_back(i);
        },
        [] {});
    const std::vector<std::size_t> in_order{0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(committed, in_order);
    EXPECT_EQ(delivered, in_order);
    // Groups of three: {0, 1, 2}, {3, 4, 5}, {6}; each is staged whole before its first commit.
    for (std::size_t i = 0; i < kFiles; ++i) {
        EXPECT_GE(staged_at_commit[i], std::min(kFiles, (i / 3 + 1) * 3)) << "item " << i;
    }
    for (std::size_t i = 0; i < kFiles; ++i) {
        EXPECT_EQ(ReadBytes(names[i] + ".bak"), "line " + std::to_string(i) + "\r\n");
    }
}

TEST_F(GroupsTest, AFileNamedAgainIsStagedOnlyOnceItsEarlierConversionIsInPlace) {
    // The second time the file is named, its conversion must read what the first wrote.
    const std::string name = folder / "twice";
    WriteBytes(name, "a\r\nb\r\n");
    WriteBytes(folder / "other", "c\r\n");
    const std::vector<std::string> names{name, folder / "other", name};
    Schedule schedule = Workers(4);
    schedule.after = EarlierOverlaps(names);
    ASSERT_EQ(schedule.after[2], (std::vector<std::size_t>{0}));
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<Conversion> results(3);
    RunInGroups(
        names.size(), schedule, GroupLimits{},
        [&](std::size_t i) {
            Outcome outcome;
            outcome.staged = Stage(names[i]);
            results[i] = outcome.staged->result();
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("stage " + std::to_string(i));
            return outcome;
        },
        [&](std::size_t i, Outcome& outcome, os::Error) {
            outcome.staged->Commit();
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back("commit " + std::to_string(i));
        },
        [](std::size_t, Outcome&) {}, [] {});
    const auto at = [&](const std::string& what) {
        return std::find(events.begin(), events.end(), what) - events.begin();
    };
    EXPECT_LT(at("commit 0"), at("stage 2"));
    EXPECT_EQ(results[0], Conversion::Converted);
    EXPECT_EQ(results[2], Conversion::AlreadyInFormat);
    EXPECT_EQ(ReadBytes(name), "a\nb\n");
    // The .bak holds the file as it was, not the first conversion's text.
    EXPECT_EQ(ReadBytes(name + ".bak"), "a\r\nb\r\n");
}

TEST(GroupLimitsTest, FewDescriptorsMakeSmallGroupsAndNoneIsEmpty) {
    // Each staged file of three groups holds a few descriptors at once.
    const auto files_under = [](int descriptors) {
        return testing::RunInChild([descriptors] {
            const rlimit limit{static_cast<rlim_t>(descriptors), static_cast<rlim_t>(descriptors)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("setrlimit failed");
            return std::to_string(AffordableGroupLimits().files);
        });
    };
    EXPECT_EQ(files_under(16), "1");
    const std::string few = files_under(200);
    ASSERT_NE(few.find_first_not_of("0123456789"), 0u) << few;
    EXPECT_GE(std::stoul(few), 1u);
    EXPECT_LE(std::stoul(few) * 3 * 4, 200u);
    EXPECT_EQ(files_under(4096), std::to_string(GroupLimits{}.files));
}

Outcome OutOfDescriptors() {
    Outcome outcome;
    outcome.failed = true;
    outcome.out_of_descriptors = true;
    return outcome;
}

TEST(DescriptorShareTest, AFileShortOfDescriptorsBesideOthersIsDoneAgainOnceTheyEnd) {
    DescriptorShare share(2);
    std::mutex mutex;
    std::condition_variable changed;
    bool first_in = false, second_tried = false;
    std::atomic<int> second_attempts{0};
    std::thread first([&] {
        const Outcome outcome = share.Run([&] {
            std::unique_lock<std::mutex> lock(mutex);
            first_in = true;
            changed.notify_all();
            // Holds its descriptors until the other has run out of them.
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return second_tried; });
            return Outcome{};
        });
        EXPECT_FALSE(outcome.failed);
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return first_in; }));
    }
    const Outcome outcome = share.Run([&] {
        if (++second_attempts == 1) {
            std::lock_guard<std::mutex> lock(mutex);
            second_tried = true;
            changed.notify_all();
            return OutOfDescriptors();
        }
        return Outcome{};
    });
    first.join();
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(second_attempts.load(), 2);
}

TEST(DescriptorShareTest, AFileShortOfDescriptorsAloneHasFailed) {
    DescriptorShare share(4);
    int attempts = 0;
    const Outcome outcome = share.Run([&] {
        ++attempts;
        return OutOfDescriptors();
    });
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(attempts, 1);
}

TEST(DescriptorShareTest, AfterAShortageNoMoreRunAtOnceThanFitted) {
    // Two ran at once and the second ran short: from then on one at a time.
    DescriptorShare share(4);
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, short_once = false;
    std::thread holder([&] {
        share.Run([&] {
            std::unique_lock<std::mutex> lock(mutex);
            holding = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return short_once; });
            return Outcome{};
        });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    share.Run([&] {
        std::lock_guard<std::mutex> lock(mutex);
        if (short_once) return Outcome{};
        short_once = true;
        changed.notify_all();
        return OutOfDescriptors();
    });
    holder.join();
    Watch watch;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            share.Run([&] {
                watch.Begin(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                watch.End(1);
                return Outcome{};
            });
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(watch.most_items, 1u);
}

TEST(DescriptorShareTest, NoMoreFilesStartAtOnceThanTheLimitHoldsAndNeverNone) {
    struct Case {
        std::uint64_t limit;
        unsigned workers;
        unsigned at_once;
    };
    const Case cases[] = {
        {0, 16, 1},    {5, 16, 1},     {12, 16, 1},  {21, 16, 2},
        {120, 16, 13}, {1024, 16, 16}, {1024, 0, 1}, {UINT64_MAX, 32, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilesThatFit(c.limit, c.workers), c.at_once) << c.limit << " " << c.workers;
    }
}

TEST(EarlierOverlapsTest, NamesThatTouchTheSameFileFollowEachOther) {
    TempFolder folder;
    const std::string a = folder / "a", b = folder / "b", c = folder / "c";
    for (const auto& name : {a, b, c}) WriteBytes(name, "x\n");
    ASSERT_EQ(link(a.c_str(), (folder / "hard").c_str()), 0);
    ASSERT_EQ(symlink(b.c_str(), (folder / "soft").c_str()), 0);
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> new_files;  // empty: none given
        std::vector<std::vector<std::size_t>> after;
    };
    const Case cases[] = {
        {"distinct files", {a, b, c}, {}, {{}, {}, {}}},
        {"one name twice", {a, b, a}, {}, {{}, {}, {0}}},
        {"a hard link", {a, folder / "hard"}, {}, {{}, {0}}},
        {"a link to the file", {folder / "soft", b}, {}, {{}, {0}}},
        // Converting one backs up into the other.
        {"a file and its .bak", {a, a + ".bak"}, {}, {{}, {0}}},
        {"its .bak, not yet there, first", {folder / "n.bak", folder / "n"}, {}, {{}, {0}}},
        {"standard input twice", {"-", "-"}, {}, {{}, {}}},
        // -n a b reads a and writes b (and b.bak).
        {"an -n target named later", {a, b}, {b, ""}, {{}, {0}}},
        {"an -n source is only read", {a, c}, {b, ""}, {{}, {}}},
        {"the last of three", {a, b, a, a}, {}, {{}, {}, {0}, {2}}},
    };
    for (const Case& c : cases) {
        const auto found = EarlierOverlaps(c.names, c.new_files.empty() ? nullptr : &c.new_files);
        EXPECT_EQ(found, c.after) << c.what;
    }
}

// Where a folder holds many of the names, it is listed once in place of a look at each ".bak":
// a ".bak" that is another name's file is still found, and nothing else is.
TEST(EarlierOverlapsTest, ABackupInAListedFolderIsStillFound) {
    TempFolder folder;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(folder / ("x" + std::to_string(100 + i)));
        WriteBytes(names.back(), "x\n");
    }
    ASSERT_EQ(link(names[30].c_str(), (names[5] + ".bak").c_str()), 0);
    std::vector<std::vector<std::size_t>> after(names.size());
    after[30] = {5};
    EXPECT_EQ(EarlierOverlaps(names), after);
}

// The sizes the schedule weighs come from the same look: a regular file's, links followed, and 0
// for what is none or not there.
TEST(EarlierOverlapsTest, GivesTheSizeOfEachRegularFile) {
    TempFolder folder;
    WriteBytes(folder / "a", "four");
    ASSERT_EQ(symlink((folder / "a").c_str(), (folder / "soft").c_str()), 0);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::vector<std::uint64_t> sizes;
    EarlierOverlaps({folder / "a", folder / "soft", folder / "fifo", folder / "gone", "-"}, nullptr,
                    &sizes);
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{4, 4, 0, 0, 0}));
}

}  // namespace
}  // namespace tolvane::cli
