/*
 * Splits Windows-style drive and server prefixes by hand, and builds absolute and stored names on
 * top of the platform path calls, working on the text alone.
 */
#include "selection/PathHelpers.h"

#include <algorithm>

#include "directory/DirItem.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Path.h"

namespace {

bool IsSeparator(char C) { return C == '\\' || C == '/'; }

bool IsAsciiLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

bool HasDriveLetter(const std::string& S) {
  // 'C:' and 'C:\x' carry a drive; 'C:x' does not, so 'a:b.txt' keeps its colon.
  return S.size() >= 2 && IsAsciiLetter(S[0]) && S[1] == ':' && (S.size() == 2 || IsSeparator(S[2]));
}

bool HasNetworkPrefix(const std::string& S) {
  return S.size() >= 2 && IsSeparator(S[0]) && IsSeparator(S[1]);
}

size_t FindSeparator(const std::string& S, size_t From) { return S.find_first_of("\\/", From); }

}  // namespace

std::string ExtractDrivePart(const std::string& Name) {
  if (HasDriveLetter(Name)) return Name.substr(0, 2);
  if (!HasNetworkPrefix(Name)) return std::string();
  size_t ServerEnd = FindSeparator(Name, 2);
  // With no separator after the server, the whole name is the drive part; otherwise it ends at the
  // separator after the share, or at the end of the name when none follows.
  if (ServerEnd == std::string::npos) return Name;
  return Name.substr(0, FindSeparator(Name, ServerEnd + 1));
}

std::string DropDrivePrefix(const std::string& Name) {
  size_t Start = 0;
  if (HasDriveLetter(Name)) {
    Start = 2;
  } else if (HasNetworkPrefix(Name)) {
    Start = 2;
    // Without a separator after the server, Start stays 2, so '\\srv' gives 'srv'.
    if (size_t ServerEnd = FindSeparator(Name, 2); ServerEnd != std::string::npos) Start = ServerEnd + 1;
  }
  // One separator goes too, so '/a/b' becomes 'a/b' and 'C:\x' becomes 'x'.
  if (Start < Name.size() && IsSeparator(Name[Start])) ++Start;
  return Name.substr(std::min(Start, Name.size()));
}

bool IsFloppyDrive(const std::string& /*Path*/) { return false; }

bool IsRemovableDrive(const std::string& Path) {
  return IsFloppyDrive(Path) || Drives().IsRemovable(Path.empty() ? GetCurrentDir() : Path);
}

std::string BaseDirWithSlash(const std::string& Dir) {
  return IncludeTrailingPathDelimiter(Dir.empty() ? GetCurrentDir() : Dir);
}

std::string ExpandInDir(const std::string& Dir, const std::string& Name) {
  const std::string D = BaseDirWithSlash(Dir);
  // A Name that starts with PathDelim is already absolute and ignores Dir.
  if (!Name.empty()) return ExpandFileName(Name[0] == PathDelim ? Name : D + Name);
  // A base that names no existing folder comes back exactly as given.
  if (!Dir.empty() && !DirectoryExists(D)) return Dir;
  return RemoveTrailingSlash(ExpandFileName(D));
}

std::string BuildStoredName(const std::string& FileName, const std::string& BaseDir,
                            TCVStorePathMode StorePath) {
  const std::string B = ExpandInDir(BaseDir, std::string());
  std::string P = ExpandInDir(B, FileName);
  // A trailing separator and then a trailing '.' are dropped, so 'x.' is stored as 'x'.
  if (!P.empty() && IsSeparator(P.back())) P.pop_back();
  if (!P.empty() && P.back() == '.') P.pop_back();

  switch (StorePath) {
    case spNoPath: {
      size_t Sep = P.find_last_of("\\/");
      if (Sep != std::string::npos) P.erase(0, Sep + 1);
      break;
    }
    case spRelativePath: {
      // Case counts: folders that differ only in case are different folders
      // here.
      std::string R = ExtractRelativePath(BaseDirWithSlash(B), P);
      // A path that climbs out of the base with '..' keeps its absolute form instead.
      if (R.find("..\\") == std::string::npos && R.find("../") == std::string::npos) P = R;
      break;
    }
    case spFullPath:
      break;
    case spFullPathWithDrive:
      if (!P.empty()) P = ExpandFileName(P);
      break;
  }
  // For spNoPath, spRelativePath and spFullPath this also strips the leading '/' of an absolute
  // path.
  if (StorePath != spFullPathWithDrive) P = DropDrivePrefix(P);
  std::replace(P.begin(), P.end(), '\\', '/');
  return P;
}

std::string AddTrailingSlash(const std::string& Path) {
  return Path.empty() ? Path : IncludeTrailingPathDelimiter(Path);
}

std::string RemoveTrailingSlash(const std::string& Path) {
  // Only paths longer than one character lose a separator, so '/' stays the root.
  return Path.size() > 1 ? ExcludeTrailingPathDelimiter(Path) : Path;
}

bool DirExists(const std::string& Dir) { return DirectoryExists(Dir); }

bool MakeDirs(const std::string& Dir) { return !Dir.empty() && ForceDirectories(Dir); }

bool IsFolderEntry(const TDirItem& Item) {
  return (Item.ExternalAttr & faDirectory) != 0 || (!Item.FileName.empty() && Item.FileName.back() == '/');
}
