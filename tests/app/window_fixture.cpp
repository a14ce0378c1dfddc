#include "window_fixture.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace recolor::testing {

bool ScriptedDialog::Execute() {
    ++executed;
    if (!answer) return false;
    fileName_ = *answer;
    return true;
}

ErrorBoxRecorder::ErrorBoxRecorder()
    : previous_(setErrorPresenter([this](const QString& caption, const QString& text) {
          boxes_.push_back({caption, text});
      })) {}

ErrorBoxRecorder::~ErrorBoxRecorder() { setErrorPresenter(previous_); }

void WindowTest::SetUp() {
    form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

void WindowTest::click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

void WindowTest::typeInto(QWidget* field, const QString& text) {
    field->setFocus(Qt::TabFocusReason);  // selects the whole text, so typing replaces it
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    ASSERT_EQ(static_cast<QLineEdit*>(field)->text(), text);
}

namespace {

ScriptedDialog* replaceDialog(std::unique_ptr<FileDialog>& dialog, std::optional<QString> answer) {
    auto scripted = std::make_unique<ScriptedDialog>();
    scripted->answer = std::move(answer);
    ScriptedDialog* kept = scripted.get();
    dialog = std::move(scripted);
    return kept;
}

}  // namespace

ScriptedDialog* WindowTest::answerOpenDialog(std::optional<QString> answer) {
    return replaceDialog(form->OpenDialog1, std::move(answer));
}

ScriptedDialog* WindowTest::answerSaveDialog(std::optional<QString> answer) {
    return replaceDialog(form->SaveDialog1, std::move(answer));
}

const std::vector<std::uint8_t>& sampleFileBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream file(RECOLOR_SOURCE_DIR "/app/sample/sample.bmp", std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

Rgb samplePixel(std::int32_t x, std::int32_t y) {
    constexpr std::size_t kPixelData = 54, kRowBytes = 1152 * 3, kRows = 768;
    const std::uint8_t* bgr = sampleFileBytes().data() + kPixelData +
                              (kRows - 1 - static_cast<std::size_t>(y)) * kRowBytes +
                              static_cast<std::size_t>(x) * 3;
    return Rgb{bgr[2], bgr[1], bgr[0]};
}

Rgb rgbOf(ColourValue value) {
    return Rgb{static_cast<std::uint8_t>(value & 0xFF),
               static_cast<std::uint8_t>((value >> 8) & 0xFF),
               static_cast<std::uint8_t>((value >> 16) & 0xFF)};
}

bool samePixels(const Picture& a, const Picture& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (std::int32_t y = 0; y < a.height(); ++y) {
        for (std::int32_t x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

Rgb shownAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue())};
}

void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

}  // namespace recolor::testing
