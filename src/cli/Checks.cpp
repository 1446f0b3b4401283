/*
 * Checks whether an archive path, the first volume of a split set beside it and an output folder
 * can be used, returning "" when they can and a one-line reason when they cannot, and records a
 * path's device, inode and size so that a later look can tell whether the same file is still
 * there. The functions share no state and can be called in any order. Inside each one the order of
 * tests matters, because each test runs only once the earlier tests have ruled out their own
 * cases.
 */
#include "cli/Checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "itemdata/VolumeFiles.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Path.h"

namespace {

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

// The nearest existing ancestor of a path that does not exist.
std::string NearestExisting(const std::string& Path) {
  // Climbs one parent at a time. For out/a/b, where only out exists, it tries out/a and then out.
  // A relative path that runs out of folders gives ".", and a climb that reaches the root gives
  // "/".
  std::string P = ExcludeTrailingPathDelimiter(Path);
  for (;;) {
    std::string Parent = ExtractFilePath(P);
    if (Parent.empty()) return ".";
    if (Parent == "/") return Parent;
    P = ExcludeTrailingPathDelimiter(Parent);
    if (FileGetAttr(P) != faInvalid) return P;
  }
}

std::string WritableFolderProblem(const std::string& Dir) {
  if (!DirectoryExists(Dir)) return Quoted(Dir) + " is not a folder";
  // Creating entries in a folder needs both write and search permission. errno is read straight
  // after the failing call.
  if (access(Dir.c_str(), W_OK | X_OK) != 0)
    return "cannot write into " + Quoted(Dir) + ": " + SystemErrorText(errno);
  return std::string();
}

}  // namespace

std::string ArchiveProblem(const std::string& Archive) {
  if (Archive.empty()) return "no archive named";
  // Tests in order: missing, then folder, then FileExists. Only a path that exists and is not a
  // folder reaches the last test.
  if (FileGetAttr(Archive) == faInvalid) return "cannot open " + Quoted(Archive) + ": no such file";
  if (DirectoryExists(Archive)) return Quoted(Archive) + " is a folder, not an archive";
  if (!FileExists(Archive)) return Quoted(Archive) + " is not a regular file (a FIFO, a device or a socket)";
  return std::string();
}

std::string FirstVolumeBeside(const std::string& Archive) {
  const std::string Ext = ExtractFileExt(Archive);
  // For "data.zip", Ext is ".zip" and Stem is "data", so the candidates are "data.z01" and
  // "data_001.zip". Without an extension, Stem is the whole name.
  const std::string Stem = Archive.substr(0, Archive.size() - Ext.size());
  for (const std::string& Candidate : {Stem + ".z01", Stem + "_001" + Ext}) {
    const std::string Found = FindVolumeFile(Candidate);
    if (!Found.empty()) return Found;
  }
  return std::string();
}

std::string OutputFolderProblem(const std::string& Dir) {
  // A path that exists must itself be a writable folder. For a missing path, the nearest existing
  // ancestor must be one, because creating the missing folders starts there.
  if (FileGetAttr(Dir) != faInvalid) {
    const std::string Problem = WritableFolderProblem(Dir);
    return Problem.empty() ? Problem : "output folder: " + Problem;
  }
  const std::string Parent = NearestExisting(Dir);
  const std::string Problem = WritableFolderProblem(Parent);
  return Problem.empty() ? Problem : "cannot create output folder " + Quoted(Dir) + ": " + Problem;
}

TFileIdentity IdentifyFile(const std::string& Path) {
  TFileIdentity Id;
  struct stat St {};
  // lstat identifies a link itself, not its target. When the call fails, Exists stays false, and
  // SameFile is then false even when both sides failed.
  if (lstat(Path.c_str(), &St) != 0) return Id;
  Id.Exists = true;
  Id.Device = static_cast<uint64_t>(St.st_dev);
  Id.Inode = static_cast<uint64_t>(St.st_ino);
  Id.Size = static_cast<int64_t>(St.st_size);
  return Id;
}
