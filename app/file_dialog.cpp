#include "app/file_dialog.h"

#include <QFileDialog>

namespace recolor {

QtFileDialog::QtFileDialog(Purpose purpose, QWidget* parent) : purpose_(purpose), parent_(parent) {}

bool QtFileDialog::Execute() {
    QFileDialog dialog(parent_);
    // The widget-based dialog behaves the same on every desktop and accepts a missing file in
    // open mode, which the open command relies on to report the file as unreadable.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(purpose_ == Purpose::Open ? QFileDialog::AcceptOpen
                                                   : QFileDialog::AcceptSave);
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    fileName_ = chosen.front();
    return true;
}

}  // namespace recolor
