/*
 * Parses the command line with CLI11 into a TCliOptions and holds the text shown by --help. Most
 * options bind straight into the struct's fields. --overwrite, --list and --test go through locals
 * and become the enum fields only after a successful parse. Help, version and usage-error text is
 * not printed here: CLI11's output is captured into the result for the caller to print.
 */
#include "cli/Options.h"

#include <CLI/CLI.hpp>
#include <map>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/Version.h"

namespace {

const char* const Description =
    "Salvages files from ZIP archives, damaged ones included: an archive whose directory is\n"
    "missing or broken is rebuilt from the entries it still holds, entries whose data fails\n"
    "its checks are kept and reported, and one failing entry never ends the run.";

const char* const Footer =
    "Masks select entries by name (\"*\" and \"?\" wildcards, case ignored); a mask without a\n"
    "folder matches the file name anywhere in the archive. Default: \"*.*\", every entry.\n"
    "\n"
    "Examples:\n"
    "  salvor-cli damaged.zip                     extract everything into the current folder\n"
    "  salvor-cli -o salvaged damaged.zip         extract into ./salvaged (created if needed)\n"
    "  salvor-cli -o out photos.zip '*.jpg'       only the JPEG files, wherever they are\n"
    "  salvor-cli -l damaged.zip                  list the directory as read or rebuilt\n"
    "  salvor-cli -t backup.zip                   check every entry, write nothing\n"
    "  salvor-cli --overwrite never -o out a.zip  keep files that already exist\n"
    "  salvor-cli --json -o out a.zip > rep.json  a machine-readable report on stdout\n"
    "\n"
    "Exit status: 0 every selected entry intact; 1 some entry damaged, failed or skipped;\n"
    "2 the archive could not be opened, bad usage or another fatal error; 130 interrupted\n"
    "(Ctrl-C), the entry being written is removed.";

}  // namespace

std::vector<std::string> TCliOptions::EffectiveMasks() const {
  // With no mask given, "*.*" selects every entry.
  if (Masks.empty()) return {"*.*"};
  return Masks;
}

TParseResult ParseCommandLine(int ArgCount, const char* const* Args, TCliOptions& Options) {
  CLI::App App{Description, "salvor-cli"};
  App.footer(Footer);
  App.set_version_flag("--version", std::string("salvor-cli ") + SALVOR_VERSION);
  // Option names get a 32-character column in the --help output.
  App.get_formatter()->column_width(32);

  // Maps each accepted --overwrite word to its mode. The keys must match the IsMember list below,
  // since at() throws on a missing key.
  const std::map<std::string, TCVOverwriteMode> OverwriteModes = {{"always", omAlways},
                                                                  {"never", omNever},
                                                                  {"newer", omIfNewer},
                                                                  {"older", omIfOlder},
                                                                  {"ask", omPrompt}};
  // This default applies when --overwrite is not given.
  std::string OverwriteWord = "always";

  App.add_option("ARCHIVE", Options.Archive, "The ZIP archive to salvage (never changed)")->required();
  App.add_option("MASK", Options.Masks, "Entries to select (default: every entry)");
  App.add_option("-o,--output", Options.Output, "Folder to extract into (default: the current folder)")
      ->type_name("DIR");
  CLI::Option* PasswordOption =
      App.add_option("-p,--password", Options.Password,
                     "Password of encrypted entries; without it a terminal asks, a script skips them")
          ->type_name("PW");
  App.add_option("--overwrite", OverwriteWord,
                 "Existing files: always (default), never, newer (the entry is newer), older, ask")
      ->type_name("WHEN")
      ->transform(CLI::IsMember({"always", "never", "newer", "older", "ask"}, CLI::ignore_case));
  bool List = false;
  bool Test = false;
  CLI::Option* ListFlag =
      App.add_flag("-l,--list", List, "List the directory as read or rebuilt; extract nothing");
  CLI::Option* TestFlag = App.add_flag("-t,--test", Test, "Check every selected entry; write nothing");
  // Giving -l and -t together is a usage error.
  ListFlag->excludes(TestFlag);
  App.add_flag("--discard-damaged", Options.DiscardDamaged,
               "A damaged entry fails and leaves no file (default: kept and reported)");
  App.add_flag("--no-rebuild", Options.NoRebuild,
               "Do not rebuild a missing or broken directory from the entries' own headers");
  App.add_flag("--no-deep", Options.NoDeep,
               "Only the plain rebuild: no scan for central records, relocated headers or sizes told by the data");
  App.add_option("--name-encoding", Options.NameEncoding,
                 "Code page of names stored without the UTF-8 flag, e.g. CP866, CP932, CP437")
      ->type_name("CP")
      ->check(CLI::Validator(
          [](std::string& Value) {
            // An empty string tells CLI11 the value passes; any other text is the error message.
            return IsKnownCodePage(Value) ? std::string() : "unknown code page \"" + Value + "\"";
          },
          "CP"));
  App.add_flag("-q,--quiet", Options.Quiet, "Only problems: no progress, no line per entry, no summary");
  App.add_flag("--json", Options.Json, "Print one JSON report on stdout (the log goes to stderr)");

  std::ostringstream Out;
  std::ostringstream Err;
  TParseResult Result;
  try {
    // --help and --version also end the parse by throwing a ParseError, so they take the catch
    // path too.
    App.parse(ArgCount, Args);
  } catch (const CLI::ParseError& E) {
    // App.exit writes help or version text to Out and an error to Err. It returns 0 for --help and
    // --version, so those end with ExitIntact and every usage error ends with ExitFatal.
    const int Code = App.exit(E, Out, Err);
    Result.Out = Out.str();
    Result.Err = Err.str();
    Result.ExitStatus = Code == 0 ? ExitIntact : ExitFatal;
    return Result;
  }
  // The option is counted rather than tested for emptiness, so -p "" still counts as a given
  // password.
  Options.HasPassword = PasswordOption->count() > 0;
  Options.Overwrite = OverwriteModes.at(OverwriteWord);
  // Because -l and -t exclude each other, at most one of these applies; with neither, Mode stays
  // cmExtract.
  if (List) Options.Mode = cmList;
  if (Test) Options.Mode = cmTest;
  Result.Proceed = true;
  return Result;
}
