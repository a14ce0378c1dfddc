#pragma once

#include <QApplication>
#include <QIcon>
#include <QTranslator>

namespace recolor {

// The program's icon in every size it carries.
QIcon applicationIcon();

// Everything the user reads is Japanese, whatever the system's language: the file dialogs and
// the message box's button too.
void installJapaneseQtTexts(QApplication& application, QTranslator& translator);

}  // namespace recolor
