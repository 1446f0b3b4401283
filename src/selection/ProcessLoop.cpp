// The processing loop: ExtractFiles and ProcessSelectedItems, with the two
// operations that work on the in-memory directory only (poDelete, poUpdate).

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "archiver/CVExcept.h"
#include "archiver/Corvane.h"
#include "directory/DirArray.h"
#include "directory/DirManager.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Lock.h"
#include "selection/OverlapGuard.h"
#include "selection/PathHelpers.h"

void TCVBaseArchiver::ExtractFiles(const std::string& FileMask, int32_t SearchAttr,
                                   const std::string& ExclusionMask) {
  CheckActive();
  CheckNotInUpdate();
  SelectItems(FileMask, SearchAttr, ExclusionMask);
  ProcessSelectedItems(poExtract);
}

void TCVBaseArchiver::ProcessSelectedItems(TCVProcessOperation Operation) {
  // Runs of all components in the process are serialised; the lock is
  // re-entrant because handlers pump events on this thread.
  std::lock_guard<std::recursive_mutex> Lock(GlobalLock());

  FProcessedFileCount = 0;
  FSelectedFileCount = 0;
  FCancelRequested = false;
  FProgressEnabled = true;
  if (const TCVDirArray* Items = DirectoryItems())
    for (int32_t I = 0; I < Items->Count(); ++I)
      if (Items->ItemPtr(I).Marked) ++FSelectedFileCount;

  const bool Reports = Operation == poExtract || Operation == poTest;
  std::unique_ptr<TOverlapGuard> Overlaps;
  if (Reports && FDirManager) Overlaps = std::make_unique<TOverlapGuard>(FDirManager->Rebuilt);
  if (Reports) {
    DoOnOverallProgress(0.0, Operation, ppStart, FCancelRequested);
    // Cancelled before any entry: no closing event either.
    if (FCancelRequested) {
      if (FUpdateLevel > 0) FUpdateLevel = 0;
      return;
    }
  }

  TCVAction Action = fxaIgnore;
  bool WalkEnds = false;
  // The count is read again before every entry: poDelete shrinks it, and a
  // handler may even close the archive.
  for (int32_t I = 0; !WalkEnds;) {
    TCVDirArray* Items = DirectoryItems();
    if (Items == nullptr || I >= Items->Count()) break;
    if (!Items->ItemPtr(I).Marked) {
      ++I;
      continue;
    }
    Items->ItemPtr(I).Operation = Operation;

    bool Removed = false;
    for (;;) {
      Action = fxaIgnore;
      Items = DirectoryItems();
      if (Items == nullptr || I >= Items->Count()) {
        WalkEnds = true;
        break;
      }
      const std::string Name = ToEventName(Items->ItemPtr(I).FileName);
      std::optional<ECVException> Failure;
      try {
        bool Confirm = true;
        DoOnConfirmProcessFile(Name, Operation, Confirm);
        if (!Confirm) break;  // passed over: not counted, no other event
        const std::string BaseFolder = BaseDirWithSlash(BaseDir());

        if (Reports) {
          DoOnFileProgress(Name, 0.0, Operation, ppStart, FCancelRequested);
          if (FCancelRequested) {
            WalkEnds = true;
            break;
          }
        }
        switch (Operation) {
          case poDelete:
            Removed = DeleteItemInRun(I);
            break;
          case poUpdate:
            UpdateItemInRun(I, Name, BaseFolder);
            break;
          case poExtract:
            if (Overlaps) RefuseOverlap(*Overlaps, I);
            ExtractOneFile(I, Name, BaseFolder);
            break;
          case poTest:
            if (Overlaps) RefuseOverlap(*Overlaps, I);
            TestOneItem(I, Name);
            break;
          default:
            break;
        }
        if (Reports) {
          // OR-ed, so a handler cannot take back a cancel made while the
          // entry was read.
          const bool Cancelled = FCancelRequested;
          DoOnFileProgress(Name, 100.0, Operation, ppEnd, FCancelRequested);
          FCancelRequested = FCancelRequested || Cancelled;
        }
        if (FCancelRequested) {
          WalkEnds = true;
          break;
        }
        ++FProcessedFileCount;
      } catch (const ECVException& E) {
        Failure = E;
      } catch (const EWriteError&) {
        // A platform error inside one entry is that entry's failure; the run
        // goes on. Only exhausted memory (and what handlers raise) ends it.
        Failure = ECVException(46, this);
      } catch (const EStreamError&) {
        Failure = ECVException(8, this);
      }
      if (!Failure) break;
      DoOnProcessFileFailure(Name, Operation, Failure->NativeError, Failure->ErrorCode, Failure->Message(),
                             Action);
      if (Action != fxaRetry) break;
    }
    if (Action == fxaAbort || FCancelRequested) break;
    // After a removal the next entry has moved into place I.
    if (!Removed) ++I;
  }

  if (Reports) {
    const bool Cancelled = FCancelRequested;
    DoOnOverallProgress(100.0, Operation, ppEnd, FCancelRequested);
    FCancelRequested = FCancelRequested || Cancelled;
  }
  if ((FCancelRequested || Action == fxaAbort) && FUpdateLevel > 0) FUpdateLevel = 0;
}

void TCVBaseArchiver::RefuseOverlap(TOverlapGuard& Guard, int32_t Index) {
  const TCVDirArray* Items = DirectoryItems();
  if (Items == nullptr || Index < 0 || Index >= Items->Count()) return;
  const TDirItem& Item = Items->ItemPtr(Index);
  if (IsFolderEntry(Item) || Item.IsNew) return;
  // Copies: a volume request may run handlers.
  const TCVVolumeNumberInfo Volume = ItemVolume(Item);
  const int64_t Start = Item.EffectiveLocalHeaderOffset();
  const int64_t Data = std::max<int64_t>(Item.EffectiveCompressedSize(), 0);
  if (Start < 0) return;

  // The local header's own name and extra lengths place the data; an entry
  // whose header cannot be read fails when it is read, not here.
  uint8_t Bytes[TLocalFileHeader::Size];
  int64_t FileSize = 0;
  try {
    OpenVolume(Volume);
    if (!FArchiveStream) return;
    FArchiveStream->SetPosition(Start);
    if (FArchiveStream->Read(Bytes, sizeof Bytes) != static_cast<int64_t>(sizeof Bytes)) return;
    FileSize = FArchiveStream->Size();
  } catch (const EStreamError&) {
    return;
  }
  TLocalFileHeader Local;
  Local.Decode(Bytes);
  // The header was read, so Start + Header lies near the file, far below
  // the 64-bit limit; the claimed data may not.
  const int64_t Header = static_cast<int64_t>(TLocalFileHeader::Size) + Local.NameLength + Local.ExtraLength;
  const int64_t Room = std::numeric_limits<int64_t>::max() - Start - Header;
  const int64_t End = Start + Header + std::min(Data, Room);

  // An entry claiming more than its file holds is damaged; what it quotes
  // of the entries after it must not cost them their place.
  const int32_t Met = Guard.Admit(Index, static_cast<uint32_t>(Volume.Number), Start, End, End > FileSize);
  if (Met < 0) return;
  Items = DirectoryItems();
  const std::string Other =
      Items != nullptr && Met < Items->Count() ? ToEventName(Items->ItemPtr(Met).FileName) : std::string();
  throw ECVException::WithText(8, "overlaps entry " + Other + " (possible decompression bomb)", this);
}

bool TCVBaseArchiver::DeleteItemInRun(int32_t Index) {
  TCVDirArray* Items = DirectoryItems();
  if (Items == nullptr || Index < 0 || Index >= Items->Count()) throw ECVException(21, this);
  if (FUpdateLevel <= 0) throw ECVException(22, this);
  // The archive file changes only when the update is committed.
  Items->Delete(Index);
  return true;
}

void TCVBaseArchiver::UpdateItemInRun(int32_t Index, const std::string& Name, const std::string& BaseFolder) {
  TCVDirArray* Items = DirectoryItems();
  if (Items == nullptr || Index < 0 || Index >= Items->Count()) throw ECVException(24, this);
  const TDirItem& Item = Items->ItemPtr(Index);
  if (Item.ExternalAttr & faDirectory) return;
  const std::string DiskFile = ExpandInDir(BaseFolder, Name);
  if (!FileExists(DiskFile)) return;
  if (!Options().ReplaceReadOnly && (Item.ExternalAttr & faReadOnly)) return;

  // The disk file takes the place of the archived entry.
  const int32_t Stamp = static_cast<int32_t>((static_cast<uint32_t>(Item.ModDate) << 16) | Item.ModTime);
  switch (Options().OverwriteMode) {
    case omPrompt: {
      bool Confirm = true;
      std::string Dest = Name;
      DoOnConfirmOverwrite(DiskFile, Dest, Confirm);
      if (!Confirm) return;
      break;
    }
    case omAlways:
      break;
    case omNever:
      return;
    case omIfNewer:
      if (!(FileGetDate(DiskFile) > Stamp)) return;
      break;
    case omIfOlder:
      if (!(FileGetDate(DiskFile) < Stamp)) return;
      break;
  }

  // A handler may have changed the directory.
  Items = DirectoryItems();
  if (Items == nullptr || Index < 0 || Index >= Items->Count()) throw ECVException(24, this);
  if (FUpdateLevel <= 0) throw ECVException(25, this);
  TDirItem& Updated = Items->ItemPtr(Index);
  // The stored name is computed lexically against the output folder; the
  // process's current folder is never changed.
  Updated.FileName = BuildStoredName(DiskFile, ExpandInDir(BaseDir(), std::string()), Options().StorePath);
  const uint32_t DiskTime = static_cast<uint32_t>(FileGetDate(DiskFile));
  Updated.ModDate = static_cast<uint16_t>(DiskTime >> 16);
  Updated.ModTime = static_cast<uint16_t>(DiskTime & 0xFFFF);
  Updated.ExternalAttr = FileGetAttr(DiskFile);
  Updated.SourceFileName = DiskFile;
  Updated.Operation = poUpdate;
  // The data is compressed when the update is committed.
}
