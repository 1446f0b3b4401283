#pragma once

#include <errno.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Stream.h"

// The seams between the component and the operating system that tests replace:
// opening files and asking drives. The component reaches files only through
// FileSystem() and drives only through Drives(), so a test can refuse a
// read-write open, fail a create, cut writes short, or pretend a path lies on a
// removable disk with little free space.

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // Opens FileName with a 16-bit mode (Stream.h). Raises EFCreateError for
  // fmCreate, EFOpenError otherwise, each naming the file and the reason.
  virtual std::unique_ptr<TFileStream> OpenFile(const std::string& FileName, uint16_t Mode) = 0;
  // Creates FileName exclusively (it must not exist; a link there is not
  // followed), read-write, permissions 0666 under the umask. Raises
  // EFCreateError.
  virtual std::unique_ptr<TFileStream> CreateNewFile(const std::string& FileName) = 0;
  // A new file in folder Dir that has no name yet (read-write, 0666 under the
  // umask): it vanishes when closed unless LinkUnnamedFile names it first.
  // nullptr when it cannot be made here; callers then use a named file.
  virtual std::unique_ptr<TFileStream> CreateUnnamedFile(const std::string& /*Dir*/) { return nullptr; }
  // Gives a file from CreateUnnamedFile the name NewName, which must not
  // exist (a link there is not followed). 0, or the system's error number
  // (EEXIST when NewName exists).
  virtual int LinkUnnamedFile(TFileStream& /*File*/, const std::string& /*NewName*/) { return ENOTSUP; }
  // Whether FileName, an existing regular file, could be opened for writing;
  // false for anything else. Nothing is truncated or written. Opening an
  // archive asks this to choose between 0x22 and 0x40.
  virtual bool CanOpenForWriting(const std::string& FileName) = 0;
};

class IDrives {
 public:
  virtual ~IDrives() = default;
  // The block device behind Path's file system reports itself removable.
  virtual bool IsRemovable(const std::string& Path) = 0;
  // Bytes free to an unprivileged user on Path's file system (nearest existing
  // folder), or -1 when it cannot be told.
  virtual int64_t FreeSpace(const std::string& Path) = 0;
  // Labels the volume holding Path. Not available on this platform: false.
  virtual bool SetVolumeLabel(const std::string& Path, const std::string& Label) = 0;
};

// The process-wide instances: POSIX unless a test installed others.
IFileSystem& FileSystem();
IDrives& Drives();
IFileSystem& PosixFileSystem();
IDrives& PosixDrives();

// The POSIX drives, reading sysfs below SysfsRoot ("/sys" for the real one):
// dev/block/MAJ:MIN/removable of the device holding the path's nearest existing
// folder, or of its parent device ("../removable") for a partition.
class TPosixDrives : public IDrives {
 public:
  explicit TPosixDrives(std::string SysfsRoot = "/sys");
  bool IsRemovable(const std::string& Path) override;
  int64_t FreeSpace(const std::string& Path) override;
  bool SetVolumeLabel(const std::string& Path, const std::string& Label) override;

 private:
  // Answers per device for a short while: every extracted file asks, and
  // the device behind a number can change when media are swapped.
  struct TKnown {
    bool Removable;
    std::chrono::steady_clock::time_point Time;
  };
  bool IsRemovableDevice(uint64_t Device, std::chrono::steady_clock::time_point Now);

  std::string FSysfsRoot;
  std::mutex FGuard;
  std::map<uint64_t, TKnown> FKnown;
  std::string FLastFolder;
  bool FLastFolderAnswer = false;
  std::chrono::steady_clock::time_point FLastFolderTime;
};

// Installs a replacement for the lifetime of the guard (tests only; not
// thread-safe). Nests: the previous one comes back on destruction.
class TScopedFileSystem {
 public:
  explicit TScopedFileSystem(IFileSystem& Replacement);
  ~TScopedFileSystem();
  TScopedFileSystem(const TScopedFileSystem&) = delete;
  TScopedFileSystem& operator=(const TScopedFileSystem&) = delete;

 private:
  IFileSystem* FPrevious;
};

class TScopedDrives {
 public:
  explicit TScopedDrives(IDrives& Replacement);
  ~TScopedDrives();
  TScopedDrives(const TScopedDrives&) = delete;
  TScopedDrives& operator=(const TScopedDrives&) = delete;

 private:
  IDrives* FPrevious;
};
