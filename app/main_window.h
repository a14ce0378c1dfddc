#pragma once

#include <QLabel>
#include <QWidget>
#include <memory>

#include "app/controls.h"
#include "app/file_dialog.h"
#include "app/picture_view.h"
#include "app/spare_store.h"
#include "app/swatch.h"
#include "convert/channel_rules.h"
#include "convert/filter_settings.h"

class QScrollArea;

namespace recolor {
class ClientArea;
}

// The one window of the program. Its controls keep their numbered names and its handlers are
// named after the control that they serve; the controls are public so that handlers and tests
// reach them alike.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    recolor::PictureView* Image1;
    recolor::Button* Button2;
    recolor::NumberField* Edit1;
    QLabel* Label1;
    recolor::Button* Button4;
    std::unique_ptr<recolor::FileDialog> OpenDialog1;
    std::unique_ptr<recolor::FileDialog> SaveDialog1;
    recolor::Button* Button1;
    recolor::NumberField* Edit4;
    QLabel* Label4;
    QLabel* Label5;
    recolor::PictureView* Image2;
    recolor::NumberField* Edit2;
    recolor::NumberField* Edit3;
    QLabel* Label2;
    QLabel* Label3;
    recolor::Button* Button5;
    recolor::Button* Button6;
    recolor::Swatch* Shape1;
    recolor::Button* Button3;
    recolor::PictureView* Image3;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    recolor::Swatch* Shape2;
    recolor::NumberField* Edit5;
    recolor::NumberField* Edit6;
    recolor::NumberField* Edit7;
    QLabel* Label12;
    recolor::Button* Button7;
    recolor::Button* Button8;
    recolor::Button* Button9;

    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button4Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button5Click(QObject* Sender);
    void Button6Click(QObject* Sender);
    void FormCreate(QObject* Sender);
    void Button7Click(QObject* Sender);
    void Button8Click(QObject* Sender);
    void Button9Click(QObject* Sender);

    const recolor::FilterSettings& filterSettings() const { return settings_; }
    recolor::SpareStore& spareStore() { return spare_; }  // for tests

  private:
    void createComponents();
    void setAccessibleNames();
    void connectHandlers();
    void setCaption(const QString& caption);
    void runConversionPass(const recolor::ChannelTables& tables);
    void showAsWorkingPicture(const recolor::PictureFile& picture);

    QScrollArea* scrollArea_;
    recolor::ClientArea* clientArea_;
    recolor::FilterSettings settings_;
    // Written into by the first conversion after a load or a revert, when the working picture
    // still shares the original's pixels.
    recolor::SpareStore spare_;
};

// The caption the window opens with.
QString initialCaption();
