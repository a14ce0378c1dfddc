#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <memory>
#include <stdexcept>

#include "app/controls.h"
#include "app/file_dialog.h"
#include "app/picture_view.h"
#include "app/swatch.h"
#include "window/control_table.h"
#include "window/window_model.h"
#include "window/window_port.h"

class QScrollArea;

namespace recolor {
class ClientArea;
}

// The one window of the program, drawn with Qt: it lays itself out from the control table and
// is the port through which the window's model shows what it does; every click goes to the
// model. Its components keep their numbered names and are public, so that tests reach them.
class TForm1 : public QWidget, public recolor::WindowPort {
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
    // The hidden slots of the design; the model keeps the original and the working picture.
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

    recolor::WindowModel& model() { return *model_; }

    // The port.
    std::optional<std::string> chooseFileToOpen() override;
    std::optional<std::string> chooseFileToSave() override;
    std::u16string fieldText(recolor::ControlId field) const override;
    void setFieldText(recolor::ControlId field, std::u16string_view text) override;
    void showColour(recolor::ControlId swatch, recolor::ColourValue colour) override;
    void showPicture(const recolor::PictureFile* picture) override;
    void fitDisplayToPicture() override;
    void setCaption(std::string_view caption) override;
    void showError(std::string_view caption, std::string_view text) override;
    void closeWindow() override;

  private:
    void createComponents();
    QWidget* createComponent(const recolor::Control& control, QWidget* area);
    void nameComponents();
    void connectHandlers();
    // The component made for `id`, of the kind the caller expects.
    template <typename Component>
    Component* component(recolor::ControlId id) const {
        auto* found = qobject_cast<Component*>(components_.at(recolor::indexOf(id)));
        if (found == nullptr) throw std::invalid_argument("the window has no such component");
        return found;
    }

    QScrollArea* scrollArea_;
    recolor::ClientArea* clientArea_;
    std::array<QWidget*, recolor::kControlCount> components_{};
    std::unique_ptr<recolor::WindowModel> model_;
};
