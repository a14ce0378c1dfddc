#pragma once

#include <QWidget>

namespace recolor {

// The window's content inside its scroll area. It never moves its components; it only asks
// to be at least as large as they reach, so that the scroll area shows scroll bars exactly
// when a component reaches beyond the window.
class ClientArea : public QWidget {
    Q_OBJECT

  public:
    explicit ClientArea(QWidget* parent = nullptr);

    // The bottom-right extent of the shown components.
    QSize componentExtent() const;
    void fitComponents();

  protected:
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace recolor
