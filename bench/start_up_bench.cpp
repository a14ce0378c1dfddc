// From the start of main() to the window's first frame painted, stage by stage, beside a
// minimal Qt program that shows one picture (`--minimal`, the sample photograph in a label;
// `--minimal-text` adds one line of Japanese text, to show what fonts alone cost).
// Both end the process as soon as the frame is handed to the screen, so that hyperfine run
// on each (bench/start_up.sh) times exec to painted; `--breakdown` prints the stages.

#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QTranslator>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/application_setup.h"
#include "app/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stage {
    const char* name;
    Clock::time_point end;
};

// Ends the process once the first widget has painted and the event loop has handed the frame
// on: what the user would see first. Watches the whole application, since a window whose
// children cover it receives no paint event of its own.
class FirstFrame : public QObject {
  public:
    FirstFrame(std::vector<Stage>& stages, bool print) : stages_(stages), print_(print) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, [this] { finish(); });
        }
        return false;
    }

  private:
    void finish() {
        stages_.push_back({"first frame painted", Clock::now()});
        if (print_) {
            for (std::size_t i = 1; i < stages_.size(); ++i) {
                const double ms =
                    std::chrono::duration<double, std::milli>(stages_[i].end - stages_[i - 1].end)
                        .count();
                std::printf("%-28s %7.2f ms\n", stages_[i].name, ms);
            }
            const double total =
                std::chrono::duration<double, std::milli>(stages_.back().end - stages_[0].end)
                    .count();
            std::printf("%-28s %7.2f ms\n", "main() to first frame", total);
            std::fflush(stdout);
        }
        _exit(0);
    }

    std::vector<Stage>& stages_;
    bool print_;
    bool painted_ = false;
};

bool hasOption(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Stage> stages{{"start", Clock::now()}};
    const auto mark = [&](const char* name) { stages.push_back({name, Clock::now()}); };
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);
    mark("application object");
    FirstFrame firstFrame(stages, hasOption(argc, argv, "--breakdown"));
    application.installEventFilter(&firstFrame);

    const bool withText = hasOption(argc, argv, "--minimal-text");
    if (withText || hasOption(argc, argv, "--minimal")) {
        QWidget window;
        QLabel picture(&window);
        picture.setPixmap(QPixmap::fromImage(QImage(RECOLOR_SOURCE_DIR "/app/sample/sample.bmp")));
        picture.adjustSize();
        mark("picture read and label made");
        QLabel text(&window);
        if (withText) {
            text.setText(QStringLiteral("乗算部分のフィルター"));
            text.adjustSize();
            mark("Japanese label made");
        }
        window.resize(picture.size());
        window.show();
        mark("shown");
        return QApplication::exec();
    }

    QTranslator qtTexts;
    recolor::installJapaneseQtTexts(application, qtTexts);
    mark("Japanese Qt texts");
    QApplication::setWindowIcon(recolor::applicationIcon());
    mark("icon");
    TForm1 form;
    mark("window made");
    form.show();
    mark("shown");
    return QApplication::exec();
}
