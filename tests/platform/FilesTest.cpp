/*
 * Checks the file-system helpers: DOS date stamps and their conversion to local Unix time, setting
 * and reading file dates, mapping DOS and Unix attribute bits, and existence, folder, rename,
 * delete and temporary-file operations. Date tests run inside InBerlinTime, which forces a time
 * zone with daylight saving and restores the caller's TZ afterwards. Each test builds its files in
 * its own TTempFolder, and several tests change process-wide umask or environment state and put it
 * back before they return.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Packs a DOS date-time: years since 1980 from bit 25, month from bit 21, day from bit 16, hour
// from bit 11, minute from bit 5, and seconds halved in the low five bits. For example, Dos(2023,
// 7, 15, 14, 30, 58) stores year 43, month 7, day 15, hour 14, minute 30 and 29 in the seconds
// field, so odd seconds cannot be represented.
constexpr uint32_t Dos(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  return static_cast<uint32_t>((Year - 1980) << 25 | Month << 21 | Day << 16 | Hour << 11 | Minute << 5 | Second / 2);
}

// Runs a test in central European time, which has daylight saving.
class InBerlinTime : public ::testing::Test {
 protected:
  // The old TZ is saved first, so TearDown can restore it or remove it if it was unset.
  void SetUp() override {
    if (const char* Old = std::getenv("TZ")) FOldTZ = Old;
    setenv("TZ", "Europe/Berlin", 1);
    // tzset must follow every TZ change, or localtime_r keeps using the previous zone.
    tzset();
    // Without the zone database the same rules written out.
    if (!InSummerTime()) {
      // A POSIX rule for UTC+1 that switches to summer time on the last Sunday of March and back
      // at 03:00 on the last Sunday of October.
      setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
      tzset();
    }
    ASSERT_TRUE(InSummerTime());
  }
  // Restores the saved TZ exactly and re-runs tzset, so later tests see the original zone.
  void TearDown() override {
    if (FOldTZ)
      setenv("TZ", FOldTZ->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  static bool InSummerTime() {
    time_t July = 1689422400;  // 2023-07-15 12:00 UTC
    struct tm Tm;
    // 12:00 UTC reads as 14:00 with isdst set only if the zone really applies UTC+2 in July.
    return localtime_r(&July, &Tm) != nullptr && Tm.tm_isdst > 0 && Tm.tm_hour == 14;
  }
  std::optional<std::string> FOldTZ;
};

// Returns -1 when stat fails, so a missing file never compares equal to a real time.
int64_t MTime(const std::string& Name) {
  struct stat St;
  return stat(Name.c_str(), &St) == 0 ? St.st_mtime : -1;
}

}  // namespace

// Stamps are read as local wall-clock time. For example, 1980-01-01 00:00 in winter (UTC+1) is
// 315532800 minus 3600, which is 315529200.
TEST_F(InBerlinTime, DosStampsAreLocalTime) {
  struct {
    uint32_t Stamp;
    int64_t Unix;
  } Cases[] = {
      {Dos(2023, 7, 15, 14, 30, 58), 1689424258},   // summer: UTC+2
      {Dos(2023, 1, 10, 8, 0, 0), 1673334000},      // winter: UTC+1
      {Dos(1980, 1, 1, 0, 0, 0), 315529200},
      {Dos(2107, 12, 31, 23, 59, 58), 4354815598},
      {Dos(2024, 2, 29, 12, 0, 2), 1709204402},
      {Dos(2023, 3, 26, 2, 30, 0), 1679794200},     // skipped by the clock change: 03:30 summer time
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stamp);
    EXPECT_EQ(DosDateTimeToUnixTime(C.Stamp), C.Unix);
  }
  // Unix time to DOS truncates to even seconds, so both second 58 and second 59 map to the same
  // stamp.
  EXPECT_EQ(UnixTimeToDosDateTime(1689424258), Dos(2023, 7, 15, 14, 30, 58));
  EXPECT_EQ(UnixTimeToDosDateTime(1689424259), Dos(2023, 7, 15, 14, 30, 58));
}

// Each stamp is written by name, checked both through FileGetDate and through the raw mtime, then
// reset to another date and written again by descriptor, so the descriptor overload is tested on
// its own.
TEST_F(InBerlinTime, FileDateRoundTripsExactly) {
  TTempFolder T;
  std::string Name = T.WriteFile("f.txt", "x");
  // The 29 October 2023 02:30 case falls in the hour the clock repeats when summer time ends, so
  // that stamp must still read back unchanged.
  const uint32_t Stamps[] = {
      Dos(2023, 7, 15, 14, 30, 58), Dos(2023, 1, 10, 8, 0, 0),      Dos(1980, 1, 1, 0, 0, 0),
      Dos(2107, 12, 31, 23, 59, 58), Dos(2024, 2, 29, 12, 0, 2),    Dos(2023, 10, 29, 2, 30, 0),
  };
  for (uint32_t Stamp : Stamps) {
    SCOPED_TRACE(Stamp);
    ASSERT_TRUE(FileSetDate(Name, Stamp));
    EXPECT_EQ(static_cast<uint32_t>(FileGetDate(Name)), Stamp);
    EXPECT_EQ(MTime(Name), DosDateTimeToUnixTime(Stamp));
    ASSERT_TRUE(FileSetDate(Name, Dos(2000, 1, 1, 0, 0, 0)));
    int Fd = open(Name.c_str(), O_RDWR);
    ASSERT_GE(Fd, 0);
    EXPECT_TRUE(FileSetDate(Fd, Stamp));
    close(Fd);
    EXPECT_EQ(static_cast<uint32_t>(FileGetDate(Name)), Stamp);
  }
}

// Every case is an impossible calendar value that must be rejected without touching the file,
// which therefore keeps Good. The year 2100 is not a leap year, while 2000 (checked last) is. Zero
// fails because its month and day are 0, and all ones fails because its month field is 15.
TEST_F(InBerlinTime, InvalidStampsSetNothing) {
  TTempFolder T;
  std::string Name = T.WriteFile("f.txt", "x");
  const uint32_t Good = Dos(2001, 2, 3, 4, 5, 6);
  ASSERT_TRUE(FileSetDate(Name, Good));
  const struct {
    const char* What;
    uint32_t Stamp;
  } Cases[] = {
      {"month 0", Dos(2001, 0, 3, 4, 5, 6)},      {"month 13", Dos(2001, 13, 3, 4, 5, 6)},
      {"day 0", Dos(2001, 2, 0, 4, 5, 6)},        {"30 February", Dos(2004, 2, 30, 4, 5, 6)},
      {"29 February 2023", Dos(2023, 2, 29, 1, 0, 0)}, {"31 April", Dos(2001, 4, 31, 4, 5, 6)},
      {"29 February 2100", Dos(2100, 2, 29, 1, 0, 0)}, {"hour 24", Dos(2001, 2, 3, 24, 0, 0)},
      {"minute 60", Dos(2001, 2, 3, 4, 60, 0)},   {"seconds 60", Dos(2001, 2, 3, 4, 5, 0) | 30},
      {"all ones", 0xFFFFFFFF},                   {"zero", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_FALSE(IsValidDosDateTime(C.Stamp));
    EXPECT_EQ(DosDateTimeToUnixTime(C.Stamp), -1);
    EXPECT_FALSE(FileSetDate(Name, C.Stamp));
    EXPECT_EQ(static_cast<uint32_t>(FileGetDate(Name)), Good);
  }
  EXPECT_TRUE(IsValidDosDateTime(Dos(2000, 2, 29, 23, 59, 58)));
}

// Times before 1980-01-01 00:00 local clamp to that stamp, and times after the end of 2107 clamp
// to 2107-12-31 23:59:58. Asking for the date of a folder or a missing name returns -1.
TEST_F(InBerlinTime, FileTimesOutsideTheDosRangeReadAsItsEnds) {
  TTempFolder T;
  std::string Name = T.WriteFile("f.txt", "x");
  const struct {
    int64_t Unix;
    uint32_t Want;
  } Cases[] = {
      {0, Dos(1980, 1, 1, 0, 0, 0)},
      {315529199, Dos(1980, 1, 1, 0, 0, 0)},            // 1979-12-31 23:59:59 local
      {4354815599, Dos(2107, 12, 31, 23, 59, 58)},
      {7258118400, Dos(2107, 12, 31, 23, 59, 58)},      // 2200
      {-86400, Dos(1980, 1, 1, 0, 0, 0)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Unix);
    // UTIME_OMIT leaves the access time alone, so only the modification time changes.
    struct timespec Times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(C.Unix), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Name.c_str(), Times, 0), 0);
    EXPECT_EQ(static_cast<uint32_t>(FileGetDate(Name)), C.Want);
  }
  EXPECT_EQ(FileGetDate(T.Path()), -1);
  EXPECT_EQ(FileGetDate(T / "missing"), -1);
}

// FileSetDate's result is ignored. The test only requires that the link's target keeps its
// modification time.
TEST(FileSetDate, DoesNotFollowALink) {
  TTempFolder T;
  std::string Target = T.WriteFile("target", "x");
  std::string Link = T / "link";
  ASSERT_EQ(symlink(Target.c_str(), Link.c_str()), 0);
  int64_t Before = MTime(Target);
  FileSetDate(Link, Dos(1999, 9, 9, 9, 9, 8));
  EXPECT_EQ(MTime(Target), Before);
}

// The upper 16 bits of Attr carry a Unix st_mode, and the lower bits carry DOS flags. The mode is
// applied under the umask with set-id and sticky bits dropped. A folder or link mode is ignored
// for a regular file, read-only clears every write bit, and with no mode given the 0600 file keeps
// its permissions.
TEST(FileAttributes, SetAppliesUnixModesAndReadOnly) {
  TTempFolder T;
  const struct {
    const char* What;
    uint32_t Attr;
    mode_t Umask;
    mode_t Want;
  } Cases[] = {
      {"nothing", 0x00, 022, 0600},
      {"read-only", faReadOnly, 022, 0400},
      {"hidden, system, archive", faHidden | faSysFile | faArchive, 022, 0600},
      {"rw-r--r--", 0100644u << 16, 022, 0644},
      {"rwxr-xr-x read-only", 0100755u << 16 | faReadOnly, 022, 0555},
      {"rwxrwxrwx under 022", 0100777u << 16, 022, 0755},
      {"rw-r--r-- under 077", 0100644u << 16, 077, 0600},
      {"set-user-id", 0104755u << 16, 022, 0755},
      {"set-group-id and sticky", 0103777u << 16, 0, 0777},
      {"no permissions", 0100000u << 16, 022, 0000},
      {"folder mode ignored", 040755u << 16, 022, 0600},
      {"folder mode, read-only", 040777u << 16 | faReadOnly, 022, 0400},
      {"link mode ignored", 0120777u << 16, 022, 0600},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    std::string Name = T.WriteFile("f", "x");
    ASSERT_EQ(chmod(Name.c_str(), 0600), 0);
    // The umask is set just for the call and restored at once, because it is process-wide and
    // FileSetAttr's result depends on it.
    mode_t Old = umask(C.Umask);
    bool Ok = FileSetAttr(Name, C.Attr);
    umask(Old);
    EXPECT_TRUE(Ok);
    struct stat St;
    ASSERT_EQ(stat(Name.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, C.Want);
    // FileGetAttr reports faArchive on a regular file and adds faReadOnly only when the owner
    // write bit 0200 is clear.
    EXPECT_EQ(FileGetAttr(Name), faArchive | ((C.Want & 0200) ? 0 : faReadOnly));
    fs::remove(Name);
  }
}

// By handle, on a file just created 0666: the umask read for one file serves
// the next only while the new file's own mode agrees with it, so a changed
// umask is read again.
TEST(FileAttributes, SetByHandleFollowsTheUmaskFromFileToFile) {
  TTempFolder T;
  const struct {
    mode_t Umask;
    uint32_t Attr;
    mode_t Want;
  } Cases[] = {
      {022, 0100777u << 16, 0755}, {022, 0100777u << 16, 0755},
      {077, 0100777u << 16, 0700}, {077, 0100644u << 16 | faReadOnly, 0400},
      {0, 0100777u << 16, 0777},   {022, 0, 0644},
      {022, faReadOnly, 0444},     {027, 0104755u << 16, 0750},
      {022, 040755u << 16, 0644},
  };
  // The counter gives each case a fresh name, since O_EXCL makes open fail on an existing file.
  int N = 0;
  for (const auto& C : Cases) {
    SCOPED_TRACE(N);
    const std::string Name = T / ("f" + std::to_string(N++));
    const mode_t Old = umask(C.Umask);
    const int Fd = open(Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(Fd, 0);
    // The descriptor refers to a file just created as 0666 under the current umask, so attribute 0
    // leaves 0644 under 022, and read-only then gives 0444.
    const bool Ok = FileSetAttr(Fd, C.Attr);
    umask(Old);
    struct stat St;
    ASSERT_EQ(fstat(Fd, &St), 0);
    close(Fd);
    EXPECT_TRUE(Ok);
    EXPECT_EQ(St.st_mode & 07777, C.Want);
  }
}

// On a folder, read-only and a file mode are accepted but change nothing, and FileGetAttr reports
// only faDirectory. A symbolic link is refused without touching its target.
TEST(FileAttributes, FoldersLinksAndMissingNames) {
  TTempFolder T;
  std::string Dir = T / "dir";
  ASSERT_TRUE(ForceDirectories(Dir));
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  EXPECT_TRUE(FileSetAttr(Dir, faReadOnly | faDirectory));
  EXPECT_TRUE(FileSetAttr(Dir, 0100444u << 16));
  EXPECT_EQ(fs::status(Dir).permissions(), fs::perms(0755));
  EXPECT_EQ(FileGetAttr(Dir), faDirectory);

  std::string Target = T.WriteFile("target", "x");
  ASSERT_EQ(chmod(Target.c_str(), 0644), 0);
  std::string Link = T / "link";
  ASSERT_EQ(symlink(Target.c_str(), Link.c_str()), 0);
  EXPECT_FALSE(FileSetAttr(Link, faReadOnly));
  EXPECT_EQ(fs::status(Target).permissions(), fs::perms(0644));

  // A missing name reads as faInvalid, and setting its attributes fails.
  EXPECT_EQ(FileGetAttr(T / "missing"), faInvalid);
  EXPECT_FALSE(FileSetAttr(T / "missing", faReadOnly));
}

// FileExists accepts a regular file and a link to one, but not a folder, a FIFO or a missing name.
// DirectoryExists accepts only the folder.
TEST(Files, ExistenceFoldersAndRemoval) {
  TTempFolder T;
  std::string File = T.WriteFile("f", "x");
  std::string Fifo = T / "fifo";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  std::string Link = T / "link";
  ASSERT_EQ(symlink(File.c_str(), Link.c_str()), 0);
  const struct {
    std::string Name;
    bool File, Dir;
  } Cases[] = {
      {File, true, false}, {Link, true, false}, {T.Path(), false, true}, {Fifo, false, false}, {T / "missing", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(FileExists(C.Name), C.File);
    EXPECT_EQ(DirectoryExists(C.Name), C.Dir);
  }
  // A trailing slash is accepted, and asking again for a path that already exists still succeeds.
  EXPECT_TRUE(ForceDirectories(T / "a/b/c/"));
  EXPECT_TRUE(DirectoryExists(T / "a/b/c"));
  EXPECT_TRUE(ForceDirectories(T / "a/b"));
  // Creation must fail when a component of the path is a regular file.
  EXPECT_FALSE(ForceDirectories(File + "/sub"));
  // DeleteFile refuses a folder and leaves it in place.
  EXPECT_FALSE(DeleteFile(T / "a/b/c"));
  EXPECT_TRUE(DirectoryExists(T / "a/b/c"));
  std::string Other = T.WriteFile("g", "new");
  // RenameFile replaces an existing destination, so File ends up holding "new".
  EXPECT_TRUE(RenameFile(Other, File));
  EXPECT_EQ(TTempFolder::ReadFile(File), "new");
  EXPECT_TRUE(DeleteFile(File));
  EXPECT_FALSE(FileExists(File));
  EXPECT_FALSE(DeleteFile(File));
}

TEST(Files, TemporaryFolderAndFiles) {
  const char* Old = std::getenv("TMPDIR");
  // The value is copied at once, because later setenv and unsetenv calls may invalidate the
  // pointer getenv returned.
  std::string Saved = Old ? Old : "";
  TTempFolder T;
  setenv("TMPDIR", T.Path().c_str(), 1);
  EXPECT_EQ(TempDirectory(), T.Path() + "/");
  unsetenv("TMPDIR");
  // With TMPDIR unset the folder falls back to "/tmp/", and a trailing slash is always added.
  EXPECT_EQ(TempDirectory(), "/tmp/");
  if (Old) setenv("TMPDIR", Saved.c_str(), 1);

  // The folder is given once without and once with a trailing slash. Both must produce distinct,
  // empty, existing files whose names start with the folder, a single slash and the prefix.
  std::string A = CreateTempFile(T.Path(), "cv");
  std::string B = CreateTempFile(T.Path() + "/", "cv");
  ASSERT_FALSE(A.empty());
  EXPECT_NE(A, B);
  EXPECT_EQ(A.rfind(T.Path() + "/cv", 0), 0u);
  EXPECT_TRUE(FileExists(A));
  EXPECT_EQ(fs::file_size(A), 0u);
  // A folder that does not exist yields an empty name instead of a file.
  EXPECT_EQ(CreateTempFile(T / "missing", "cv"), "");
}
