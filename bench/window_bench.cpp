// The window as the user waits on it: a click, from the button to the new picture painted,
// including the display's own work (building what it paints and painting it). Wall-clock
// time, reported beside one display frame at 60 Hz ("frames"): a click within one frame looks
// instant. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (under Xvfb,
// "xcb" adds handing the painted frame to the X server).
//
// "held_sizes" is the memory the window holds for the picture once the clicks are done: the
// growth of resident memory since before the picture was loaded, in picture sizes;
// "held_after_load" and "held_after_revert" the same before the first click. "median_ms" and
// "max_ms" are over the timed clicks: a single slow click shows in neither the mean nor the
// median.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "app/main_window.h"
#include "bench/noise.h"
#include "formats/any_picture.h"

namespace recolor {
namespace {

constexpr double kFrameSeconds = 1.0 / 60;
using Clock = std::chrono::steady_clock;

std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t totalPages = 0, residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * sysconf(_SC_PAGESIZE);
}

class AnsweringDialog : public FileDialog {
  public:
    explicit AnsweringDialog(QString path) : path_(std::move(path)) {}
    bool Execute() override { return true; }
    QString FileName() const override { return path_; }

  private:
    QString path_;
};

// Counts the display's paint events, so that a measurement ends only once it has painted.
class PaintCounter : public QObject {
  public:
    int painted = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++painted;
        return false;
    }
};

Picture noisePicture(std::int32_t width, std::int32_t height) {
    Picture picture = Picture::create(width, height, {24, std::nullopt});
    bench::fillWithNoise(picture.writablePixelBytes());
    return picture;
}

// The window, shown, holding a picture of the given size loaded through its own load button
// (0 x 0: the sample photograph it starts with).
struct ShownWindow {
    QTemporaryDir folder;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    PaintCounter paints;
    std::int64_t residentBeforeLoad = 0;
    std::size_t pictureBytes = 0;
    bool loaded = false;

    ShownWindow(std::int32_t width, std::int32_t height) {
        form->show();
        settle();
        form->Image1->installEventFilter(&paints);
        residentBeforeLoad = residentBytes();
        if (width > 0) {
            const QString path = QDir(folder.path()).filePath(QStringLiteral("picture.bmp"));
            savePicture({noisePicture(width, height)}, {PictureFormat::Bmp}, path.toStdString());
            form->OpenDialog1 = std::make_unique<AnsweringDialog>(path);
            form->Button2Click(form->Button2);
            settle();
            loaded = true;
        }
        pictureBytes = form->Image1->picture().pixelBytes().size();
    }

    void settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    // Handles events until the display has painted; false when it never did.
    bool waitForPaint() {
        const int before = paints.painted;
        for (int i = 0; i < 100 && paints.painted == before; ++i) QApplication::processEvents();
        return paints.painted != before;
    }

    void reportHeld(benchmark::State& state, const char* name = "held_sizes") {
        if (pictureBytes == 0 || !loaded) return;
        state.counters[name] = static_cast<double>(residentBytes() - residentBeforeLoad) /
                               static_cast<double>(pictureBytes);
    }

    // Half a second of handling events, as a user pauses between a load and the next click.
    void pause() {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < end) {
            QApplication::processEvents();
            usleep(1000);
        }
    }
};

// Times `step` up to the display's repaint on every iteration, after `prepare`, which is not
// timed; "frames" is the mean in display frames.
template <typename Prepare, typename Step>
void timeEach(benchmark::State& state, ShownWindow& window, Prepare prepare, Step step) {
    double total = 0;
    std::vector<double> each;
    for (auto _ : state) {
        prepare();
        const Clock::time_point start = Clock::now();
        step();
        if (!window.waitForPaint()) state.SkipWithError("the display did not repaint");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        each.push_back(seconds);
    }
    state.counters["frames"] =
        total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())) /
        kFrameSeconds;
    if (each.empty()) return;
    std::sort(each.begin(), each.end());
    const std::size_t middle = each.size() / 2;
    const double median =
        each.size() % 2 != 0 ? each[middle] : (each[middle - 1] + each[middle]) / 2;
    state.counters["median_ms"] = median * 1000;
    state.counters["max_ms"] = each.back() * 1000;
}

std::int32_t widthOf(const benchmark::State& state) {
    return static_cast<std::int32_t>(state.range(0));
}
std::int32_t heightOf(const benchmark::State& state) {
    return static_cast<std::int32_t>(state.range(1));
}

// The same button clicked again and again: every conversion after the first starts from the
// result of the one before.
void clickToPainted(benchmark::State& state, Button* (*button)(TForm1&)) {
    ShownWindow window(widthOf(state), heightOf(state));
    Button* clicked = button(*window.form);
    timeEach(
        state, window, [] {}, [&] { clicked->click(); });
    window.reportHeld(state);
}

// The first conversion after a revert, when the original picture still shares the working
// picture's pixels, so the result needs a store of its own.
void firstClickAfterRevert(benchmark::State& state) {
    ShownWindow window(widthOf(state), heightOf(state));
    window.pause();  // as a user takes after the load, before the first revert
    TForm1& form = *window.form;
    int reverts = 0;
    timeEach(
        state, window,
        [&] {
            form.Button5->click();
            window.waitForPaint();
            // The second revert is the first after a conversion: it has a store to let go of.
            if (++reverts == 2) window.reportHeld(state, "held_after_revert");
        },
        [&] { form.Button3->click(); });
    window.reportHeld(state);
}

// The first conversion after loading the picture anew, after the pause a user takes to reach
// the button (untimed).
void firstClickAfterLoad(benchmark::State& state) {
    ShownWindow window(widthOf(state), heightOf(state));
    TForm1& form = *window.form;
    bool first = true;
    timeEach(
        state, window,
        [&] {
            form.Button2->click();
            window.waitForPaint();
            window.pause();
            if (first) window.reportHeld(state, "held_after_load");
            first = false;
        },
        [&] { form.Button3->click(); });
    window.reportHeld(state);
}

// The floor: the display repainting what it shows with nothing changed.
void repaintUnchanged(benchmark::State& state) {
    ShownWindow window(widthOf(state), heightOf(state));
    window.form->Button3->click();
    window.settle();
    timeEach(
        state, window, [] {}, [&] { window.form->Image1->update(); });
}

// Scrolling a converted picture down and back up by a step of the scroll bar (an arrow key
// or a wheel notch) or by a page (the whole view uncovered anew).
void scroll(benchmark::State& state, QAbstractSlider::SliderAction forward,
            QAbstractSlider::SliderAction back) {
    ShownWindow window(widthOf(state), heightOf(state));
    window.form->Button3->click();
    window.settle();
    QScrollBar* down = window.form->findChild<QScrollArea*>()->verticalScrollBar();
    down->setValue(down->maximum() / 2);
    window.settle();
    bool forwards = true;
    timeEach(
        state, window, [] {},
        [&] {
            down->triggerAction(forwards ? forward : back);
            forwards = !forwards;
        });
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({0, 0})->Args({6000, 4000})->ArgNames({"width", "height"});
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

void large(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({6000, 4000})->ArgNames({"width", "height"});
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
}

BENCHMARK_CAPTURE(clickToPainted, Multiply, [](TForm1& form) {
    return form.Button3;
})->Apply(sizes);
BENCHMARK_CAPTURE(clickToPainted, Additive, [](TForm1& form) {
    return form.Button7;
})->Apply(sizes);
BENCHMARK_CAPTURE(clickToPainted, Revert, [](TForm1& form) { return form.Button5; })->Apply(sizes);
BENCHMARK(firstClickAfterRevert)->Apply(sizes);
BENCHMARK(firstClickAfterLoad)
    ->Args({6000, 4000})
    ->ArgNames({"width", "height"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);  // each loads the picture and pauses: a set count, not a set time
BENCHMARK(repaintUnchanged)->Apply(sizes);
BENCHMARK_CAPTURE(scroll, Step, QAbstractSlider::SliderSingleStepAdd,
                  QAbstractSlider::SliderSingleStepSub)
    ->Apply(large);
BENCHMARK_CAPTURE(scroll, Page, QAbstractSlider::SliderPageStepAdd,
                  QAbstractSlider::SliderPageStepSub)
    ->Apply(large);

}  // namespace
}  // namespace recolor

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
