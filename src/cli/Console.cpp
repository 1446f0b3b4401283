/*
 * Formats progress bar lines and sends log text to the log stream, while two bar lines stay at the
 * bottom of stderr. Every written line erases the bars first, so log text never lands inside them;
 * the next SetFile or SetOverall draws them again. In buffered mode, fflush waits until 100 ms
 * have passed since the last one, checked on each write and each progress update. FShown records
 * whether both bar lines are on screen, and drawing and erasing both expect the cursor to sit at
 * the end of the second bar line.
 */
#include "cli/Console.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "cli/Terminal.h"

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// Erases the current line: carriage return, then clear to its end.
const char* const ClearLine = "\r\033[K";
// Up one line.
const char* const LineUp = "\033[1A";

// ASCII bytes count one column, lead bytes of multi-byte characters count two, and continuation
// bytes count nothing: "aé" is 3.
int DisplayWidth(const std::string& S) {
  int Width = 0;
  for (unsigned char C : S)
    if (C < 0x80)
      Width += 1;
    else if ((C & 0xC0) != 0x80)
      Width += 2;
  return Width;
}

// The end of S that fits in Width columns, with "..." in front when cut.
std::string FitTail(const std::string& S, int Width) {
  if (DisplayWidth(S) <= Width) return S;
  // Three columns or fewer leave no room for "..." and even one character.
  if (Width <= 3) return std::string();
  // Walk back over whole characters until the tail no longer fits.
  size_t Start = S.size();
  int Used = 0;
  while (Start > 0) {
    size_t Prev = Start - 1;
    while (Prev > 0 && (static_cast<unsigned char>(S[Prev]) & 0xC0) == 0x80) --Prev;
    const int W = static_cast<unsigned char>(S[Prev]) < 0x80 ? 1 : 2;
    // Three columns are kept for "...": "abcdef" at Width 5 keeps "ef" and gives "...ef".
    if (Used + W > Width - 3) break;
    Used += W;
    Start = Prev;
  }
  return "..." + S.substr(Start);
}

}  // namespace

std::string RenderBar(const std::string& Label, double Percent, const std::string& Name, int Columns) {
  // The comparison is false for negatives and NaN alike, so both become 0.
  if (!(Percent >= 0)) Percent = 0;  // NaN as well
  Percent = std::min(Percent, 100.0);
  const int Whole = static_cast<int>(std::floor(Percent));
  std::string Line = Label;
  // Padding the label to 8 lines up the "file" and "overall" bars.
  Line.resize(std::max<size_t>(Line.size(), 8), ' ');
  // The bar takes what is left of a third of the line, at least 10 cells.
  const int BarWidth = std::max(10, std::min(40, Columns / 3));
  // Percent 50 on a 26-cell bar (80 columns) fills 13 cells.
  const int Filled = static_cast<int>(std::lround(Percent / 100.0 * BarWidth));
  Line += '[';
  Line.append(static_cast<size_t>(Filled), '#');
  Line.append(static_cast<size_t>(BarWidth - Filled), '-');
  Line += "] ";
  std::string Number = std::to_string(Whole) + "%";
  // Right-aligns the number in 4 columns: "5%" gets two spaces, "100%" none.
  Line.append(4 - std::min<size_t>(4, Number.size()), ' ');
  Line += Number;
  if (!Name.empty()) {
    // Keeps the last column free and leaves one for the separating space. At 80 columns the line
    // is 41 wide, which leaves Room 38.
    const int Room = Columns - 1 - DisplayWidth(Line) - 1;
    if (Room > 3) {
      // Appended in two steps: g++ 12 at -O3 warns about " " + a temporary.
      Line += ' ';
      Line += FitTail(Name, Room);
    }
  }
  // On narrow terminals the label and the bar alone can reach Columns.
  if (DisplayWidth(Line) >= Columns) Line = FitTail(Line, Columns - 1);
  return Line;
}

TConsole::TConsole(std::FILE* LogStream, bool ShowBars, bool Quiet)
    : FLog(LogStream), FBars(ShowBars && !Quiet && IsTerminal(STDERR_FILENO)), FQuiet(Quiet) {}

TConsole::~TConsole() { HideBars(); }

void TConsole::Log(const std::string& Text) {
  if (!FQuiet) WriteLine(TimeOfDay() + "> " + Text);
}

void TConsole::Problem(const std::string& Text) { WriteLine(TimeOfDay() + "> " + Text); }

void TConsole::Plain(const std::string& Text) {
  if (!FQuiet) WriteLine(Text);
}

void TConsole::WriteLine(const std::string& Line) {
  EraseBars();
  // One write: an unbuffered stderr would take two calls for the line and
  // its end.
  std::string Out;
  Out.reserve(Line.size() + 1);
  Out += Line;
  Out += '\n';
  std::fwrite(Out.data(), 1, Out.size(), FLog);
  // Buffered lines stay held until a later MaybeFlush, HideBars, SetBuffered(false) or the
  // destructor writes them out.
  if (!FBuffered) {
    std::fflush(FLog);
    return;
  }
  FHeld = true;
  MaybeFlush();
}

void TConsole::SetBuffered(bool Buffered) {
  // A log that is a terminal is never buffered. Resetting FLastFlush makes the first buffered
  // write-out wait a full interval.
  FBuffered = Buffered && !IsTerminal(fileno(FLog));
  if (!FBuffered) Flush();
  FLastFlush = std::chrono::steady_clock::now();
}

void TConsole::Flush() {
  std::fflush(FLog);
  FHeld = false;
}

void TConsole::MaybeFlush() {
  if (!FHeld) return;
  const auto Now = std::chrono::steady_clock::now();
  if (Now - FLastFlush < RedrawInterval) return;
  FLastFlush = Now;
  Flush();
}

void TConsole::SetFile(const std::string& Name, double Percent) {
  // The name is kept only when bars are drawn, while the percent is always stored.
  if (FBars) FFileName = Name;
  FFilePercent = Percent;
  MaybeFlush();
  MaybeDraw();
}

void TConsole::SetOverall(double Percent) {
  FOverallPercent = Percent;
  MaybeFlush();
  MaybeDraw();
}

void TConsole::HideBars() {
  Flush();
  EraseBars();
}

void TConsole::EraseBars() {
  if (!FShown) return;
  std::string Erase = ClearLine;
  Erase += LineUp;
  Erase += ClearLine;
  // From the end of the second bar line: clear it, move up, and clear the first. The cursor ends
  // at the start of the first bar line, where the next text goes.
  std::fputs(Erase.c_str(), stderr);
  std::fflush(stderr);
  FShown = false;
}

void TConsole::MaybeDraw() {
  if (!FBars) return;
  const auto Now = std::chrono::steady_clock::now();
  // The first drawing is immediate, and later ones come at most every 100 ms.
  if (FEverDrawn && Now - FLastDraw < RedrawInterval) return;
  FLastDraw = Now;
  FEverDrawn = true;
  Draw();
}

void TConsole::Draw() {
  const int Columns = TerminalColumns(STDERR_FILENO);
  std::string Text;
  // The second bar line ends without a newline, so a redraw clears it and moves up to the first
  // before writing both again.
  if (FShown) {
    Text += ClearLine;
    Text += LineUp;
  }
  Text += ClearLine;
  Text += RenderBar("file", FFilePercent, FFileName, Columns);
  Text += '\n';
  Text += ClearLine;
  Text += RenderBar("overall", FOverallPercent, std::string(), Columns);
  std::fputs(Text.c_str(), stderr);
  std::fflush(stderr);
  FShown = true;
}
