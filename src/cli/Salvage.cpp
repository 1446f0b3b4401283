/*
 * Runs one salvage from parsed options. TSalvage checks the archive and output folder, configures
 * TCliArchiver, opens it, and then either prints a listing or processes the marked entries. During
 * processing, TRunEvents turns the archiver's callbacks into one TEntryReport per entry, console
 * lines and password questions. The report then gives the summary, the optional JSON document and
 * the exit status. Ctrl-C ends the process at once while the archive opens, but during processing
 * it cancels through the progress callbacks.
 */
#include "cli/Salvage.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <new>

#include "archiver/CVExcept.h"
#include "cli/Checks.h"
#include "cli/CliArchiver.h"
#include "cli/Console.h"
#include "cli/Escape.h"
#include "cli/Interrupt.h"
#include "cli/Listing.h"
#include "cli/Report.h"
#include "cli/Terminal.h"
#include "cli/TerminalDialogs.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Stream.h"
#include "selection/OutputName.h"
#include "selection/PathHelpers.h"

namespace {

// Gives the --overwrite word for each mode, used in the reason for a kept file; an unlisted value
// gives an empty string.
const char* OverwriteName(TCVOverwriteMode Mode) {
  switch (Mode) {
    case omPrompt:
      return "ask";
    case omAlways:
      return "always";
    case omNever:
      return "never";
    case omIfNewer:
      return "newer";
    case omIfOlder:
      return "older";
  }
  return "";
}

// The component's events during one run, turned into log lines, bars and
// the report.
class TRunEvents {
 public:
  // FCanAsk is fixed when the object is made, so later password requests do not look for a
  // terminal again.
  TRunEvents(TCliArchiver& Archiver, const TCliOptions& Options, TConsole& Console, TRunReport& Report)
      : FArchiver(Archiver), FOptions(Options), FConsole(Console), FReport(Report), FCanAsk(CanAskUser()) {}

  // Must be called before processing starts. The handlers capture this, so the object has to
  // outlive the archiver's processing.
  void Install() {
    FArchiver.SetOnOverallProgress(
        [this](TCVBaseArchiver&, double Progress, TCVProcessOperation, TCVProgressPhase, bool& Cancel) {
          FConsole.SetOverall(Progress);
          // Setting Cancel here and in the file handler lets an interrupt request stop the
          // archiver at its next progress event.
          if (InterruptRequested()) Cancel = true;
        });
    FArchiver.SetOnFileProgress([this](TCVBaseArchiver&, const std::string& Name, double Progress,
                                       TCVProcessOperation, TCVProgressPhase Phase, bool& Cancel) {
      if (InterruptRequested()) Cancel = true;
      FileProgress(Name, Progress, Phase, Cancel);
    });
    FArchiver.SetOnExtractFile([this](TCVBaseArchiver&, std::string& Name, uint32_t& Attr,
                                      const std::string&) { ExtractFile(Name, Attr); });
    FArchiver.SetOnDamagedFile([this](TCVBaseArchiver&, const std::string& Name, const std::string& Reason) {
      Damaged(Name, Reason);
    });
    FArchiver.SetOnProcessFileFailure([this](TCVBaseArchiver&, const std::string& Name, TCVProcessOperation,
                                             int32_t, int32_t, const std::string& Message, TCVAction&) {
      // The action stays fxaIgnore: one entry's failure never ends the run.
      Failed(Name, Message);
    });
    FArchiver.SetOnPassword([this](TCVBaseArchiver&, const std::string& Name, std::string& NewPassword,
                                   bool& SkipFile) { Password(Name, NewPassword, SkipFile); });
  }

 private:
  // The entry in progress is always the last one pushed; it is valid only while FOpen is set.
  TEntryReport* Current() { return FOpen ? &FReport.Entries.back() : nullptr; }

  // Resets the per-entry state (the asked flag, the identity taken before writing and the target
  // path), so nothing carries over from the previous entry.
  TEntryReport& Begin(const std::string& Name) {
    TEntryReport Entry;
    Entry.Name = Name;
    // A name ending with the path delimiter is a folder entry.
    Entry.Folder = !Name.empty() && Name.back() == PathDelim;
    FReport.Entries.push_back(std::move(Entry));
    FOpen = true;
    FAsked = false;
    FBefore = TFileIdentity();
    FTarget.clear();
    return FReport.Entries.back();
  }

  void FileProgress(const std::string& Name, double Progress, TCVProgressPhase Phase, bool Cancel) {
    // Each entry's events carry the same name: escape it once.
    if (Phase == ppStart || Name != FShownFor) {
      FShownFor = Name;
      FShown = EscapeForDisplay(Name);
    }
    const std::string& Shown = FShown;
    switch (Phase) {
      case ppStart:
        Begin(Name);
        FConsole.Log(Shown + "...");
        FConsole.SetFile(Shown, 0);
        break;
      case ppProcess:
        FConsole.SetFile(Shown, Progress);
        break;
      case ppEnd:
        FConsole.SetFile(Shown, 100);
        // Finish checks what was written and closes the entry.
        Finish(Cancel);
        break;
    }
  }

  void ExtractFile(const std::string& Name, uint32_t Attr) {
    // The component confines the name the same way and writes there.
    const std::string Confined = ConfineEntryName(Name);
    // An entry name that confines to nothing, or an event outside an entry, records no target, so
    // Finish later finds no output for it.
    if (Confined.empty() || !FOpen) return;
    FTarget = BaseDirWithSlash(FArchiver.BaseDir()) + Confined;
    // Replacing always, the component keeps an existing file only for a
    // folder entry; every other entry is written or fails.
    const bool Folder = (Attr & faDirectory) != 0 || Confined.back() == PathDelim;
    // The identity before writing is taken only when the existing file may survive. With omAlways
    // and read-only replacement on, a file entry is replaced, so no comparison is needed.
    const bool MayKeep = FOptions.Overwrite != omAlways || !FArchiver.Options().ReplaceReadOnly || Folder;
    if (MayKeep) FBefore = IdentifyFile(FTarget);
  }

  void Damaged(const std::string& Name, const std::string& Reason) {
    TEntryReport* Entry = Current();
    // A damage report with no open entry opens one, so the damage still reaches the report; the
    // entry stays open for its end event.
    if (Entry == nullptr) Entry = &Begin(Name);
    Entry->Status = esDamaged;
    Entry->Reason = Reason.empty() ? "data failed its checks" : Reason;
    FConsole.Problem(std::string(FOptions.Mode == cmTest ? "Damaged: " : "Damaged, kept: ") +
                     EscapeForDisplay(Name) + ": " + EscapeForDisplay(Entry->Reason));
  }

  void Failed(const std::string& Name, const std::string& Message) {
    TEntryReport* Entry = Current();
    // A failure for a name other than the open entry's opens a new entry rather than marking the
    // wrong one.
    if (Entry == nullptr || Entry->Name != Name) Entry = &Begin(Name);
    Entry->Status = esFailed;
    Entry->Reason = Message;
    Entry->Bytes = 0;
    // The entry is closed here, so an end event that follows finds no open entry and leaves the
    // failure as it is.
    FOpen = false;
    FConsole.Problem("Failed: " + EscapeForDisplay(Name) + ": " + EscapeForDisplay(Message));
  }

  void Skip(const std::string& Name, const std::string& Reason) {
    TEntryReport* Entry = Current();
    // A skip outside an entry opens an entry of its own.
    MarkSkipped(Entry != nullptr ? *Entry : Begin(Name), Reason);
  }

  void MarkSkipped(TEntryReport& Entry, const std::string& Reason) {
    Entry.Status = esSkipped;
    Entry.Reason = Reason;
    Entry.Bytes = 0;
    FConsole.Problem("Skipped: " + EscapeForDisplay(Entry.Name) + ": " + Reason);
  }

  // At most one question per entry: a second wrong password, no terminal, or
  // an empty answer skips the entry, so the component's password loop ends.
  void Password(const std::string& Name, std::string& NewPassword, bool& SkipFile) {
    // Skipping is the default on every path that does not hand back an answer, including an
    // interrupt.
    SkipFile = true;
    if (InterruptRequested()) return;
    if (!FCanAsk || FAsked) {
      // An empty NewPassword means none was given; otherwise the password just tried failed.
      Skip(Name, NewPassword.empty() ? "encrypted, and no password was given (-p)" : "the password is wrong");
      return;
    }
    FAsked = true;
    std::string Answer;
    const std::string Prompt = NewPassword.empty() ? "Enter password (empty to skip): "
                                                   : "Wrong password; enter another (empty to skip): ";
    // The answer is read masked; a cancelled or empty answer falls through to the skip below.
    if (Dialogs().InputQuery("Password for \"" + Name + "\"", Prompt, Answer, true) && !Answer.empty()) {
      NewPassword = Answer;
      SkipFile = false;
      return;
    }
    // An interrupt during the question leaves the entry without a skip line, since the run is
    // ending.
    if (InterruptRequested()) return;
    Skip(Name, "no password given");
  }

  void Finish(bool Cancel) {
    TEntryReport* Entry = Current();
    FOpen = false;
    if (Entry == nullptr) return;
    if (Cancel) {
      // The component removed what it was writing.
      if (Entry->Status == esIntact || Entry->Status == esDamaged) {
        Entry->Status = esCancelled;
        Entry->Reason = "interrupted; its output was removed";
        Entry->Bytes = 0;
      }
      return;
    }
    // Only extraction writes files, and folders and skipped entries have no output file to check.
    if (FOptions.Mode != cmExtract || Entry->Folder || Entry->Status == esSkipped) return;
    const TFileIdentity After = IdentifyFile(FTarget);
    // When no target was recorded or no file is there, an entry still marked intact becomes
    // failed, while a damaged one keeps its reason.
    if (FTarget.empty() || !After.Exists) {
      if (Entry->Status == esIntact) {
        Entry->Status = esFailed;
        Entry->Reason = "no output file was written";
        FConsole.Problem("Failed: " + EscapeForDisplay(Entry->Name) + ": " + Entry->Reason);
      }
      return;
    }
    if (After.SameFile(FBefore)) {
      // Written output replaces the target by a rename: the same file means
      // the overwrite rule kept the existing one.
      MarkSkipped(*Entry, std::string("the existing file was kept (--overwrite ") +
                              OverwriteName(FOptions.Overwrite) + ")");
      return;
    }
    // Bytes comes from the file on disk, not from the sizes stored in the archive.
    Entry->Bytes = After.Size;
  }

  TCliArchiver& FArchiver;
  const TCliOptions& FOptions;
  TConsole& FConsole;
  TRunReport& FReport;
  const bool FCanAsk;
  // An entry is in progress (between its start and its end or failure).
  bool FOpen = false;
  bool FAsked = false;
  std::string FTarget;
  TFileIdentity FBefore;
  std::string FShownFor;
  std::string FShown;
};

class TSalvage {
 public:
  // The console's third argument makes a listing quiet on the console, since its lines go through
  // Print instead. FDialogs is given a callback that hides the progress bars before a question is
  // shown.
  explicit TSalvage(const TCliOptions& Options)
      : FOptions(Options),
        FStart(std::chrono::steady_clock::now()),
        // Stdout is kept for what was asked for when that is a listing or
        // the JSON report.
        FConsole(Options.Json || Options.Mode == cmList ? stderr : stdout, true,
                 Options.Quiet || Options.Mode == cmList),
        FDialogs([this] { FConsole.HideBars(); }) {
    FReport.Archive = Options.Archive;
    FReport.Mode = Options.Mode;
    FReport.MasksGiven = !Options.Masks.empty();
    // An empty -o resolves to the current folder here, so the report and the folder checks use a
    // real path.
    FReport.Output = Options.Output.empty() ? GetCurrentDir() : Options.Output;
  }

  int Run() {
    // Any exception from the run becomes a fatal error, printed to stderr and, with --json,
    // written into the report.
    try {
      return RunChecked();
    } catch (const std::bad_alloc&) {
      return Fatal("out of memory");
    } catch (const std::exception& E) {
      return Fatal(E.what());
    }
  }

 private:
  int RunChecked() {
    std::string Problem = ArchiveProblem(FOptions.Archive);
    // The last volume of a split set may be the part that is lost; the
    // others still open the set.
    const std::string FirstVolume = Problem.empty() ? std::string() : FirstVolumeBeside(FOptions.Archive);
    // The hint is added only when deep salvage is allowed and that first volume exists.
    if (!FirstVolume.empty() && FileExists(FirstVolume) && !FOptions.NoDeep)
      Problem += "; its split set can be salvaged from the volumes that remain: salvor-cli " + FirstVolume;
    if (!Problem.empty()) return Fatal(Problem);
    // The output folder is checked only for extraction; testing and listing write nothing.
    if (FOptions.Mode == cmExtract) {
      Problem = OutputFolderProblem(FReport.Output);
      if (!Problem.empty()) return Fatal(Problem);
    }

    TCliArchiver Archiver;
    Archiver.SetFileName(FOptions.Archive);
    Archiver.SetOpenDamaged(!FOptions.NoRebuild);
    Archiver.SetDeepSalvage(!FOptions.NoDeep);
    Archiver.SetExtractCorruptedFiles(!FOptions.DiscardDamaged);
    Archiver.Options().OEMFileNames = true;
    SetNameCodePage(FOptions.NameEncoding);
    Archiver.Options().Recurse = true;
    Archiver.Options().OverwriteMode = FOptions.Overwrite;
    if (FOptions.HasPassword) Archiver.SetPassword(FOptions.Password);

    FConsole.Log("Opening file: " + EscapeForDisplay(FOptions.Archive));
    // No event fires while the archive opens: Ctrl-C ends the process.
    SetInterruptMode(imExitAtOnce);
    try {
      // Read-only and never created: OpenArchive would make a new archive
      // of a file that went missing since the check.
      Archiver.OpenArchiveMode(fmOpenRead | fmShareDenyNone);
    } catch (const Exception& E) {
      return Fatal(E.Message());
    }
    // Recorded before listing returns, so both the listing JSON and the run report carry it.
    FReport.Rebuilt = Archiver.DirectoryRebuilt();
    FReport.Selected = Archiver.SelectMasks(FOptions.EffectiveMasks());

    // A listing returns here, with no events installed and no output folder created.
    if (FOptions.Mode == cmList) return List(Archiver);

    FConsole.Log(Archiver.DirectorySource() + ": " + std::to_string(Archiver.EntryCount()) + " entries, " +
                 std::to_string(FReport.Selected) + " selected");
    for (const std::string& Line : Archiver.MissingVolumeLines()) FConsole.Log(EscapeForDisplay(Line));
    if (FOptions.Mode == cmExtract) {
      // The folder is created only after a successful open, so a failed open leaves no new folder
      // behind.
      if (!ForceDirectories(FReport.Output))
        return Fatal("cannot create output folder \"" + FReport.Output + "\"");
      Archiver.SetBaseDir(FReport.Output);
    }

    TRunEvents Events(Archiver, FOptions, FConsole, FReport);
    Events.Install();
    // Cancelling is switched on only after the handlers are installed, because only they turn the
    // request into Cancel.
    SetInterruptMode(imRequestCancel);
    // Log lines are held only while Ctrl-C cancels instead of ending the
    // process at once.
    FConsole.SetBuffered(true);
    Archiver.ProcessMarked(FOptions.Mode == cmTest ? poTest : poExtract);
    FConsole.SetBuffered(false);
    // Buffering ends before Ctrl-C goes back to ending the process, keeping the rule stated above.
    SetInterruptMode(imExitAtOnce);
    FConsole.HideBars();
    // Either an interrupt or the archiver's own cancellation marks the run as interrupted.
    FReport.Interrupted = InterruptRequested() || Archiver.CancelRequested();
    return Finish();
  }

  int List(TCliArchiver& Archiver) {
    const std::vector<TCliArchiver::TListedItem> Items = Archiver.MarkedItems();
    // A listing carries no entry reports.
    FReport.Entries.clear();
    // A listing fails only when masks were given and matched nothing; an empty archive listed
    // without a mask is intact.
    const int Status = FReport.Selected == 0 && FReport.MasksGiven ? ExitIncomplete : ExitIntact;
    if (FOptions.Json) {
      Print(ListingJson(FOptions.Archive, FReport.Rebuilt, Archiver.DirectorySource(), Archiver.EntryCount(),
                        Items, Status));
    } else {
      for (const std::string& Line :
           ListingLines(FOptions.Archive, Archiver.DirectorySource(), Archiver.EntryCount(), Items))
        Print(Line, false);
      std::fflush(stdout);
    }
    return Status;
  }

  int Finish() {
    FReport.ElapsedSeconds = Elapsed();
    // Summary lines go through the console, which writes to stderr with --json, so stdout holds
    // only the JSON.
    for (const std::string& Line : SummaryLines(FReport)) FConsole.Plain(Line);
    if (FOptions.Json) Print(ReportJson(FReport));
    return FReport.ExitStatus();
  }

  int Fatal(const std::string& Message) {
    FConsole.HideBars();
    FReport.FatalError = Message;
    FReport.ElapsedSeconds = Elapsed();
    // The message is escaped because it may carry a file name.
    std::fprintf(stderr, "salvor-cli: %s\n", EscapeForDisplay(Message).c_str());
    std::fflush(stderr);
    // With --json, a report carrying FatalError is printed even on a fatal error.
    if (FOptions.Json) Print(ReportJson(FReport));
    return ExitFatal;
  }

  static void Print(const std::string& Line, bool Flush = true) {
    std::fputs(Line.c_str(), stdout);
    std::fputc('\n', stdout);
    if (Flush) std::fflush(stdout);
  }

  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  }

  const TCliOptions& FOptions;
  std::chrono::steady_clock::time_point FStart;
  TConsole FConsole;
  TTerminalDialogs FDialogs;
  TRunReport FReport;
};

}  // namespace

// TSalvage lives for the whole run, so its console, dialogs and report outlive the archiver made
// inside RunChecked.
int RunSalvage(const TCliOptions& Options) {
  TSalvage Salvage(Options);
  return Salvage.Run();
}
