// Every failure of the document files: the right code and message come out, and nothing is lost.
// Each save runs in a child process, so that a changed user, a mount or a fault cannot leak into
// the rest.
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "document/convert_save.h"
#include "document/detect.h"
#include "document/failure.h"
#include "document/save_pipeline.h"
#include "tests/fault_shim.h"
#include "tests/save_request.h"
#include "tests/test_files.h"

namespace tolvane {
namespace {

using testing::Call;
using testing::Exists;
using testing::Fault;
using testing::kKilled;
using testing::kTemporaryFile;
using testing::ReadBytes;
using testing::RunInChild;
using testing::SmallDisk;
using testing::SpecialFiles;
using testing::TempFolder;
using testing::WriteBytes;

constexpr int kNobody = 65534;

// "code N: message" for an IoFailure (with its second line), the message for an editor failure,
// "ok" for success, followed by "; warning: ..." when the save had one.
std::string Outcome(const std::function<void()>& action) {
    try {
        action();
        return "ok";
    } catch (...) {
        const Description failure = Describe(std::current_exception());
        if (failure.stopped) return "stopped: " + failure.message;
        if (!failure.code) return failure.Joined("\n");
        return "code " + std::to_string(static_cast<int>(*failure.code)) + ": " +
               failure.Joined("\n");
    }
}

std::string Saving(const SaveRequest& request) {
    std::string warning;
    std::string outcome = Outcome([&] { warning = SavePipeline(request).warning; });
    if (!warning.empty()) outcome += "; warning: " + warning;
    return outcome;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The bytes of a regular file; what else is there, for anything else.
std::string Contents(const std::string& name) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return "<missing>";
    return S_ISREG(st.st_mode) ? ReadBytes(name) : "<not a file>";
}

struct stat StatOf(const std::string& name) {
    struct stat st {};
    ::lstat(name.c_str(), &st);
    return st;
}

std::string Attribute(const std::string& file, const char* name) {
    char value[256];
    const ssize_t n = ::lgetxattr(file.c_str(), name, value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

// An access ACL granting user `uid` read access beside the mode's owner/group/other entries.
std::string AclGrantingRead(unsigned uid) {
    std::string acl;
    const auto u32 = [&](unsigned v) {
        for (int i = 0; i < 4; ++i) acl += char((v >> (8 * i)) & 0xff);
    };
    const auto entry = [&](unsigned tag, unsigned perm, unsigned id) {
        acl += char(tag & 0xff);
        acl += char(tag >> 8);
        acl += char(perm);
        acl += char(0);
        u32(id);
    };
    u32(2);                       // version
    entry(0x01, 6, 0xffffffffu);  // owner rw-
    entry(0x02, 4, uid);          // the named user r--
    entry(0x04, 4, 0xffffffffu);  // owning group r--
    entry(0x10, 4, 0xffffffffu);  // mask r--
    entry(0x20, 0, 0xffffffffu);  // other ---
    return acl;
}

bool SetFlags(const std::string& name, int add, int remove) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = (flags | add) & ~remove;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

TEST(DetectFailures, MissingFileMissingFolderAndDeniedAccess) {
    TempFolder folder;
    EXPECT_EQ(Outcome([&] { DetectFileFormat(folder / "missing.txt"); }), "code 2: File not found");
    EXPECT_EQ(Outcome([&] { DetectFileFormat(folder / "no/such/folder.txt"); }),
              "code 3: Invalid filename");
    WriteBytes(folder / "file", "x");
    EXPECT_EQ(Outcome([&] { DetectFileFormat(folder / "file/under/a/file"); }),
              "code 3: Invalid filename");
    EXPECT_EQ(Outcome([&] { DetectFileFormat(folder / std::string(300, 'n')); }),
              "code 3: Invalid filename");

    WriteBytes(folder / "secret", "x\r\n");
    ::chmod((folder / "secret").c_str(), 0600);
    EXPECT_EQ(RunInChild([&] { return Outcome([&] { DetectFileFormat(folder / "secret"); }); },
                         testing::Unprivileged()),
              "code 5: File access denied");
    EXPECT_EQ(Outcome([&] { DetectFileFormat(folder.path()); }),
              "code 5: Cannot open file \"" + folder.path() + "\". Not a regular file")
        << "a folder";
}

// One fault each. Every fixture starts as "t" holding kOld (mode 0644, owned by whoever saves)
// and "t.bak" holding kPrevious; the save writes "new" as Unix with "t" as its backup source
// unless the case says otherwise. After it, whatever happened, the old bytes must be in "t" or
// in a file the outcome names, no ".bak" may grant more than "t" did, and no file may be left
// that the outcome does not name.
const char kOld[] = "old\r\n";
const char kPrevious[] = "previous";
const char kNew[] = "new\n";

struct FaultCase {
    const char* name;
    bool as_nobody;  // the save runs as an unprivileged user, who owns the fixture
    std::function<bool(const TempFolder&)> setup;  // false: this machine cannot make the fixture
    std::optional<std::function<SaveRequest(const TempFolder&)>> request;
    struct Shim {
        Call call;
        int err;
        std::string file;
        long after;
        int times;
    };
    std::optional<Shim> fault;
    std::string outcome;                      // "$D" stands for the folder
    std::optional<std::string> target_after;  // nothing: the outcome names where the old bytes are
    std::optional<std::string> backup_after;
    bool same_inode = false;  // written in place: every link and attribute stays

    FaultCase& AsNobody() {
        as_nobody = true;
        return *this;
    }
    FaultCase& Setup(std::function<bool(const TempFolder&)> make) {
        setup = std::move(make);
        return *this;
    }
    FaultCase& Request(std::function<SaveRequest(const TempFolder&)> make) {
        request = std::move(make);
        return *this;
    }
    FaultCase& Inject(Call call, int err, std::string file, long after = 0, int times = -1) {
        fault = Shim{call, err, std::move(file), after, times};
        return *this;
    }
    FaultCase& Outcome(std::string text) {
        outcome = std::move(text);
        return *this;
    }
    FaultCase& TargetAfter(std::string bytes) {
        target_after = std::move(bytes);
        return *this;
    }
    FaultCase& BackupAfter(std::string bytes) {
        backup_after = std::move(bytes);
        return *this;
    }
    FaultCase& InPlace() {
        same_inode = true;
        return *this;
    }

    friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
};

// A row of the table below: only what differs from a plain save of "t" with its backup is named.
FaultCase Case(const char* name) {
    FaultCase c;
    c.name = name;
    return c;
}

class SaveFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SaveFaults, OldBytesSurviveNamedAndNothingLeaks) {
    const FaultCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (!root) GTEST_SKIP() << "the fixtures need root: other users' files, attributes, chattr";
    TempFolder folder;
    WriteBytes(folder / "t", kOld);
    WriteBytes(folder / "t.bak", kPrevious);
    ::chmod((folder / "t").c_str(), 0644);
    if (c.as_nobody) {
        (void)!::chown((folder / "t").c_str(), kNobody, kNobody);
        (void)!::chown((folder / "t.bak").c_str(), kNobody, kNobody);
    }
    if (c.setup && !c.setup(folder)) GTEST_SKIP() << "cannot make the fixture here";
    const std::vector<std::string> names = folder.Names();
    const std::set<std::string> before(names.begin(), names.end());
    const struct stat original = StatOf(folder / "t");

    const std::string outcome = RunInChild(
        [&] {
            std::optional<Fault> fault;
            if (c.fault)
                fault.emplace(c.fault->call, c.fault->err,
                              Replaced(c.fault->file, "$D", folder.path()), c.fault->after,
                              c.fault->times);
            return Saving(c.request ? (*c.request)(folder) : Save(folder / "t", folder / "t"));
        },
        c.as_nobody ? testing::Unprivileged() : -1);
    SetFlags(folder / "t", 0, FS_IMMUTABLE_FL);  // so that the folder can be removed
    ::chmod(folder.path().c_str(), 0777);

    const std::string expected = Replaced(c.outcome, "$D", folder.path());
    EXPECT_EQ(::fnmatch(expected.c_str(), outcome.c_str(), 0), 0) << outcome << "\nexpected\n"
                                                                  << expected;
    if (c.target_after) {
        EXPECT_EQ(Contents(folder / "t"), *c.target_after);
    }
    if (c.backup_after) {
        EXPECT_EQ(Contents(folder / "t.bak"), *c.backup_after);
    }
    if (c.same_inode) {
        EXPECT_EQ(StatOf(folder / "t").st_ino, original.st_ino) << "not written in place";
    }

    // The old bytes are where the user is told they are, unless the save worked.
    if (outcome.rfind("ok", 0) != 0 && Contents(folder / "t") != kOld) {
        bool named = false;
        for (const auto& name : folder.Names()) {
            const bool mentioned = outcome.find(folder / name + "\"") != std::string::npos;
            if (name != "t" && mentioned && Contents(folder / name) == kOld) named = true;
        }
        EXPECT_TRUE(named || Contents(folder / "t.bak") == kOld) << "the old bytes are lost";
    }
    // A ".bak" holding the old bytes grants nobody more than "t" did.
    if (Contents(folder / "t.bak") == kOld) {
        const struct stat backup = StatOf(folder / "t.bak");
        EXPECT_EQ(backup.st_mode & 0777 & ~original.st_mode, 0u) << std::oct << backup.st_mode;
        if (backup.st_gid != original.st_gid) {
            EXPECT_EQ(backup.st_mode & 070, 0u) << "group bits for another group";
        }
        EXPECT_TRUE(backup.st_uid == original.st_uid || backup.st_uid == ::geteuid() ||
                    (c.as_nobody && backup.st_uid == kNobody));
    }
    // Nothing left over that nobody was told of; the mark of a ".bak" that holds the only good
    // copy goes with the ".bak" named.
    for (const auto& name : folder.Names()) {
        if (before.count(name) == 0) {
            std::string told = name;
            const std::string mark = ".incomplete";
            if (told.size() > mark.size() &&
                told.compare(told.size() - mark.size(), mark.size(), mark) == 0)
                told.resize(told.size() - mark.size());
            EXPECT_NE(outcome.find(folder / told), std::string::npos) << "stray file " << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveFaults,
    ::testing::Values(
        Case("ReadOnlyFileOfTheUser")
            .AsNobody()
            .Setup([](const TempFolder& f) { return ::chmod((f / "t").c_str(), 0444) == 0; })
            .Outcome("code 5: File access denied")
            .TargetAfter(kOld)
            .BackupAfter(kPrevious),
        Case("SomeoneElsesFileInTheUsersFolder")
            .AsNobody()
            .Setup([](const TempFolder& f) { return ::chown((f / "t").c_str(), 0, 0) == 0; })
            .Outcome("code 5: File access denied")
            .TargetAfter(kOld)
            .BackupAfter(kPrevious),
        Case("ImmutableFile")
            .Setup([](const TempFolder& f) { return SetFlags(f / "t", FS_IMMUTABLE_FL, 0); })
            .Outcome("code 5: File access denied")
            .TargetAfter(kOld)
            .BackupAfter(kPrevious),
        Case("BackupTheUserMayNotWrite")
            .AsNobody()
            .Setup([](const TempFolder& f) {
                return ::chown((f / "t.bak").c_str(), 0, 0) == 0 &&
                       ::chmod((f / "t.bak").c_str(), 0644) == 0;
            })
            .Outcome(
                "code 5: File access denied.\nThe backup file \"$D/t.bak\" could not be written.")
            .TargetAfter(kOld)
            .BackupAfter(kPrevious),
        Case("BackupIsAFolder")
            .Setup([](const TempFolder& f) {
                return ::unlink((f / "t.bak").c_str()) == 0 &&
                       ::mkdir((f / "t.bak").c_str(), 0700) == 0;
            })
            .Outcome("code 5: File access denied.\n\"$D/t.bak\" is not a regular file.")
            .TargetAfter(kOld),
        Case("HardLinkDiskFullRestored")
            .Setup([](const TempFolder& f) {
                return ::link((f / "t").c_str(), (f / "t2").c_str()) == 0;
            })
            .Inject(Call::Write, ENOSPC, "$D/t", 2, 1)
            .Outcome("code 101: Disk full.\n\"$D/t\" was restored to its previous contents.")
            .TargetAfter(kOld)
            .BackupAfter(kOld)
            .InPlace(),
        Case("HardLinkDiskFullNotRestored")
            .Setup([](const TempFolder& f) {
                return ::link((f / "t").c_str(), (f / "t2").c_str()) == 0;
            })
            .Inject(Call::Write, ENOSPC, "$D/t", 2, -1)
            .Outcome("code 101: Disk full.\n\"$D/t\" is incomplete; its previous contents are in "
                     "\"$D/t.bak\".")
            .BackupAfter(kOld)
            .InPlace(),
        Case("HardLinkFlushFailsRestored")
            .Setup([](const TempFolder& f) {
                return ::link((f / "t").c_str(), (f / "t2").c_str()) == 0;
            })
            .Inject(Call::Fsync, EIO, "$D/t", 0, 1)
            .Outcome("code 0: I/O error 5.\n\"$D/t\" was restored to its previous contents.")
            .TargetAfter(kOld)
            .BackupAfter(kOld)
            .InPlace(),
        // Save as over another file: the ".bak" holds the document's file, not this one's bytes.
        Case("HardLinkSaveAsOverItNotRestored")
            .Setup([](const TempFolder& f) {
                WriteBytes(f / "doc", "doc\n");
                return ::link((f / "t").c_str(), (f / "t2").c_str()) == 0;
            })
            .Request([](const TempFolder& f) { return Save(f / "t", f / "doc"); })
            .Inject(Call::Write, ENOSPC, "$D/t", 2, -1)
            .Outcome("code 101: Disk full.\n\"$D/t\" is incomplete; its previous contents are in "
                     "\"$D/.t.tolvane-*.kept\".")
            .BackupAfter("doc\n")
            .InPlace(),
        Case("ReadOnlyFolderWithAWritableBackup")
            .AsNobody()
            .Setup([](const TempFolder& f) { return ::chmod(f.path().c_str(), 0555) == 0; })
            .Outcome("ok")
            .TargetAfter(kNew)
            .BackupAfter(kOld)
            .InPlace(),
        Case("ReadOnlyFolderWideBackupIsNarrowedFirst")
            .AsNobody()
            .Setup([](const TempFolder& f) {
                return ::chmod((f / "t").c_str(), 0600) == 0 &&
                       ::chmod((f / "t.bak").c_str(), 0666) == 0 &&
                       ::chmod(f.path().c_str(), 0555) == 0;
            })
            .Outcome("ok")
            .TargetAfter(kNew)
            .BackupAfter(kOld)
            .InPlace(),
        Case("ReadOnlyFolderBackupOfAnotherUser")
            .AsNobody()
            .Setup([](const TempFolder& f) {
                return ::chown((f / "t.bak").c_str(), 0, 0) == 0 &&
                       ::chmod((f / "t.bak").c_str(), 0666) == 0 &&
                       ::chmod(f.path().c_str(), 0555) == 0;
            })
            .Outcome(
                "code 5: File access denied.\nThe backup file \"$D/t.bak\" could not be written.")
            .TargetAfter(kOld)
            .BackupAfter(kPrevious),
        Case("ReadOnlyFolderBackupWithOtherNames")
            .AsNobody()
            .Setup([](const TempFolder& f) {
                return ::link((f / "t.bak").c_str(), (f / "keep").c_str()) == 0 &&
                       ::chmod(f.path().c_str(), 0555) == 0;
            })
            .Outcome(
                "code 5: File access denied.\nThe backup file \"$D/t.bak\" could not be written.")
            .TargetAfter(kOld)
            .BackupAfter(kPrevious),
        Case("ReadOnlyFolderWithoutABackup")
            .AsNobody()
            .Setup([](const TempFolder& f) {
                return ::unlink((f / "t.bak").c_str()) == 0 && ::chmod(f.path().c_str(), 0555) == 0;
            })
            .Outcome("stopped: not saved: its backup file cannot be made in this folder")
            .TargetAfter(kOld)
            .BackupAfter("<missing>"),
        // Told so, the user saves without one: in place, the rescue copy outside the folder.
        Case("ReadOnlyFolderWithoutABackupAgreed")
            .AsNobody()
            .Setup([](const TempFolder& f) {
                return ::unlink((f / "t.bak").c_str()) == 0 && ::chmod(f.path().c_str(), 0555) == 0;
            })
            .Request([](const TempFolder& f) {
                SaveRequest request = Save(f / "t", f / "t");
                request.without_backup = true;
                return request;
            })
            .Outcome("ok")
            .TargetAfter(kNew)
            .BackupAfter("<missing>")
            .InPlace(),
        Case("ReadOnlyFolderWithoutABackupWriteFailsRestored")
            .AsNobody()
            .Setup([](const TempFolder& f) {
                return ::unlink((f / "t.bak").c_str()) == 0 && ::chmod(f.path().c_str(), 0555) == 0;
            })
            .Request([](const TempFolder& f) {
                SaveRequest request = Save(f / "t", f / "t");
                request.without_backup = true;
                return request;
            })
            .Inject(Call::Write, ENOSPC, "$D/t", 2, 1)
            .Outcome("code 101: Disk full.\n\"$D/t\" was restored to its previous contents.")
            .TargetAfter(kOld)
            .BackupAfter("<missing>")
            .InPlace(),
        Case("RootSavesAUsersPrivateFile")
            .Setup([](const TempFolder& f) {
                return ::chown((f / "t").c_str(), kNobody, kNobody) == 0 &&
                       ::chmod((f / "t").c_str(), 0600) == 0;
            })
            .Outcome("ok")
            .TargetAfter(kNew)
            .BackupAfter(kOld),
        Case("GroupCannotBeCarriedOver")
            .Setup([](const TempFolder& f) {
                return ::chown((f / "t").c_str(), kNobody, kNobody) == 0 &&
                       ::chmod((f / "t").c_str(), 0664) == 0;
            })
            .Inject(Call::Fchown, EPERM, "", 0, -1)
            .Outcome("ok")
            .TargetAfter(kNew)
            .BackupAfter(kOld)
            .InPlace(),
        Case("AttributeCannotBeCarriedOver")
            .Setup([](const TempFolder& f) {
                return ::setxattr((f / "t").c_str(), "user.note", "kept", 4, 0) == 0;
            })
            .Inject(Call::Fsetxattr, EPERM, "", 0, -1)
            .Outcome("ok")
            .TargetAfter(kNew)
            .BackupAfter(kOld)
            .InPlace(),
        Case("BackupDiskFull")
            .Inject(Call::Write, ENOSPC, kTemporaryFile, 2, -1)
            .Outcome("code 101: Disk full.\nThe backup file \"$D/t.bak\" could not be written.")
            .TargetAfter(kOld)
            .BackupAfter(kPrevious),
        Case("TemporaryFileDiskFull")
            .Inject(Call::Write, ENOSPC, kTemporaryFile, 5 + 2, -1)
            .Outcome("code 101: Disk full.\nThe temporary file in \"$D\" could not be written.")
            .TargetAfter(kOld)
            .BackupAfter(kOld),
        Case("NamingTheBackupFails")
            .Inject(Call::Linkat, ENOSPC, "", 0, -1)
            .Outcome("code 101: Disk full.\nThe backup file \"$D/t.bak\" could not be written.")
            .TargetAfter(kOld)
            .BackupAfter(kPrevious),
        Case("RenameOntoTheTargetFails")
            .Inject(Call::Rename, EXDEV, "$D/t", 0, -1)
            .Outcome("code 0: I/O error 18")
            .TargetAfter(kOld)
            .BackupAfter(kOld),
        Case("FolderFlushFailsAfterTheRename")
            .Request([](const TempFolder& f) { return Save(f / "t", std::nullopt); })
            .Inject(Call::Fsync, EIO, "", 1, -1)
            .Outcome(
                "ok; warning: \"$D/t\" is saved, but the change may not survive a power cut: its "
                "folder "
                "could not be flushed (I/O error 5).")
            .TargetAfter(kNew)
            .BackupAfter(kPrevious),
        Case("KilledWhileWriting")
            .Inject(Call::Fsync, kKilled, kTemporaryFile, 1, -1)
            .Outcome("child died")
            .TargetAfter(kOld)
            .BackupAfter(kOld)),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A save refuses what is not a regular file before it writes anything, and never blocks on it.
TEST(SaveFailures, SpecialFilesAreRefusedAtOnce) {
    TempFolder folder;
    WriteBytes(folder / "doc", "doc");
    const SpecialFiles special_files(folder);
    const auto names = folder.Names();
    for (const char* special : {"dir", "fifo", "device", "socket"}) {
        SCOPED_TRACE(special);
        const std::string shown = special == std::string("device") ? "/dev/null" : folder / special;
        EXPECT_EQ(Saving(Save(folder / special, folder / "doc")),
                  "code 5: File access denied.\n\"" + shown + "\" is not a regular file.");
        EXPECT_EQ(
            Saving(Save(folder / "t", folder / special)),
            "code 5: File access denied.\n\"" + folder / special + "\" is not a regular file.")
            << "as a backup source";
        EXPECT_EQ(folder.Names(), names) << "nothing may be written";
    }
}

TEST(SaveFailures, UnreadableBackupSourceEndsTheSaveBeforeAnythingIsWritten) {
    TempFolder folder;
    WriteBytes(folder / "t", "target");
    WriteBytes(folder / "t.bak", "previous");
    WriteBytes(folder / "other", "other");
    ::chmod((folder / "t").c_str(), 0222);  // writable, not readable
    ::chmod((folder / "other").c_str(), 0);
    EXPECT_EQ(RunInChild([&] { return Saving(Save(folder / "t", folder / "t")); },
                         testing::Unprivileged()),
              "code 5: File access denied");
    // Another file than the target is named.
    EXPECT_EQ(
        RunInChild([&] { return Saving(Save(folder / "new", folder / "other")); },
                   testing::Unprivileged()),
        "code 5: File access denied.\nThe file \"" + folder / "other" + "\" could not be read.");
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "previous");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"other", "t", "t.bak"}));
}

TEST(SaveFailures, NewFileWhereNoneCanBeMade) {
    TempFolder folder;
    EXPECT_EQ(Saving(Save(folder / "gone/t", std::nullopt)),
              "Cannot create file \"" + folder.path() + "/gone/t\". No such file or directory");
    ::chmod(folder.path().c_str(), 0555);
    EXPECT_EQ(RunInChild([&] { return Saving(Save(folder / "n", std::nullopt)); },
                         testing::Unprivileged()),
              "Cannot create file \"" + folder.path() + "/n\". Permission denied");
    // Without a backup a writable target in a read-only folder is written in place.
    ::chmod(folder.path().c_str(), 0777);
    WriteBytes(folder / "t", "old\n");
    ::chmod((folder / "t").c_str(), 0666);
    ::chmod(folder.path().c_str(), 0555);
    EXPECT_EQ(RunInChild([&] { return Saving(Save(folder / "t", std::nullopt)); },
                         testing::Unprivileged()),
              "ok");
    EXPECT_EQ(ReadBytes(folder / "t"), "new\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t"});
}

// A folder that takes no new file at all: the backup is what fails, and the message says so.
TEST(SaveFailures, ProcFileThatLoadedFine) {
    const std::string outcome = RunInChild([] {
        const std::string comm = "/proc/self/comm";
        const std::string before = ReadBytes(comm);
        std::string result = Saving(Save(comm, comm, "renamed"));
        result += ReadBytes(comm) == before ? "|untouched" : "|changed";
        result += "|" + Saving(Save(comm, std::nullopt, "renamed"));
        result += "|" + ReadBytes(comm);
        return result;
    });
    EXPECT_EQ(outcome,
              "stopped: not saved: its backup file cannot be made in this folder"
              "|untouched|ok|renamed\n\n");
}

// Every name that opens can be saved: the temporary name stays within the limit.
TEST(SaveFailures, LongestNames) {
    TempFolder folder;
    const std::string name250(250, 'n');
    std::string accented;
    for (int i = 0; i < 127; ++i) accented += "\xc3\xa9";  // 254 bytes of "é"
    WriteBytes(folder / name250, "old");
    EXPECT_EQ(Saving(Save(folder / name250, folder / name250)), "ok");
    EXPECT_EQ(ReadBytes(folder / name250), "new\n");
    EXPECT_EQ(ReadBytes(folder / (name250 + ".bak")), "old");
    // No ".bak" can have a name this long: the save stops before writing, and goes on without
    // one only when told to.
    WriteBytes(folder / accented, "old");
    EXPECT_EQ(Saving(Save(folder / accented, folder / accented)),
              "stopped: not saved: its backup file cannot be made, its name would be too long");
    EXPECT_EQ(ReadBytes(folder / accented), "old");
    SaveRequest without = Save(folder / accented, folder / accented);
    without.without_backup = true;
    EXPECT_EQ(Saving(without), "ok");
    EXPECT_EQ(ReadBytes(folder / accented), "new\n");
    EXPECT_EQ(folder.Names().size(), 3u) << "a stray temporary";
}

// Where the file system has no unnamed files, named hidden ones take their place, within the
// name limit, and are gone after every save that ends by itself.
TEST(SaveFailures, NamedTemporaryFilesWhereThereAreNoUnnamedOnes) {
    TempFolder folder;
    Fault unnamed(Call::OpenUnnamed, EOPNOTSUPP);
    std::string longest;
    for (int i = 0; i < 127; ++i) longest += "\xc3\xa9";
    longest += "x";  // 255 bytes
    for (const std::string& name : {std::string("t"), longest}) {
        SCOPED_TRACE(name.size());
        WriteBytes(folder / name, "old");
        EXPECT_EQ(Saving(Save(folder / name, std::nullopt)), "ok");
        EXPECT_EQ(ReadBytes(folder / name), "new\n");
    }
    EXPECT_EQ(Saving(Save(folder / "t", folder / "t")), "ok");
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "new\n");
    {
        Fault full(Call::Write, ENOSPC, kTemporaryFile, 2);
        EXPECT_EQ(Saving(Save(folder / "t", folder / "t", "newer")),
                  "code 101: Disk full.\nThe backup file \"" + folder / "t.bak" +
                      "\" could not be written.");
    }
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "new\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t", "t.bak", longest}));
    EXPECT_EQ(unnamed.failures(), 6) << "every new file is asked for unnamed first";
}

TEST(SaveMetadata, OwnerAclAttributesAndFlagsStayWithTheFileAndItsBackup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    TempFolder folder;
    const std::string t = folder / "t";
    WriteBytes(t, "old\n");
    ASSERT_EQ(::chown(t.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(t.c_str(), 0640), 0);
    const std::string acl = AclGrantingRead(4242);
    if (::setxattr(t.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "no ACLs here";
    }
    ASSERT_EQ(::setxattr(t.c_str(), "user.note", "kept", 4, 0), 0);
    const bool nodump = SetFlags(t, FS_NODUMP_FL, 0);
    const struct stat before = StatOf(t);

    ASSERT_EQ(Saving(Save(t, t)), "ok");

    const struct stat after = StatOf(t);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
    for (const std::string& file : {t, t + ".bak"}) {
        SCOPED_TRACE(file);
        const struct stat st = StatOf(file);
        EXPECT_EQ(st.st_uid, static_cast<uid_t>(kNobody));
        EXPECT_EQ(st.st_gid, static_cast<gid_t>(kNobody));
        EXPECT_EQ(st.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
        EXPECT_EQ(Attribute(file, "user.note"), "kept");
        if (nodump) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            int flags = 0;
            ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
            ::close(fd);
            EXPECT_NE(flags & FS_NODUMP_FL, 0);
        }
    }
    EXPECT_EQ(ReadBytes(t + ".bak"), "old\n");
}

// A member of the file's group saves it, whose own primary group is another: neither the ".bak"
// nor the replacement may hand the bytes to the saver's group, and the owner stays.
TEST(SaveMetadata, GroupMemberSavingAnotherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the users and groups";
    TempFolder folder;
    const std::string t = folder / "t";
    const gid_t shared = 4243;
    WriteBytes(t, "old\n");
    ASSERT_EQ(::chown(t.c_str(), 4242, shared), 0);
    ASSERT_EQ(::chmod(t.c_str(), 0660), 0);
    const struct stat before = StatOf(t);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const gid_t groups[] = {shared};
        if (::setgroups(1, groups) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        ::_exit(Saving(Save(t, t)) == "ok" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const struct stat after = StatOf(t);
    const struct stat backup = StatOf(t + ".bak");
    EXPECT_EQ(ReadBytes(t), "new\n");
    EXPECT_EQ(after.st_ino, before.st_ino)
        << "the owner cannot be kept on a new file: written in place";
    EXPECT_EQ(after.st_uid, 4242u);
    EXPECT_EQ(ReadBytes(t + ".bak"), "old\n");
    EXPECT_EQ(backup.st_gid, shared);
    EXPECT_EQ(backup.st_mode & 0777, 0660u);
}

// After an in-place save that could not be undone, the ".bak" holds the only good copy; the next
// save keeps it and writes the target from the text.
TEST(SaveFailures, KeptBackupIsNeitherReplacedNorNeeded) {
    TempFolder folder;
    WriteBytes(folder / "t", "good\n");
    ASSERT_EQ(::link((folder / "t").c_str(), (folder / "t2").c_str()), 0);
    std::string rescue;
    const std::string first = Outcome([&] {
        Fault full(Call::Write, ENOSPC, folder / "t", 2);
        try {
            SavePipeline(Save(folder / "t", folder / "t"));
        } catch (const InPlaceFailure& failure) {
            rescue = failure.rescue().value_or("");
            throw;
        }
    });
    EXPECT_EQ(rescue, folder / "t.bak") << first;
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "good\n");
    SaveRequest again = Save(folder / "t", folder / "t", "second");
    again.keep_backup = true;
    EXPECT_EQ(Saving(again), "ok");
    EXPECT_EQ(ReadBytes(folder / "t"), "second\n");
    EXPECT_EQ(ReadBytes(folder / "t2"), "second\n");
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "good\n")
        << "the damaged text went into the only good copy";
}

TEST(SaveFailures, DiskFullOnARealSmallDisk) {
    TempFolder folder;
    const std::string disk = folder / "disk";
    const std::string old_text(96 << 10, 'o');
    const std::string old_backup(96 << 10, 'b');
    const std::string big(512 << 10, 'n');
    const std::string outcome = RunInChild([&]() -> std::string {
        SmallDisk small(disk, 256 << 10);
        if (!small.mounted()) return "no tmpfs";
        std::string result;
        // The backup does not fit: the old one and the target stay.
        WriteBytes(disk + "/t", old_text);
        WriteBytes(disk + "/t.bak", old_backup);
        result += Saving(Save(disk + "/t", disk + "/t"));
        result += ReadBytes(disk + "/t") == old_text ? "|target intact" : "|target damaged";
        result += ReadBytes(disk + "/t.bak") == old_backup ? "|backup intact" : "|backup damaged";
        // The text does not fit: the backup is made, the target stays.
        WriteBytes(disk + "/t", "old\n");
        result += "|" + Saving(Save(disk + "/t", disk + "/t", big));
        result += ReadBytes(disk + "/t") == "old\n" ? "|target intact" : "|target damaged";
        result += ReadBytes(disk + "/t.bak") == "old\n" ? "|backup made" : "|backup wrong";
        result += "|" + std::to_string(TempFolder::NamesOf(disk).size()) + " files";
        return result;
    });
    if (outcome == "no tmpfs") GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(outcome, "code 101: Disk full.\nThe backup file \"" + disk +
                           "/t.bak\" could not be written.|target intact|backup intact"
                           "|code 101: Disk full.\nThe temporary file in \"" +
                           disk + "\" could not be written.|target intact|backup made|2 files");
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// A save killed while it wrote a file in place leaves its ".bak" marked as the only good copy:
// beside it where the folder takes a new file, on the ".bak" itself where it does not. A later
// save, in a process of its own as after a restart, does not replace that ".bak" unless told to
// keep it, and the save that makes the file whole again clears the mark.
TEST(SaveFailures, AnUnfinishedInPlaceSaveMarksItsBackupAcrossARestart) {
    if (::geteuid() != 0) GTEST_SKIP() << "an immutable folder needs root";
    for (const bool folder_takes_files : {true, false}) {
        SCOPED_TRACE(folder_takes_files ? "mark beside the .bak" : "mark on the .bak");
        TempFolder folder;
        const std::string t = folder / "t";
        const std::string bak = folder / "t.bak";
        WriteBytes(t, kOld);
        WriteBytes(bak, kPrevious);
        if (folder_takes_files) {
            ASSERT_EQ(::link(t.c_str(), (folder / "t2").c_str()), 0);  // so: in place
        } else if (!SetFlags(folder.path(), FS_IMMUTABLE_FL, 0)) {
            GTEST_SKIP() << "no immutable folders here";
        }
        RunInChild([&] {
            Fault killed(Call::Write, kKilled, t, 2);
            return Saving(Save(t, t));
        });
        EXPECT_EQ(ReadBytes(bak), kOld);
        EXPECT_NE(ReadBytes(t), kOld) << "the kill came too late to show anything";
        EXPECT_EQ(Exists(bak + ".incomplete"), folder_takes_files);
        EXPECT_EQ(Attribute(bak, "user.tolvane.incomplete"), folder_takes_files ? "<none>" : "1");

        EXPECT_EQ(RunInChild([&] { return Saving(Save(t, t, "newer")); }),
                  "stopped: not saved: \"" + bak +
                      "\" holds the only good copy of an earlier save that did not complete; "
                      "left as it is");
        EXPECT_EQ(ReadBytes(bak), kOld);
        SaveRequest keeping = Save(t, t, "newer");
        keeping.keep_backup = true;
        EXPECT_EQ(RunInChild([&] { return Saving(keeping); }), "ok");
        EXPECT_EQ(ReadBytes(t), "newer\n");
        EXPECT_EQ(ReadBytes(bak), kOld);
        EXPECT_EQ(RunInChild([&] { return Saving(Save(t, t, "newest")); }), "ok");
        EXPECT_EQ(ReadBytes(bak), "newer\n");
        EXPECT_FALSE(Exists(bak + ".incomplete"));
        EXPECT_EQ(Attribute(bak, "user.tolvane.incomplete"), "<none>");
        SetFlags(folder.path(), 0, FS_IMMUTABLE_FL);
    }
}

// The mark goes down with the first byte written over the file, and a mark whose file is still
// byte for byte its ".bak" tells of nothing lost: the next save clears it and goes on. Killed
// before the rewind, no mark is made at all.
TEST(SaveFailures, AMarkOverAFileStillWholeIsClearedByTheNextSave) {
    struct Kill {
        const char* what;
        Call call;
        std::string file;
        bool marked;
    };
    TempFolder folder;
    const std::string t = folder / "t";
    const std::string bak = folder / "t.bak";
    for (const Kill& kill : {Kill{"at the first write", Call::Write, t, true},
                             Kill{"at the backup's flush", Call::Fsync, kTemporaryFile, false}}) {
        SCOPED_TRACE(kill.what);
        WriteBytes(t, kOld);
        WriteBytes(bak, kPrevious);
        ::unlink((folder / "t2").c_str());
        ASSERT_EQ(::link(t.c_str(), (folder / "t2").c_str()), 0);  // so: in place
        RunInChild([&] {
            Fault killed(kill.call, kKilled, kill.file, 0);
            return Saving(Save(t, t));
        });
        EXPECT_EQ(ReadBytes(t), kOld);
        EXPECT_EQ(Exists(bak + ".incomplete"), kill.marked);
        EXPECT_EQ(RunInChild([&] { return Saving(Save(t, t, "newer")); }), "ok");
        EXPECT_EQ(ReadBytes(t), "newer\n");
        EXPECT_EQ(ReadBytes(folder / "t2"), "newer\n");
        EXPECT_EQ(ReadBytes(bak), kOld);
        EXPECT_FALSE(Exists(bak + ".incomplete"));
    }
}

// A save killed after naming its new file and before renaming it over the file (or over the
// ".bak"), where the folder has unnamed files and where it has none, leaves that file behind;
// the next save of the file removes it, and anything else of the save's own name form that is
// a regular file of ours with one name and held by no save. What only looks alike stays: another
// file's, another form, a link, a second name, a FIFO, a folder, a file held, another user's.
TEST(SaveFailures, TheNextSaveRemovesWhatKilledSavesLeftAndNothingElse) {
    TempFolder folder;
    const std::string t = folder / "t";
    WriteBytes(t, kOld);
    WriteBytes(folder / "u", "u\n");
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const std::string& name : folder.Names())
            if (::fnmatch(".t.tolvane-????????????????.tmp", name.c_str(), 0) == 0 ||
                ::fnmatch(".t.bak.tolvane-????????????????.tmp", name.c_str(), 0) == 0)
                found.push_back(name);
        return found;
    };
    RunInChild([&] {
        Fault killed(Call::Rename, kKilled, t);
        return Saving(Save(t, t));
    });
    const std::vector<std::string> first = temporaries();
    ASSERT_EQ(first.size(), 1u) << "the kill left no temporary file";
    EXPECT_EQ(ReadBytes(folder / first[0]), kNew);
    RunInChild([&] {
        Fault named(Call::OpenUnnamed, EOPNOTSUPP);
        Fault killed(Call::Fsync, kKilled, kTemporaryFile, 0);
        return Saving(Save(t, t));
    });
    // The text's new file is made before the backup's, named too where none is unnamed.
    const std::vector<std::string> second = temporaries();
    ASSERT_EQ(second.size(), 2u) << ::testing::PrintToString(second);
    EXPECT_EQ(second[0].rfind(".t.bak.tolvane-", 0), 0u) << second[0];
    // Not told by name: a child forked after the random names began draws the same ones.
    EXPECT_EQ(ReadBytes(folder / second[1]), "") << "the first kill's file stayed";

    const std::vector<std::string> removed = {".t.tolvane-0123456789abcdef.tmp",
                                              ".t.bak.tolvane-fedcba9876543210.tmp"};
    std::vector<std::string> kept = {
        ".u.tolvane-0123456789abcdef.tmp",   ".t.tolvane-0123456789ABCDEF.tmp",
        ".t.tolvane-0123456789abcde.tmp",    ".t.tolvane-0123456789abcdef.kept",
        ".t.tolvane-0123456789abcdef.tmp.1", ".t.tolvane-1111111111111111.tmp",
        ".t.tolvane-2222222222222222.tmp",   ".t.tolvane-3333333333333333.tmp",
        ".t.tolvane-4444444444444444.tmp",   ".t.tolvane-5555555555555555.tmp"};
    for (const std::string& name : removed) WriteBytes(folder / name, "left\n");
    for (std::size_t i = 0; i < 5; ++i) WriteBytes(folder / kept[i], "lookalike\n");
    ASSERT_EQ(::link((folder / "u").c_str(), (folder / kept[5]).c_str()), 0);
    ASSERT_EQ(::symlink("u", (folder / kept[6]).c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / kept[7]).c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder / kept[8]).c_str(), 0700), 0);
    WriteBytes(folder / kept[9], "a save under way\n");
    const int held = ::open((folder / kept[9]).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    if (::geteuid() == 0) {
        kept.push_back(".t.tolvane-6666666666666666.tmp");
        WriteBytes(folder / kept.back(), "someone else's\n");
        ASSERT_EQ(::chown((folder / kept.back()).c_str(), kNobody, kNobody), 0);
    }

    EXPECT_EQ(Saving(Save(t, t, "newer")), "ok");
    ::close(held);
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"t", "t.bak", "u"});
    const std::vector<std::string> names = folder.Names();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(ReadBytes(t), "newer\n");
    EXPECT_EQ(ReadBytes(folder / "u"), "u\n");
}

// A file deleted while it was open comes back as it was: mode, owner and group.
TEST(SaveMetadata, ADeletedFileIsRecreatedAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
    TempFolder folder;
    const std::string t = folder / "t";
    WriteBytes(t, kOld);
    ASSERT_EQ(::chown(t.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(t.c_str(), 0640), 0);
    const auto loaded = IdentityOfFile(t);
    ASSERT_TRUE(loaded);
    ::unlink(t.c_str());
    SaveRequest request = Save(t, t);
    request.replaces = loaded;
    EXPECT_EQ(Saving(request), "stopped: deleted by another program since it was read");
    EXPECT_FALSE(Exists(t));
    request.recreate = true;
    EXPECT_EQ(Saving(request), "ok");
    const struct stat now = StatOf(t);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_uid, static_cast<uid_t>(kNobody));
    EXPECT_EQ(now.st_gid, static_cast<gid_t>(kNobody));
    // Recreating it is no licence to replace a file that took the name meanwhile.
    WriteBytes(t, "theirs");
    EXPECT_EQ(Saving(request),
              "stopped: changed by another program since it was read; left as it is");
    EXPECT_EQ(ReadBytes(t), "theirs");
}

// A path near the system's limit: its ".bak" has a name within the folder's limit, though its
// full path is longer than any path the system takes. Every step is relative to the folder.
TEST(SaveFailures, APathNearTheLimitIsSavedWithItsBackup) {
    TempFolder folder;
    std::string deep = folder.path();
    while (deep.size() < 4093 - 250) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep.size();
    }
    const std::string t = deep + "/" + std::string(4093 - deep.size() - 1, 'f');
    ASSERT_EQ(t.size(), 4093u);
    WriteBytes(t, kOld);
    EXPECT_EQ(Saving(Save(t, t)), "ok");
    EXPECT_EQ(ReadBytes(t), kNew);
    const int at = ::open(deep.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(at, 0);
    const std::string bak = t.substr(deep.size() + 1) + ".bak";
    struct stat st {};
    EXPECT_EQ(::fstatat(at, bak.c_str(), &st, 0), 0) << "no .bak";
    EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof kOld - 1));
    ::unlinkat(at, bak.c_str(), 0);
    ::close(at);
}

// The converter's ".bak" is the old file itself, given the ".bak" name just before the new text
// takes the file's. Each row is killed or refused at one step, one file alone (flushed step by
// step) and a staged one (as in a batch); after it, and after a second run, no byte is lost and
// no name is left that is not the file's or its ".bak"'s.
TEST(ConvertBackup, KilledOrRefusedLinkingLosesNothingAndTheNextRunEndsTheJob) {
    struct Row {
        const char* what;
        bool earlier_backup;  // "t.bak" holds kPrevious before the run
        Call call;
        int err;                  // kKilled: the run is killed there
        const char* file;         // the name the call creates (suffix)
        const char* after_first;  // "t" after the first run
        const char* left;         // what the kill leaves beside them, as any kill there does
    };
    const Row rows[] = {
        {"killed before the text takes the name", false, Call::Rename, kKilled, "/t", kOld,
         ".t.tolvane-????????????????.tmp"},
        {"killed before the second name takes the .bak's", true, Call::Rename, kKilled, "/t.bak",
         kOld, ".t.bak.tolvane-????????????????.tmp"},
        {"no second name for the .bak: copied", false, Call::Linkat, EPERM, ".bak", "old\n", ""},
        {"no second name beside an earlier .bak: copied", true, Call::Linkat, EMLINK, "", "old\n",
         ""},
    };
    const auto convert = [](const std::string& t, bool staged) {
        ConversionRequest request;
        request.source = request.target = t;
        std::string warning;
        return Outcome([&] {
            if (!staged) {
                (void)ConvertFileText(request, warning);
                return;
            }
            const auto conversion = StageConversion(request, Durability::NoSync);
            for (os::File* file : conversion->FilesToFlush()) ASSERT_EQ(file->Flush(), 0);
            warning = conversion->Commit();
        });
    };
    for (const Row& row : rows) {
        for (const bool staged : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (staged ? ", staged" : ", alone"));
            TempFolder folder;
            const std::string t = folder / "t";
            WriteBytes(t, kOld);
            if (row.earlier_backup) WriteBytes(folder / "t.bak", kPrevious);
            struct stat old {};
            ASSERT_EQ(::stat(t.c_str(), &old), 0);
            const std::string first = RunInChild([&] {
                // Only the first link fails where a link is refused: the .bak's own.
                Fault fault(row.call, row.err, row.file, 0, row.err == kKilled ? -1 : 1);
                return convert(t, staged);
            });
            if (row.err != kKilled) EXPECT_EQ(first, "ok");
            EXPECT_EQ(ReadBytes(t), row.after_first);
            // Nothing is left but the file and its ".bak", and what the kill left.
            for (const std::string& name : folder.Names()) {
                EXPECT_TRUE(name == "t" || name == "t.bak" ||
                            ::fnmatch(row.left, name.c_str(), 0) == 0)
                    << name;
            }
            if (row.err != kKilled) {
                EXPECT_EQ(ReadBytes(folder / "t.bak"), kOld);
                continue;
            }
            EXPECT_EQ(RunInChild([&] { return convert(t, staged); }), "ok");
            EXPECT_EQ(ReadBytes(t), "old\n");
            EXPECT_EQ(ReadBytes(folder / "t.bak"), kOld);
            struct stat bak {
            }, now{};
            ASSERT_EQ(::stat((folder / "t.bak").c_str(), &bak), 0);
            ASSERT_EQ(::stat(t.c_str(), &now), 0);
            EXPECT_EQ(bak.st_ino, old.st_ino) << "the .bak is the old file itself";
            EXPECT_EQ(bak.st_nlink, 1u);
            EXPECT_EQ(now.st_nlink, 1u);
            EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t", "t.bak"}));
        }
    }
}

}  // namespace
}  // namespace tolvane
