// WindowBench: the program's own window at scale, on the offscreen
// platform. The real TForm1 is made from its stored layout by the
// application object, shown, and its source grown to N rows (1e3..1e6);
// the working table fetches them. Then, with the data-aware controls
// attached (as the user has them) and detached (the data layer alone, in
// the same window):
//
// - edit every row of the working table (Edit, set, Post, Next) and let the
//   event loop settle;
// - click Apply with -1 in the edit box after every row was edited (half the
//   changes accepted and logged, half refused), let the event loop settle,
//   and the heap's peak growth during it;
// - the window's first paint after that apply (the pass the event loop
//   makes once the click returns: both grids, their headers and whatever
//   else changed);
// - one row inserted (or deleted) and undone with a click on Cancel, many
//   times over: the cost of undoing one change must not grow with N;
// - steps of the journal: edits, insertions and deletions at rows spread
//   over the table, then every one of them undone (UndoLastChange, as
//   Ctrl+Z) and redone, the event loop settling after each: per step, with
//   both grids attached, flat in N.
//
// Prints the tables on stdout: per row or change, the median of the runs
// with the fastest in brackets;
// the second shows the edit and the click alone, without the event loop
// afterwards (the grids' flushes and their one repaint, which only the
// attached run has to do).
#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The application, timing the first paint of one window once armed.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    void TimeNextPaint(QWidget* window) {
        window_ = window;
        paint_ = -1;
    }
    double Paint() const { return paint_; }  // seconds; -1 while none came

    bool notify(QObject* receiver, QEvent* e) override {
        if (!window_ || receiver != window_ || e->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, e);
        window_ = nullptr;
        const auto t0 = Clock::now();
        const bool done = QApplication::notify(receiver, e);
        paint_ = Seconds(t0, Clock::now());
        return done;
    }

private:
    QWidget* window_ = nullptr;
    double paint_ = -1;
};

BenchApplication* bench_app = nullptr;

void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// TForm1 as the entry makes it, shown, with `rows` keys in its source.
class Window {
public:
    explicit Window(int rows) : rows_(rows) {
        Application->CreateForm(Form1);
        if (!Form1) std::abort();
        Form1->Show();
        Settle();
        TClientDataSet* src = Form1->ClientDataSet1;
        src->Last();
        for (int k = src->RecordCount(); k < rows; ++k) {
            src->Append();
            src->Fields[0]->SetAsInteger(k);
        }
        src->CheckBrowseMode();
        Refetch();
    }
    ~Window() {
        delete Form1;
        Form1 = nullptr;
    }

    // The data-aware controls on their data sources, or on none.
    void Attach(bool attached) {
        Form1->DBGrid1->SetDataSource(attached ? Form1->DataSource1 : nullptr);
        Form1->DBNavigator1->SetDataSource(attached ? Form1->DataSource1 : nullptr);
        Form1->DBGrid2->SetDataSource(attached ? Form1->DataSource2 : nullptr);
        Settle();
    }

    // The working table fetched again, nothing pending.
    void Refetch() {
        Form1->ClientDataSet2->Close();
        Form1->ClientDataSet2->Open();
        Settle();
    }

    // Every row modified as the grid would: Edit, set, Post, Next.
    void EditAll() {
        TClientDataSet* w = Form1->ClientDataSet2;
        w->First();
        while (!w->Eof()) {
            w->Edit();
            w->Fields[0]->SetAsInteger(w->Fields[0]->AsInteger() + rows_);
            w->Post();
            w->Next();
        }
    }

    int rows() const { return rows_; }

private:
    int rows_;
};

// The median and the fastest of a few runs' figures.
struct Spread {
    explicit Spread(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        fastest = v.front();
        const std::size_t m = v.size() / 2;
        median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    }
    double median = 0;
    double fastest = 0;
};

struct Result {
    double edit = 0;      // seconds, edit of every row and settle
    double editLoop = 0;  // seconds, the edit alone
    double apply = 0;     // seconds, the click and settle
    double click = 0;     // seconds, the click alone
    double paint = 0;     // seconds, the window's first paint after the apply
    double peak = 0;      // bytes, the heap's peak growth during the apply
    bool ok = true;
};

Result Measure(Window& w, bool attached) {
    Result r;
    w.Attach(false);
    w.Refetch();
    w.Attach(attached);
    auto t0 = Clock::now();
    w.EditAll();
    r.editLoop = Seconds(t0, Clock::now());
    Settle();
    auto t1 = Clock::now();
    r.edit = Seconds(t0, t1);
    r.ok = Form1->ClientDataSet2->ChangeCount() == w.rows();

    Form1->Edit1->SetText("-1");
    // The log of an earlier run goes first, outside the measure: else this
    // apply's emptying frees it, and its rows would count against the peak
    // of one run and not of the other.
    Form1->ClientDataSet3->EmptyDataSet();
    Settle();
    const std::size_t before = alloc_counter::Live();
    alloc_counter::ResetPeak();
    if (attached) bench_app->TimeNextPaint(Form1->Window());
    t0 = Clock::now();
    Form1->Button1->PushButton()->click();  // as a click does: through the dispatch point
    r.click = Seconds(t0, Clock::now());
    Settle();
    t1 = Clock::now();
    r.peak = static_cast<double>(alloc_counter::Peak() - before);
    r.apply = Seconds(t0, t1);
    if (attached) {
        r.paint = bench_app->Paint();
        r.ok = r.ok && r.paint >= 0;  // the apply was painted while the loop settled
    }
    const int refused = w.rows() / 2;
    r.ok = r.ok && Form1->ClientDataSet2->ChangeCount() == refused &&
           Form1->ClientDataSet3->RecordCount() == w.rows() - refused;
    return r;
}

// Seconds per round of one change and a click on Cancel, the event loop
// settling after each: an append (`insert`) or a deletion of a row.
double MeasureUndo(Window& w, bool attached, bool insert, bool& ok) {
    constexpr int kRounds = 200;
    w.Attach(false);
    w.Refetch();
    w.Attach(attached);
    TClientDataSet* working = Form1->ClientDataSet2;
    const auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        if (insert) {
            working->Append();
            working->Fields[0]->SetAsInteger(-1 - i);
            working->Post();
        } else {
            working->SetRecNo(static_cast<int>((static_cast<long long>(i) * 7919) % w.rows()) + 1);
            working->Delete();
        }
        Form1->Button2->PushButton()->click();
        Settle();
    }
    const double s = Seconds(t0, Clock::now()) / kRounds;
    ok = ok && working->RecordCount() == w.rows() && working->ChangeCount() == 0;
    return s;
}

// Seconds per step of each kind, the event loop settling after each: the
// edits, insertions and deletions made, then all of them undone newest
// first, then all redone.
struct JournalTimes {
    double edit = 0, insert = 0, del = 0, undo = 0, redo = 0;
};
JournalTimes MeasureJournal(Window& w, bool attached, bool& ok) {
    constexpr int kSteps = 200;  // of each kind
    w.Attach(false);
    w.Refetch();
    w.Attach(attached);
    TClientDataSet* working = Form1->ClientDataSet2;
    const auto rowOf = [&](int i) { return static_cast<int>((static_cast<long long>(i) * 7919) % w.rows()) + 1; };
    JournalTimes t;
    auto t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
        working->SetRecNo(rowOf(i));
        working->Edit();
        working->Fields[0]->SetAsInteger(-1 - i);
        working->Post();
        Settle();
    }
    t.edit = Seconds(t0, Clock::now()) / kSteps;
    t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
        working->SetRecNo(rowOf(i + kSteps));
        working->Insert();
        working->Fields[0]->SetAsInteger(-1 - i);
        working->Post();
        Settle();
    }
    t.insert = Seconds(t0, Clock::now()) / kSteps;
    t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
        working->SetRecNo(rowOf(i + 2 * kSteps));
        working->Delete();
        Settle();
    }
    t.del = Seconds(t0, Clock::now()) / kSteps;
    t0 = Clock::now();
    int undone = 0;
    while (working->UndoLastChange()) {
        ++undone;
        Settle();
    }
    t.undo = Seconds(t0, Clock::now()) / undone;
    ok = ok && undone == 3 * kSteps && working->ChangeCount() == 0 && working->RecordCount() == w.rows();
    t0 = Clock::now();
    int redone = 0;
    while (working->RedoLastChange()) {
        ++redone;
        Settle();
    }
    t.redo = Seconds(t0, Clock::now()) / redone;
    ok = ok && redone == 3 * kSteps && working->RecordCount() == w.rows();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Optional: the largest size (e.g. 100000 for a quick look) and the runs per size.
    const int largest = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    BenchApplication app(argc, argv);
    bench_app = &app;
    Application->Initialize();
    Application->OnException = [](TObject*, const Exception& e) {
        std::fprintf(stderr, "error: %s\n", e.Message().c_str());
        std::exit(1);
    };

    std::printf("\nThe window at scale: TForm1 from its stored layout, offscreen; controls attached / detached.\n"
                "Median of %d runs (the fastest in brackets); edit and apply include the event loop settling afterwards.\n\n",
                runs);
    std::printf("| rows | edit attached (us/row) | detached | x | apply attached (us/change) | detached | x |"
                " peak attached (B/change) | detached | x | first paint after apply (ms) |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    bool ok = true;
    std::string alone;  // the rows of the second table
    for (int rows = 1000; rows <= largest; rows *= 10) {
        Window w(rows);
        std::vector<Result> runsOf[2];  // [attached]
        for (int run = 0; run < runs; ++run) {
            for (int attached = 1; attached >= 0; --attached) {
                const Result r = Measure(w, attached == 1);
                ok = ok && r.ok;
                runsOf[attached].push_back(r);
            }
        }
        const double n = rows;
        // One figure of every run, attached and detached: median, fastest.
        auto pick = [&](double Result::*m, bool attached) {
            std::vector<double> v;
            for (const Result& r : runsOf[attached ? 1 : 0]) v.push_back(r.*m);
            return Spread(v);
        };
        auto cells = [&](double Result::*m, double scale) {
            const Spread a = pick(m, true), d = pick(m, false);
            char buf[160];
            std::snprintf(buf, sizeof buf, "%.3f (%.3f) | %.3f (%.3f) | %.2f (%.2f)", a.median * scale,
                          a.fastest * scale, d.median * scale, d.fastest * scale, a.median / d.median,
                          a.fastest / d.fastest);
            return std::string(buf);
        };
        const Spread peakA = pick(&Result::peak, true), peakD = pick(&Result::peak, false);
        const Spread paint = pick(&Result::paint, true);
        std::printf("| %d | %s | %s | %.1f | %.1f | %.2f | %.2f (%.2f) |\n", rows, cells(&Result::edit, 1e6 / n).c_str(),
                    cells(&Result::apply, 1e6 / n).c_str(), peakA.median / n, peakD.median / n,
                    peakA.median / peakD.median, paint.median * 1e3, paint.fastest * 1e3);
        std::fflush(stdout);
        alone += "| " + std::to_string(rows) + " | " + cells(&Result::editLoop, 1e6 / n) + " | " +
                 cells(&Result::click, 1e6 / n) + " |\n";
    }
    std::printf("\nThe same runs without the event loop afterwards: the edit loop alone and the click alone.\n\n"
                "| rows | edit attached (us/row) | detached | x | click attached (us/change) | detached | x |\n"
                "|---:|---:|---:|---:|---:|---:|---:|\n%s",
                alone.c_str());

    std::printf("\nUndoing one change through the window: a row appended (or deleted), then a click on Cancel,\n"
                "the event loop settling; per round, median of %d runs of 200 rounds (the fastest in brackets);\n"
                "controls attached / detached.\n\n",
                runs);
    std::printf("| rows | insert + Cancel attached (us) | detached | delete + Cancel attached (us) | detached |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (int rows = 1000; rows <= largest; rows *= 10) {
        Window w(rows);
        std::vector<double> times[2][2];  // [insert][attached]
        for (int run = 0; run < runs; ++run)
            for (int insert = 1; insert >= 0; --insert)
                for (int attached = 1; attached >= 0; --attached)
                    times[insert][attached].push_back(MeasureUndo(w, attached == 1, insert == 1, ok));
        auto cell = [&](int insert, int attached) {
            const Spread s = Spread(times[insert][attached]);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f (%.2f)", s.median * 1e6, s.fastest * 1e6);
            return std::string(buf);
        };
        std::printf("| %d | %s | %s | %s | %s |\n", rows, cell(1, 1).c_str(), cell(1, 0).c_str(), cell(0, 1).c_str(),
                    cell(0, 0).c_str());
        std::fflush(stdout);
    }

    std::printf("\nThe journal through the window: 200 edits, 200 insertions and 200 deletions at rows spread over\n"
                "the table, then all 600 undone (UndoLastChange, as Ctrl+Z) and redone, the event loop settling after\n"
                "each step; per step, median of %d runs (the fastest in brackets), both grids and the navigator attached.\n\n",
                runs);
    std::printf("| rows | edit (us) | insert (us) | delete (us) | undo (us) | redo (us) |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    for (int rows = 1000; rows <= largest; rows *= 10) {
        Window w(rows);
        std::vector<double> v[5];
        for (int run = 0; run < runs; ++run) {
            const JournalTimes t = MeasureJournal(w, true, ok);
            v[0].push_back(t.edit);
            v[1].push_back(t.insert);
            v[2].push_back(t.del);
            v[3].push_back(t.undo);
            v[4].push_back(t.redo);
        }
        std::printf("| %d |", rows);
        for (auto& x : v) {
            const Spread s = Spread(x);
            std::printf(" %.2f (%.2f) |", s.median * 1e6, s.fastest * 1e6);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    if (!ok) std::printf("FAILED: an edit, apply, cancel, undo or redo gave the wrong outcome\n");
    return ok ? 0 : 1;
}
