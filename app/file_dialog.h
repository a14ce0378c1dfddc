#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace recolor {

// A file dialog as the load and save handlers use it: Execute() shows it and tells whether a
// name was confirmed; FileName() is the full path confirmed last, empty until then, and is
// offered again the next time the dialog opens.
class FileDialog {
  public:
    virtual ~FileDialog() = default;
    virtual bool Execute() = 0;
    virtual QString FileName() const = 0;
};

// Qt's own (non-native) file dialog: no filter, no default suffix, no title of ours, no
// question before replacing a file, and a typed name need not exist, in both directions.
class QtFileDialog : public FileDialog {
  public:
    enum class Purpose { Open, Save };

    QtFileDialog(Purpose purpose, QWidget* parent);

    bool Execute() override;
    QString FileName() const override { return fileName_; }

  private:
    Purpose purpose_;
    QPointer<QWidget> parent_;
    QString fileName_;
};

}  // namespace recolor
