/*
 * Drives the TSalvor window end to end under Qt Test: each slot builds its input in a fresh
 * temporary folder, often an archive made by the external zip command, fills the archive, output
 * and mask fields, clicks Button1 and then checks the log lines, status bar, button caption,
 * progress bars and files on disk. init creates the temporary folder, a TQtPlatform and a
 * TNoDialogs before every slot, and cleanup fails the slot if any dialog was shown, then tears
 * them down. Several slots act from a progress bar's valueChanged signal, which fires while the
 * run is still inside its click handler, to click Stop or close the window mid-run. Slots that
 * need zip skip when it cannot be run.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <random>

#include "app/Controls.h"
#include "app/Main.h"
#include "app/QtDialogs.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "support/TempFolder.h"

namespace {

// Any dialog during these runs is a fault: the window handles what a run
// needs, and nothing here is encrypted or split. Records it and answers as if
// closed.
class TNoDialogs : public IDialogs {
 public:
  // Registers itself through SetDialogs and keeps the value it returns, which the destructor hands
  // back to SetDialogs, so instances have to be destroyed in reverse order of creation for the
  // hook to end up as it was.
  TNoDialogs() : FPrevious(SetDialogs(this)) {}
  ~TNoDialogs() override { SetDialogs(FPrevious); }
  // Only the text is kept; cleanup prints everything recorded, joined by " | ", when the list is
  // not empty.
  TModalResult MessageDlg(const std::string& Text, const TMsgDlgButtons&) override {
    Shown << QString::fromStdString(Text);
    return mrCancel;
  }
  // Only the caption is recorded, and false reports that no value was entered; the value argument
  // is left as the caller passed it.
  bool InputQuery(const std::string& Caption, const std::string&, std::string&, bool) override {
    Shown << QString::fromStdString(Caption);
    return false;
  }
  // Public so that cleanup can check it and print its texts as the failure message.
  QStringList Shown;

 private:
  IDialogs* FPrevious;
};

// The log's lines without their time of day, newest first.
QStringList LogTexts(const TSalvor& W) {
  QStringList Texts;
  // Keeps the text after the first "> " of each line; for a line without one, indexOf gives -1, so
  // mid(1) drops just its first character and an empty line stays empty.
  for (const QString& Line : W.findChild<QPlainTextEdit*>("m")->toPlainText().split('\n'))
    Texts << Line.mid(Line.indexOf("> ") + 2);
  return Texts;
}

// The bytes are the same on every run because the generator starts from a constant seed; each byte
// is the low 8 bits of one 32-bit draw.
std::string PseudoRandomBytes(size_t Size) {
  std::mt19937 Gen(20240611);
  std::string Bytes(Size, '\0');
  for (char& C : Bytes) C = static_cast<char>(Gen() & 0xFF);
  return Bytes;
}

}  // namespace

// Qt Test runs each private slot as a test function, calling init before it and cleanup after it.
class RunTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void RunOnSmallArchive();
  void BlankPathBeforeAccept();
  void NotAnArchive();
  void EventsRunOnceAfterTheOpeningLine();
  void MissingArchiveIsNotCreated();
  void StopFromProgressHandlerDeletesPartialFile();
  void ClickAfterStopStartsNoSecondRun();
  void CloseDuringRunWaitsForIt();

 private:
  // Zips the files below Source (created from Files) into Name with the zip
  // command; "" and a skip when zip is missing.
  QString MakeZip(const QString& Name, const QList<QPair<QString, std::string>>& Files, bool Store);
  // Fills the children named fn, dout and emask, which the window reads when Button1 starts a run.
  void SetFields(TSalvor& W, const QString& Archive, const QString& Out, const QString& Mask = "*.*");

  // Made in init in this order and reset in cleanup in the reverse order, so the dialog hook goes
  // first and the temporary folder last.
  std::unique_ptr<TTempFolder> FTemp;
  std::unique_ptr<TQtPlatform> FPlatform;
  std::unique_ptr<TNoDialogs> FNoDialogs;
};

void RunTest::init() {
  FTemp = std::make_unique<TTempFolder>();
  FPlatform = std::make_unique<TQtPlatform>();
  FNoDialogs = std::make_unique<TNoDialogs>();
}

void RunTest::cleanup() {
  // The check comes before the resets because it reads Shown; a slot that showed any dialog fails
  // here with the recorded texts as its message.
  if (FNoDialogs) QVERIFY2(FNoDialogs->Shown.isEmpty(), qPrintable(FNoDialogs->Shown.join(" | ")));
  FNoDialogs.reset();
  FPlatform.reset();
  FTemp.reset();
}

QString RunTest::MakeZip(const QString& Name, const QList<QPair<QString, std::string>>& Files, bool Store) {
  const QString Zip = QStandardPaths::findExecutable("zip");
  // An empty result means zip could not be used; every caller turns that into QSKIP.
  if (Zip.isEmpty()) return QString();
  const QString Source = QString::fromStdString(*FTemp / "source");
  // -q keeps zip quiet, -r recurses into folders and -X leaves out extra file attributes; -0
  // stores entries without compressing them.
  QStringList Args = {"-q", "-r", "-X"};
  if (Store) Args << "-0";
  Args << QString::fromStdString(*FTemp / Name.toStdString());
  for (const auto& [Path, Bytes] : Files) {
    // Creates the parent folders of nested paths, e.g. Source/docs for docs/guide.txt.
    QDir(Source).mkpath(QFileInfo(Source + "/" + Path).path());
    QFile F(Source + "/" + Path);
    if (!F.open(QIODevice::WriteOnly)) return QString();
    // F is closed by its destructor at the end of each pass, so all data is on disk before zip
    // runs.
    F.write(Bytes.data(), qint64(Bytes.size()));
    // Folders go in by name, so zip stores an entry for each of them.
    const QString Top = Path.section('/', 0, 0);
    // Only each path's first component is passed, and only once: readme.txt and docs/guide.txt
    // give readme.txt and docs, and -r then brings in docs/guide.txt.
    if (!Args.contains(Top)) Args << Top;
  }
  QProcess P;
  P.setWorkingDirectory(Source);
  P.start(Zip, Args);
  // Waits at most 60 seconds; a timeout or a nonzero exit code also gives an empty result, which
  // callers report as zip being unavailable.
  if (!P.waitForFinished(60000) || P.exitCode() != 0) return QString();
  return QString::fromStdString(*FTemp / Name.toStdString());
}

void RunTest::SetFields(TSalvor& W, const QString& Archive, const QString& Out, const QString& Mask) {
  W.findChild<TBrowseEdit*>("fn")->SetText(Archive);
  W.findChild<TBrowseEdit*>("dout")->SetText(Out);
  W.findChild<QLineEdit*>("emask")->setText(Mask);
}

void RunTest::RunOnSmallArchive() {
  const QString Archive = MakeZip(
      "small archive.zip", {{"readme.txt", "read me\n"}, {"docs/guide.txt", std::string(5000, 'g')}}, false);
  if (Archive.isEmpty()) QSKIP("zip is not available");
  const QString Out = QString::fromStdString(*FTemp / "out");
  QDir().mkpath(Out);
  TSalvor W;
  // Accept is pressed before the run, as in most slots; BlankPathBeforeAccept covers a run without
  // it.
  W.baccClick();
  SetFields(W, Archive, Out);
  QTest::mouseClick(W.findChild<QPushButton*>("Button1"), Qt::LeftButton);

  const QStringList Texts = LogTexts(W);
  // At least two lines are needed for first and last to be the newest and the oldest entries
  // checked below.
  QVERIFY2(Texts.size() >= 2, qPrintable(Texts.join('\n')));
  // The entry zip stores for the folder is not counted.
  QCOMPARE(Texts.first(), QString("Done. Extracted files: 2"));
  QCOMPARE(Texts.last(), "Opening file: " + Archive);
  QVERIFY(Texts.contains("readme.txt..."));
  QCOMPARE(W.findChild<QPushButton*>("Button1")->text(), QString("Start"));
  QCOMPARE(W.RunFlag(), 0);
  QCOMPARE(W.findChild<QProgressBar*>("pb2")->value(), 100);
  QCOMPARE(QString::fromStdString(TTempFolder::ReadFile((Out + "/readme.txt").toStdString())),
           QString("read me\n"));
  QCOMPARE(TTempFolder::ReadFile((Out + "/docs/guide.txt").toStdString()), std::string(5000, 'g'));

  // A mask that matches nothing still reports the archive's count.
  QDir(Out).removeRecursively();
  QDir().mkpath(Out);
  // Out was emptied above, so an absent readme.txt afterwards proves this run wrote nothing.
  W.findChild<QLineEdit*>("emask")->setText("*.none");
  QTest::mouseClick(W.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  // Exactly two lines: the log holds only the second run's lines, so each run starts from an empty
  // log.
  QCOMPARE(LogTexts(W), QStringList({"Done. Extracted files: 2", "Opening file: " + Archive}));
  QVERIFY(!QFile::exists(Out + "/readme.txt"));
}

void RunTest::BlankPathBeforeAccept() {
  TSalvor W;
  // A blank archive name and no Accept: the run fails before any archive is read.
  SetFields(W, "", QString::fromStdString(FTemp->Path()));
  auto* M = W.findChild<QPlainTextEdit*>("m");
  QTest::mouseClick(W.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  // The notice is gone; the log is written into the full-window area.
  QCOMPARE(M->geometry(), QRect(0, 0, 533, 269));
  const QString Error = "z: File name is blank. Specify appropriate file name - Native error: 00009";
  QCOMPARE(LogTexts(W), QStringList({Error, "Opening file: "}));
  QCOMPARE(W.findChild<TStatusBar*>("sb")->SimpleText(), Error);
  QCOMPARE(W.findChild<QPushButton*>("Button1")->text(), QString("Start"));
  QCOMPARE(W.RunFlag(), 0);
  // The failed run leaves the Accept button on show.
  QVERIFY(!W.findChild<QPushButton*>("bacc")->isHidden());

  // Accept docks the log and clears it again.
  W.baccClick();
  QCOMPARE(M->geometry(), QRect(0, 152, 533, 117));
  QVERIFY(M->toPlainText().isEmpty());
}

void RunTest::NotAnArchive() {
  // 4096 'x' bytes and a line of text: a file named like an archive with nothing of one inside.
  const std::string Path =
      FTemp->WriteFile("notes.zip", std::string(4096, 'x') + "no local header anywhere\n");
  TSalvor W;
  W.baccClick();
  SetFields(W, QString::fromStdString(Path), QString::fromStdString(FTemp->Path()));
  QTest::mouseClick(W.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  QCOMPARE(LogTexts(W), QStringList({"Invalid archive file. - Native error: 00035",
                                     "Opening file: " + QString::fromStdString(Path)}));
  QCOMPARE(W.findChild<QPushButton*>("Button1")->text(), QString("Start"));
}

void RunTest::EventsRunOnceAfterTheOpeningLine() {
  TSalvor W;
  W.baccClick();
  SetFields(W, "", QString::fromStdString(FTemp->Path()));
  QStringList SeenByEvent;
  int Delivered = 0;
  // Posted before the click with zero delay, so it can only be delivered once something processes
  // events.
  QTimer::singleShot(0, this, [&] {
    ++Delivered;
    SeenByEvent = LogTexts(W);
  });
  // click() runs the handler at once; the pending timer can only fire inside
  // the run.
  W.findChild<QPushButton*>("Button1")->click();
  // Delivered once, and seeing only the opening line, shows the run processes events after writing
  // that line and before writing the error.
  QCOMPARE(Delivered, 1);
  QCOMPARE(SeenByEvent, QStringList("Opening file: "));
  // The opening line and the error for the blank name.
  QCOMPARE(LogTexts(W).size(), 2);
}

void RunTest::MissingArchiveIsNotCreated() {
  const QString Out = QString::fromStdString(*FTemp / "out");
  QDir().mkpath(Out);
  const struct {
    std::string Path;
    std::string Reason;
  } Cases[] = {
      {*FTemp / "missing.zip", SystemErrorText(ENOENT)},
      {*FTemp / "nofolder/missing.zip", SystemErrorText(ENOENT)},
      {Out.toStdString(), NotARegularFileReason},
  };
  for (const auto& C : Cases) {
    TSalvor W;
    W.baccClick();
    SetFields(W, QString::fromStdString(C.Path), Out);
    QTest::mouseClick(W.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    const QString Error = QString::fromStdString("Cannot open file \"" + C.Path + "\". " + C.Reason);
    QCOMPARE(LogTexts(W), QStringList({Error, "Opening file: " + QString::fromStdString(C.Path)}));
    // No archive stays open after a failed open.
    QVERIFY(!W.z().Active());
  }
  // Failed opens create neither the missing archive nor its missing folder, and the folder given
  // as an archive stays a folder.
  QVERIFY(!QFile::exists(QString::fromStdString(*FTemp / "missing.zip")));
  QVERIFY(!QFile::exists(QString::fromStdString(*FTemp / "nofolder")));
  QVERIFY(QFileInfo(Out).isDir());
}

void RunTest::StopFromProgressHandlerDeletesPartialFile() {
  // Several 1 MiB chunks, so the entry is stopped half-way.
  const QString Archive =
      MakeZip("big.zip", {{"big.bin", PseudoRandomBytes(3 << 20)}, {"after.txt", "later\n"}}, true);
  if (Archive.isEmpty()) QSKIP("zip is not available");
  const QString Out = QString::fromStdString(*FTemp / "out");
  QDir().mkpath(Out);
  TSalvor W;
  W.baccClick();
  SetFields(W, Archive, Out);
  auto* Button = W.findChild<QPushButton*>("Button1");
  int StopClicks = 0;
  bool TargetSeen = false;
  // The click arrives while the file progress handler runs, as a click on
  // Stop arrives through the event processing of a run.
  connect(W.findChild<QProgressBar*>("pb"), &QProgressBar::valueChanged, this, [&](int Value) {
    // Only the first value strictly between 0 and 100 clicks Stop; the counter keeps later values,
    // including those raised during the nested click, from clicking again.
    if (Value > 0 && Value < 100 && StopClicks == 0) {
      // Half-written output never stands under the entry's name.
      TargetSeen = QFileInfo::exists(Out + "/big.bin");
      QCOMPARE(Button->text(), QString("Stop"));
      ++StopClicks;
      QTest::mouseClick(Button, Qt::LeftButton);
      // Right after the click the run flag is already 0 while Running stays true: the stop takes
      // effect when the run reaches it, not at the click.
      QCOMPARE(W.RunFlag(), 0);
      QVERIFY(W.Running());
    }
  });
  // Returns only after the whole run, including the nested Stop click, is over.
  QTest::mouseClick(Button, Qt::LeftButton);
  QCOMPARE(StopClicks, 1);
  QVERIFY(!TargetSeen);
  const QStringList Texts = LogTexts(W);
  // The count is still 2 after a stop, as in the masked run where nothing was extracted.
  QCOMPARE(Texts.first(), QString("Done. Extracted files: 2"));
  QCOMPARE(Texts.last(), "Opening file: " + Archive);
  QVERIFY(!Texts.contains("after.txt..."));
  // Nothing of the stopped entry is left, not even a temporary file.
  QCOMPARE(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  QCOMPARE(Button->text(), QString("Start"));
  QVERIFY(!W.Running());
}

void RunTest::ClickAfterStopStartsNoSecondRun() {
  const QString Archive = MakeZip("big.zip", {{"big.bin", PseudoRandomBytes(3 << 20)}}, true);
  if (Archive.isEmpty()) QSKIP("zip is not available");
  const QString Out = QString::fromStdString(*FTemp / "out");
  QDir().mkpath(Out);
  TSalvor W;
  W.baccClick();
  SetFields(W, Archive, Out);
  auto* Button = W.findChild<QPushButton*>("Button1");
  int Clicks = 0;
  connect(W.findChild<QProgressBar*>("pb"), &QProgressBar::valueChanged, this, [&](int Value) {
    if (Value > 0 && Value < 100 && Clicks == 0) {
      // Set before the two clicks so that signals raised inside them cannot click again; the value
      // 2 is what the test then checks.
      Clicks = 2;
      // Stop, then Start again before the stopped run has returned.
      QTest::mouseClick(Button, Qt::LeftButton);
      QTest::mouseClick(Button, Qt::LeftButton);
    }
  });
  QTest::mouseClick(Button, Qt::LeftButton);
  QCOMPARE(Clicks, 2);
  // One run, stopped in its only entry.
  QCOMPARE(LogTexts(W), QStringList({"Done. Extracted files: 1", "big.bin...", "Opening file: " + Archive}));
  QVERIFY(!QFile::exists(Out + "/big.bin"));
  QCOMPARE(Button->text(), QString("Start"));
}

void RunTest::CloseDuringRunWaitsForIt() {
  const QString Archive = MakeZip("big.zip", {{"big.bin", PseudoRandomBytes(3 << 20)}}, true);
  if (Archive.isEmpty()) QSKIP("zip is not available");
  const QString Out = QString::fromStdString(*FTemp / "out");
  QDir().mkpath(Out);
  TSalvor W;
  W.show();
  QVERIFY(QTest::qWaitForWindowExposed(&W));
  W.baccClick();
  SetFields(W, Archive, Out);
  bool Asked = false;
  // Starts true, so the check below passes only if close() ran and returned false.
  bool Closed = true;
  bool VisibleAfterClose = false;
  // Uses pb2, the bar that reads 100 after a finished run, to ask for the close mid-run.
  connect(W.findChild<QProgressBar*>("pb2"), &QProgressBar::valueChanged, this, [&](int Value) {
    if (Value > 0 && Value < 100 && !Asked) {
      Asked = true;
      // close() returning false with the window still visible means the close was refused while
      // the run is active.
      Closed = W.close();
      VisibleAfterClose = W.isVisible();
    }
  });
  QTest::mouseClick(W.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  QVERIFY(Asked);
  QVERIFY(!Closed);
  QVERIFY(VisibleAfterClose);
  QCOMPARE(LogTexts(W).first(), QString("Done. Extracted files: 1"));
  QVERIFY(!QFile::exists(Out + "/big.bin"));
  // Now that the run has returned, the window goes.
  QTRY_VERIFY(!W.isVisible());
}

// Creates the application object and runs the slots; the moc file is included because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(RunTest)
#include "RunTest.moc"
