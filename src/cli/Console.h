#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// Where the CLI's text goes: log lines (time of day, "> ", text; oldest
// first, as they happen), plain lines (the summary), and, when stderr is a
// terminal, two progress bars at its bottom (current entry, whole run)
// redrawn at most ten times a second. Callers escape archive text
// (EscapeForDisplay) before handing it over.
class TConsole {
 public:
  // Log lines and plain lines go to LogStream. Bars are drawn on stderr when
  // ShowBars and stderr is a terminal. Quiet keeps only Problem lines.
  TConsole(std::FILE* LogStream, bool ShowBars, bool Quiet);
  ~TConsole();
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // A log line for what happens (an entry begins, the archive opens).
  void Log(const std::string& Text);
  // A log line for a failure, a damaged entry or a skipped one; shown even
  // when quiet.
  void Problem(const std::string& Text);
  // A line without the time (the summary); not shown when quiet.
  void Plain(const std::string& Text);

  // The current entry and its progress; the whole run's progress (percent).
  void SetFile(const std::string& Name, double Percent);
  void SetOverall(double Percent);
  // Removes the bars from the screen and writes out buffered lines (before a
  // question, at the end); the next update draws the bars again.
  void HideBars();
  // While buffered, lines to a log that is not a terminal are written out at
  // most ten times a second instead of one system call each (a run over many
  // small entries). Turning it off writes out what is held.
  void SetBuffered(bool Buffered);

 private:
  void WriteLine(const std::string& Line);
  void EraseBars();
  void Flush();
  // Writes out held lines when the last write-out is a tenth of a second old.
  void MaybeFlush();
  // Draws the bars when the last drawing is at least a tenth of a second old.
  void MaybeDraw();
  void Draw();

  std::FILE* FLog;
  bool FBars;
  bool FQuiet;
  bool FShown = false;
  bool FEverDrawn = false;
  bool FBuffered = false;
  bool FHeld = false;
  std::chrono::steady_clock::time_point FLastFlush;
  std::chrono::steady_clock::time_point FLastDraw;
  std::string FFileName;
  double FFilePercent = 0;
  double FOverallPercent = 0;
};

// The bar lines for a terminal Columns wide, each shorter than Columns (so
// nothing wraps): "file    [####    ]  50% name" and "overall [##      ]  25%".
// Percent is clamped to 0..100; Name is cut at the front to fit, counting
// every non-ASCII character as two columns.
std::string RenderBar(const std::string& Label, double Percent, const std::string& Name, int Columns);
